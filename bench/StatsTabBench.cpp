// One frame of the scrolling rain tab at scale 2: the table moves on by a few points, builds
// the cells that come on screen afresh (20 rows and more are shown) and everything is drawn.
#include "RunLoop.h"
#include "UIScreen.h"
#include "YuQingTable.h"

#include <benchmark/benchmark.h>

namespace {

Ref<tableModel> rainTable(const std::string& name, int rows, int len) {
    auto t = make<tableModel>();
    t->setTableName(name);
    std::vector<Ref<tableRow>> list;
    for (int i = 0; i < rows; ++i) {
        auto r = make<tableRow>();
        r->setLen(len);
        std::string tds;
        for (int c = 0; c < len; ++c) tds += (c == 0 ? "站点" + std::to_string(i) : std::to_string(i * 7 % 23) + ".4") + "$$";
        r->setTds(tds);
        list.push_back(r);
    }
    t->setTableRows(list);
    return t;
}

void drawScrollingRainTab(benchmark::State& state) {
    UIScreen::configure(568, 2);
    RunLoop::main().useManualClock(1000000);
    auto tab = make<YuQingTable>();
    tab->setType(0);
    tab->view()->setFrame(CGRectMake(0, 0, 320, 448));
    tab->setT_area("闽侯;连江;罗源;闽清;永泰;平潭;福清;长乐;");
    tab->setTableData({rainTable("福州降雨量 10时", 30, 3), rainTable("24小时最大雨强前五位", 30, 4)});
    auto table = tab->tableView();
    table->layoutIfNeeded();
    const double range = table->contentSize().height - table->bounds().size.height;
    double y = 0;
    for (auto _ : state) {
        y += 37;
        if (y > range) y = 0;
        table->setContentOffset(CGPointMake(0, y));
        table->reloadData(); // every shown cell is built again
        tab->view()->layoutIfNeeded();
        auto frame = UIViewCaptureImage(tab->view().get(), 2);
        benchmark::DoNotOptimize(frame->pixelAt(0, 0));
    }
    state.counters["rows"] = static_cast<double>(table->visibleCells().size());
    tab.reset();
    RunLoop::main().reset();
    RunLoop::main().useRealClock();
}
BENCHMARK(drawScrollingRainTab)->Unit(benchmark::kMillisecond);

} // namespace
