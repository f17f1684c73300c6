// Image products, special forecasts, trends with the city picker, the weather summary and the
// services directory, each against the in-process service on the manual clock.
#include "HomeStackTest.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "QxfwVC.h"
#include "TqzsVC.h"
#include "TrendVC.h"
#include "UIAlertView.h"
#include "ZtybContent.h"
#include "ZtybVC.h"
#include "citylistVC.h"
#include "functionListView.h"
#include "imageVC.h"
#include "secondVC.h"
#include "setting.h"
#include "Globals.h"
#include "NSPaths.h"
#include "TreeNode.h"
#include "UILabel.h"
#include "XMLParser.h"

#include <set>

namespace {

// The city pickers list the packaged cities, which the start screen reads at launch.
class ProductScreensTest : public HomeStackTest {
protected:
    ProductScreensTest() {
        static Ref<TreeNode> cities = [] {
            auto bytes = readFileContents(NSBundleResourcePath("cityList", "xml"));
            return bytes ? XMLParser::sharedInstance()->parseXMLFromData(*bytes) : nullptr;
        }();
        gCityListTree = cities;
    }
    ~ProductScreensTest() override { gCityListTree.reset(); }
};

TEST_F(ProductScreensTest, ImageProductsIndexClampAndWidthScaling) {
    auto screen = make<imageVC>();
    screen->setPlugin(202);
    screen->setType(1);
    push(screen);
    ASSERT_TRUE(waitFor([&] { settle(1); return screen->imageView()->image() != nullptr; }));
    EXPECT_EQ(screen->title(), "雨量分布");
    EXPECT_EQ(screen->first()->text(), "24小时雨量分布");
    // A 640 × 960 picture (at 2 pixels per point: 320 × 480) is shown 320 wide, scrolling down.
    EXPECT_EQ(screen->imageView()->frame().size.width, 320);
    EXPECT_EQ(screen->imageView()->frame().size.height, 480);
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    shot("image-rain.png");

    // Picking the shown entry does nothing; with index 3 a refreshed list of 2 shows the first.
    screen->didSelectDropListItem_withIndex(screen->dropList().get(), 0);
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    screen->didSelectDropListItem_withIndex(screen->dropList().get(), 3);
    settle();
    EXPECT_EQ(screen->index(), 3);
    cacheReply(envelope("yqwd_img", Json{{"type", "R"}}, "202"),
               reply("yqwd_img", Json{{"yqwd_list", Json::array({Json{{"time", "t1"}, {"img", "/img/yqwd/rain_1.jpg"}},
                                                                  Json{{"time", "t2"}, {"img", "/img/yqwd/rain_2.jpg"}}})}}));
    screen->getImage();
    settle();
    EXPECT_EQ(screen->index(), 0);
    EXPECT_EQ(screen->first()->text(), ""); // no "channel_des"
    EXPECT_EQ(screen->firstTime()->text(), "t1");
    EXPECT_EQ(screen->dropList()->list(), (std::vector<std::string>{"", ""}));

    // An address that leaves the file server is not fetched: the download counts as failed.
    // (With a file server address without a path, "@host" would name another host.)
    ASSERT_TRUE(waitFor([&] { settle(0.1); return !ProgressOverlay::HUDForView(screen->view()); }));
    const std::string fs = setting::sharedSetting()->fs();
    setting::sharedSetting()->setFs(fs.substr(0, fs.find('/', fs.find("//") + 2)));
    cacheReply(envelope("yqwd_img", Json{{"type", "R"}}, "202"),
               reply("yqwd_img", Json{{"yqwd_list", Json::array({Json{{"time", "t"}, {"img", "@evil.test/x.jpg"}}})}}));
    screen->getImage();
    settle();
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    setting::sharedSetting()->setFs(fs);
    screen->backAction();
    settle();
}

TEST_F(ProductScreensTest, SpecialForecastsByTypeAndDates) {
    struct Date {
        const char* pubt;
        const char* shown;
    } dates[] = {{"2026-07-15", "07-15"}, {"2026-7-5", "07-05"}, {"2026/07/15", ""}, {"", ""}, {"2026-07-15 08:00", ""}};
    for (const Date& d : dates) EXPECT_EQ(ZtybVC::shortDate(d.pubt), d.shown) << d.pubt;

    auto list = make<ZtybVC>();
    push(list);
    settle();
    // The service's forecasts in season on 15 July: 海上交通 (type "1"), 高温 (type "0"),
    // 热带气旋 (type "2") and 农业 (type "0").
    ASSERT_EQ(list->tableView()->numberOfRowsInSection(0), 4);
    shot("ztyb-list.png");
    auto open = [&](long row) {
        list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
        settle();
        return std::dynamic_pointer_cast<ZtybContent>(top());
    };
    // Type "0": the article with its picture.
    auto article = open(1);
    ASSERT_TRUE(article);
    EXPECT_FALSE(article->mConentWebView()->pageImages().empty());
    EXPECT_NE(article->mConentWebView()->pageText().find("&"), std::string::npos);
    shot("ztyb-article.png");
    nav->popViewControllerAnimated(false);
    // Type "1": the service's page; type "2": an empty page under its title.
    auto page = open(0);
    ASSERT_TRUE(waitFor([&] { return !page->mConentWebView()->isLoading(); }));
    EXPECT_NE(page->mConentWebView()->request().URL().find("/sh/ztyb.html"), std::string::npos);
    EXPECT_FALSE(ProgressOverlay::HUDForView(page->view()));
    nav->popViewControllerAnimated(false);
    auto empty = open(2);
    EXPECT_EQ(empty->title(), "专题预报");
    EXPECT_TRUE(empty->mConentWebView()->pageText().empty() && empty->mConentWebView()->pageImages().empty());
    // A non-web address leaves the page empty, the overlay hidden.
    empty->updateWithUrl("file:///etc/passwd");
    settle();
    EXPECT_TRUE(empty->mConentWebView()->pageText().empty() && empty->mConentWebView()->pageImages().empty());
    EXPECT_FALSE(ProgressOverlay::HUDForView(empty->view()));
    nav->popViewControllerAnimated(false);
    settle();
}

TEST_F(ProductScreensTest, TrendsStartCityPickerAndRows) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json{{"city", "厦门"}, {"province", "福建"}, {"pCity", "厦门"}}, "crtCity");
    auto trends = make<TrendVC>();
    trends->setPlugin(201); // 海南: the capital
    push(trends);
    settle();
    EXPECT_EQ(trends->city(), "海口");
    nav->popViewControllerAnimated(false);
    settle();

    trends = make<TrendVC>();
    trends->setPlugin(200);
    push(trends);
    settle();
    EXPECT_EQ(trends->city(), "厦门");
    ASSERT_EQ(trends->tableView()->numberOfRowsInSection(0), 4);

    // Row 3 scrolls to 198 before it opens; the open row closes again on a second tap.
    trends->tableView_didSelectRowAtIndexPath(trends->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
    EXPECT_EQ(trends->expandRow(), 0);
    clock.advance(3);
    shot("trends-open.png");
    trends->tableView_didSelectRowAtIndexPath(trends->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
    EXPECT_EQ(trends->expandRow(), -1);

    // The picker: 福州 by a search, chosen; the label at once, "qst" 0.1 s later.
    trends->searchAction();
    settle();
    auto picker = std::dynamic_pointer_cast<citylistVC>(top());
    ASSERT_TRUE(picker);
    EXPECT_FALSE(picker->cityList().empty());
    shot("city-picker.png");
    // Each row names the city it picks (a prefecture's counties share their parent city), and
    // the empty search field says what to type.
    std::set<std::string> shown;
    for (long i = 0; i < long(picker->cityList().size()); ++i) {
        auto cell = picker->tableView_cellForRowAtIndexPath(picker->tableView().get(), NSIndexPath::indexPathForRow_inSection(i, 0));
        auto label = std::dynamic_pointer_cast<UILabel>(cell->contentView()->subviews().at(0));
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), picker->cityList()[size_t(i)]->cityName());
        EXPECT_TRUE(shown.insert(label->text()).second) << label->text() << " listed twice";
    }
    EXPECT_EQ(picker->searchController()->searchBar()->placeholder(), "请输入城市名或拼音");
    const int before = service->requestCount("qst");
    long row = -1;
    for (std::size_t i = 0; i < picker->cityList().size(); ++i)
        if (picker->cityList()[i]->cityName() == "福州") row = static_cast<long>(i);
    ASSERT_GE(row, 0);
    picker->tableView_didSelectRowAtIndexPath(picker->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
    EXPECT_EQ(trends->cityLabel()->text(), "福州");
    EXPECT_EQ(service->requestCount("qst"), before);
    clock.advance(0.1);
    settle();
    EXPECT_EQ(service->requestCount("qst"), before + 1);
    trends->backAction();
    settle();
}

TEST_F(ProductScreensTest, FailedTrendsRequestSaysSo) {
    service->closeNextReplies(1, "qst");
    auto trends = make<TrendVC>();
    trends->setPlugin(200);
    push(trends);
    ASSERT_TRUE(waitFor([&] { return UIAlertView::visibleAlert() != nullptr; }));
    EXPECT_EQ(UIAlertView::visibleAlert()->message(), "请检查网络连接！");
    EXPECT_EQ(trends->tableView()->numberOfRowsInSection(0), 0);
    UIAlertView::visibleAlert()->clickButtonAtIndex(0);
    trends->backAction();
    settle();
}

TEST_F(ProductScreensTest, CityListFilter) {
    auto city = [](const char* name, const char* py, const char* pinyin) {
        auto c = make<cityModel>();
        c->setCityName(name);
        c->setPy(py);
        c->setPinyin(pinyin);
        return c;
    };
    const std::vector<Ref<cityModel>> list = {city("福州", "fz", "fuzhou"), city("福清", "fq", "fuqing"),
                                              city("Fz城", "FZC", "fzcheng"), city("厦门", "", "xiamen")};
    auto names = [&](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& c : citylistVC::matching(list, text)) out.push_back(c->cityName());
        return out;
    };
    EXPECT_EQ(names("fz"), (std::vector<std::string>{"福州", "Fz城"}));
    EXPECT_EQ(names("福"), (std::vector<std::string>{"福州", "福清"}));
    EXPECT_EQ(names("Fz"), (std::vector<std::string>{"福州", "Fz城"})); // by name and by py: listed once
    EXPECT_EQ(names("无"), std::vector<std::string>{});
}

TEST_F(ProductScreensTest, WeatherSummaryShowsLineBreaksAndKeepsTheOverlayUntilLoaded) {
    auto summary = make<TqzsVC>();
    summary->setPlugin(200);
    push(summary);
    settle();
    EXPECT_NE(summary->mConentWebView()->pageText().find("福建"), std::string::npos);
    EXPECT_FALSE(ProgressOverlay::HUDForView(summary->view()));
    shot("summary.png");
    // A reply without "txt": an empty body.
    cacheReply(envelope("qs", Json::object(), "200"), reply("qs", Json{{"qsyb", Json::object()}}));
    summary->getData();
    settle();
    EXPECT_TRUE(summary->textModel()->txt().empty());
    summary->backAction();
    settle();
}

TEST_F(ProductScreensTest, ServicesDirectoryGridsAndLists) {
    EXPECT_EQ(QxfwVC::gridRows(0), 0);
    EXPECT_EQ(QxfwVC::gridRows(3), 1);
    EXPECT_EQ(QxfwVC::gridRows(10), 4);
    EXPECT_EQ(QxfwVC::gridButtonFrame(9).origin.x, 37);

    auto grid = make<QxfwVC>();
    push(grid);
    ASSERT_TRUE(waitFor([&] { settle(0.5); return grid->cityTree() != nullptr; }));
    EXPECT_EQ(grid->tableView()->numberOfRowsInSection(0), 4);
    shot("services-grid.png");
    EXPECT_FALSE(grid->countiesOf("福州").empty());
    EXPECT_TRUE(grid->countiesOf("无此城").empty());

    // A city opens its counties; a county its categories; categories open one at a time.
    auto button = make<UIButton>();
    button->setTag(101);
    grid->cityClick(button.get());
    settle();
    auto counties = std::dynamic_pointer_cast<secondVC>(top());
    ASSERT_TRUE(counties);
    EXPECT_EQ(counties->citys(), grid->countiesOf("福州"));
    button->setTag(100);
    counties->cityClick(button.get());
    settle();
    auto list = std::dynamic_pointer_cast<functionListView>(top());
    ASSERT_TRUE(list);
    EXPECT_EQ(list->city(), counties->citys()[0]);
    auto tapRow = [&](long s, long r) {
        list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(r, s));
    };
    tapRow(0, 0);
    EXPECT_EQ(list->expandSection(), 0);
    shot("services-list.png");
    tapRow(1, 0);
    EXPECT_EQ(list->expandSection(), 1);
    tapRow(1, 0);
    EXPECT_EQ(list->expandSection(), -1);
    tapRow(1, 0);
    tapRow(1, 2);
    ASSERT_FALSE(panels.alerts.empty());
    EXPECT_EQ(panels.alerts.back().message, "暂无数据");
    nav->popToViewController_animated(grid, false);
    settle();

    // The search bar opens the picker; a pick opens the city's list one second later.
    EXPECT_FALSE(grid->searchBarShouldBeginEditing(grid->searchBar().get()));
    settle();
    auto picker = std::dynamic_pointer_cast<citylistVC>(top());
    ASSERT_TRUE(picker);
    picker->tableView_didSelectRowAtIndexPath(picker->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
    clock.advance(0.5);
    EXPECT_EQ(top(), grid);
    clock.advance(0.6);
    settle();
    auto chosen = std::dynamic_pointer_cast<functionListView>(top());
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->city(), picker->cityList().at(0)->cityName());
}

} // namespace
