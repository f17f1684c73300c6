// 数值预报: the edition trees, opening and closing sections, the item-less section, and the
// product page (text, images with tabs and a time chooser).
#include "HomeStackTest.h"
#include "ProgressOverlay.h"
#include "SZYBContent2VC.h"
#include "SZYBListVC.h"
#include "UIAlertView.h"
#include "UIImage.h"
#include "UILabel.h"
#include "UIBarButtonItem.h"

namespace {

// Drives the numerical product list and the page it opens, tapping rows by calling the table's
// delegate method directly. The tests move from the static edition trees through opening and
// closing sections and a failing request to the page itself, reached by a tap or built from a
// hand-made model. A tap that sends a request is followed by settle() or a wait before its result
// is read from the top of the stack. Requests are counted by the in-process service, so a test
// compares with an earlier count or resets it.
class NumericalProductsTest : public HomeStackTest {
protected:
    Ref<SZYBListVC> openList(int plugin) {
        auto list = make<SZYBListVC>();
        list->setPlugin(plugin);
        push(list);
        settle();
        return list;
    }
    // Takes the section first, while the index path is built row first. Row 0 of a section is its
    // header, so the first item is row 1.
    static void tap(const Ref<SZYBListVC>& list, long section, long row) {
        list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, section));
    }
    Ref<SZYBContent2VC> page() { return std::dynamic_pointer_cast<SZYBContent2VC>(top()); }
};

TEST_F(NumericalProductsTest, TreesPerEditionAndTheirSections) {
    struct Case {
        int plugin;
        std::vector<std::string> ids;
    } cases[] = {{203, {"103", "106", "102", "104", "101"}}, {200, {"103", "105", "102", "104", "101"}},
                 {201, {"103", "102", "104", "101"}}, {202, {}}, {999, {}}};
    for (const Case& c : cases) {
        std::vector<std::string> ids;
        // The id is the second string of a section, and an edition without a tree, such as 202 or
        // 999, gives an empty list.
        for (const auto& s : SZYBListVC::treeForEdition(c.plugin)) ids.push_back(s.at(1));
        EXPECT_EQ(ids, c.ids) << c.plugin;
    }
    auto fujian = SZYBListVC::treeForEdition(200);
    // A section is one flat list: two leading strings, then two for each item. The 14 strings of
    // section "105" therefore mean six items.
    EXPECT_EQ(fujian[1].size(), 2u + 2 * 6);
}

TEST_F(NumericalProductsTest, SectionsOpenOneAtATimeAndTheItemlessHeaderAsksAtOnce) {
    auto list = openList(200);
    auto table = list->tableView();
    EXPECT_EQ(table->numberOfSections(), 5);
    tap(list, 0, 0);
    EXPECT_EQ(list->expandSection(), 0);
    EXPECT_EQ(table->numberOfRowsInSection(0), 5);
    tap(list, 3, 0);
    EXPECT_EQ(list->expandSection(), 3);
    EXPECT_EQ(table->numberOfRowsInSection(0), 1);
    tap(list, 3, 0);
    EXPECT_EQ(list->expandSection(), -1);

    // The item-less section ("102") is third in 200 and 203, second in 201: it asks at once.
    for (auto [plugin, section] : {std::pair{200, 2L}, std::pair{201, 1L}}) {
        auto l = plugin == 200 ? list : openList(plugin);
        // The count goes on growing over both rounds, so only the difference shows that this tap
        // sent one request.
        const int before = service->requestCount("szyb");
        tap(l, section, 0);
        settle();
        EXPECT_EQ(service->requestCount("szyb"), before + 1) << plugin;
        EXPECT_EQ(l->expandSection(), -1) << plugin;
        auto p = page();
        ASSERT_TRUE(p) << plugin;
        EXPECT_EQ(p->MData()->SZYBColumnArr().size(), 3u);
        EXPECT_TRUE(p->toolBar());
        p->backAction();
        settle();
    }
}

TEST_F(NumericalProductsTest, FailedOrSlowProductRequestSaysSoAndOpensNothing) {
    auto list = openList(200);
    for (int kind = 0; kind < 2; ++kind) {
        SCOPED_TRACE(kind);
        // Round 0 drops the connection; round 1 holds the reply for 40 seconds, longer than the 31
        // the clock moves below, so the time-out comes first.
        if (kind == 0) service->closeNextReplies(1, "szyb");
        else service->delayNextReplies(40, 1, "szyb");
        tap(list, 2, 0);
        if (kind == 1) {
            // The clock may move only after the request has arrived; moved earlier, the 31 seconds
            // could pass before the waiting time had begun.
            ASSERT_TRUE(waitFor([&] { return service->requestCount("szyb") > 0; }));
            clock.advance(31); // the client's time-out
        }
        ASSERT_TRUE(waitFor([&] { return UIAlertView::visibleAlert() != nullptr; }));
        EXPECT_EQ(UIAlertView::visibleAlert()->message(), "请检查网络连接！");
        EXPECT_EQ(top(), list);
        // The alert must go before the next round, whose wait would otherwise end on this old one.
        UIAlertView::visibleAlert()->clickButtonAtIndex(0);
        settle();
        // Round 1 waits for a count above 0, which a request left from round 0 could satisfy at
        // once.
        service->resetCounts();
    }
}

TEST_F(NumericalProductsTest, ItemOpensTheImagePageTabAndTimeSwitch) {
    auto list = openList(200);
    tap(list, 3, 0); // T639
    tap(list, 3, 1); // 高度
    settle();
    auto p = page();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->title(), "T639(9210)预报产品");
    EXPECT_EQ(p->caption()->text(), "高度");
    ASSERT_TRUE(waitFor([&] { return p->imageView()->image() != nullptr; }));
    EXPECT_FALSE(ProgressOverlay::HUDForView(p->view()));
    // The chart (1000 × 500 pixels at 2 per point) fills the content height, right end in view.
    const double H = p->heightOfContent();
    // At 2 pixels per point the chart is 500 × 250 points, scaled by H / 250. A content height of
    // 400 would give a width of 800 and, with 320 in view, an offset of 480.
    EXPECT_NEAR(p->scrollView()->contentSize().width, 500.0 / 250 * H, 0.01);
    EXPECT_NEAR(p->scrollView()->contentOffset().x, 500.0 / 250 * H - 320, 0.01);
    shot("szyb-image.png");

    // Picking the same time does nothing; two quick picks: only the second shows.
    const auto* first = p->imageconnect().get();
    p->didSelectDropListItem_withIndex(p->dropList().get(), 0);
    EXPECT_EQ(p->imageconnect().get(), first);
    // No settle() between the two picks: the request for index 1 has to be still running when the
    // next pick cancels it.
    p->didSelectDropListItem_withIndex(p->dropList().get(), 1);
    auto second = p->imageconnect();
    p->didSelectDropListItem_withIndex(p->dropList().get(), 2);
    EXPECT_TRUE(second->isCancelled());
    ASSERT_TRUE(waitFor([&] { return !p->imageconnect()->isLoading(); }));
    EXPECT_EQ(p->index(), 2);
    EXPECT_FALSE(ProgressOverlay::HUDForView(p->view()));
    p->backAction();
    settle();
}

TEST_F(NumericalProductsTest, PageKindsTitlesAndPictureGeometry) {
    // Builds the reply's two parallel arrays: entry c of "lmArr" describes a column and entry c of
    // "titleArr" holds its products. Two columns without products give two descriptions and two
    // empty lists.
    auto model = [](const std::string& type, const std::string& pName, int columns, int products) {
        Json lm = Json::array(), titles = Json::array();
        for (int c = 0; c < columns; ++c) {
            lm.push_back(Json{{"content_type", type}, {"id", "1"}, {"name", "c" + std::to_string(c)}, {"pName", pName}});
            Json list = Json::array();
            for (int i = 0; i < products; ++i)
                list.push_back(Json{{"title", "t" + std::to_string(i)}, {"img", "/img/szyb/chart_1.png"}, {"str", "正文"}});
            titles.push_back(list);
        }
        return SZYBModel::modelFromReply(Json{{"lmArr", lm}, {"titleArr", titles}});
    };
    auto open = [&](const Ref<SZYBModel>& m) {
        auto p = make<SZYBContent2VC>();
        p->setMData(m);
        push(p);
        settle();
        return p;
    };
    auto text = open(model("1", "指导预报->十天天气趋势", 1, 1));
    ASSERT_TRUE(text->textView());
    EXPECT_EQ(text->textView()->text(), "指导预报->十天天气趋势\n\n正文");
    EXPECT_EQ(text->title(), "指导预报");
    shot("szyb-text.png");
    nav->popViewControllerAnimated(false);
    for (const char* type : {"3", ""}) {
        auto empty = open(model(type, "x", 1, 1));
        EXPECT_FALSE(empty->textView());
        EXPECT_FALSE(empty->dropList());
        nav->popViewControllerAnimated(false);
    }
    // Several columns: the whole page name is the title. A column without products: empty
    // chooser, no request, no overlay, also after a tab pick.
    auto tabs = open(model("2", "A->B", 2, 0));
    EXPECT_TRUE(tabs->dropList()->list().empty());
    EXPECT_FALSE(tabs->imageconnect());
    EXPECT_FALSE(ProgressOverlay::HUDForView(tabs->view()));
    tabs->didSelectCustomToolbarItem_withSelectIndex(tabs->toolBar().get(), 1);
    EXPECT_FALSE(tabs->imageconnect());
    EXPECT_FALSE(ProgressOverlay::HUDForView(tabs->view()));
    nav->popViewControllerAnimated(false);

    // The title names the column shown: the first column's whole name, then the picked one's.
    Json lm = Json::array(), titles = Json::array();
    for (const char* name : {"高度", "温度"}) {
        lm.push_back(Json{{"content_type", "2"}, {"id", "1"}, {"name", name}, {"pName", std::string("日本->") + name}});
        titles.push_back(Json::array());
    }
    auto named = open(SZYBModel::modelFromReply(Json{{"lmArr", lm}, {"titleArr", titles}}));
    // Reads the label in the navigation bar, not title(); the fallback text turns a missing label
    // into a readable mismatch.
    auto titleText = [&] {
        auto label = std::dynamic_pointer_cast<UILabel>(named->navigationItem()->titleView());
        return label ? label->text() : std::string("(no title view)");
    };
    EXPECT_EQ(titleText(), "日本->高度");
    named->didSelectCustomToolbarItem_withSelectIndex(named->toolBar().get(), 1);
    EXPECT_EQ(titleText(), "日本->温度");
    named->didSelectCustomToolbarItem_withSelectIndex(named->toolBar().get(), 0);
    EXPECT_EQ(titleText(), "日本->高度");
    nav->popViewControllerAnimated(false);
    settle();
}

} // namespace
