// The whole road from 福建's products with the current city 厦门: the four tabs, the rainfall
// comparison with a query, the distribution maps, a county and the wind map, with the
// screenshots of each screen on both screen sizes.
#include "StatsSupport.h"

#include "NSUserDefaults.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "ProgressOverlay.h"
#include "TimePicker.h"
#include "UIScreen.h"
#include "YuQingVC.h"
#include "areaRainCountVC.h"
#include "jylDialog.h"
#include "jyldbVC.h"
#include "mapViewVC.h"
#include "qixiangVC.h"
#include "ylfbtVC.h"

namespace {

// Walks one long path through the statistics screens, from the product menu and back, once for
// each screen size. road() goes forward by sending control events or calling the screens' methods
// and back by each screen's own backAction(), so a stage depends on the stack the last one left.
// topAs() fetches the screen just opened and waits for its overlay to go before anything is read
// or pictured. The menu must stay hidden after each return to the statistics and come back only
// when that screen itself is left.
class StatsRoad : public HomeStackTest {
protected:
    // Runs the loop until the screen's overlay has gone.
    void settleScreen(const Ref<UIViewController>& screen) {
        // Gives the screen time to put up its overlay; without it the wait could end before
        // loading had begun.
        settle();
        // Each check moves things on by another half second.
        waitFor([&] { settle(0.5); return !ProgressOverlay::HUDForView(screen->view()); }, 10);
    }
    template <class T> Ref<T> topAs() {
        auto s = std::dynamic_pointer_cast<T>(top());
        if (s) settleScreen(s);
        return s;
    }
    static Ref<UIButton> buttonIn(const Ref<UIView>& v, int tag) { return std::dynamic_pointer_cast<UIButton>(v->viewWithTag(tag)); }
    static Ref<UIButton> titled(const Ref<UIView>& v, const std::string& title) {
        for (const auto& b : viewsOf<UIButton>(v))
            if (b->titleForState(UIControlStateNormal) == title) return b;
        return nullptr;
    }

    void road(const std::string& suffix);
};

// Returns nothing, as ASSERT_* needs; a failed one ends the walk, since the tests do nothing after
// this call.
void StatsRoad::road(const std::string& suffix) {
    auto shotName = [&](const std::string& name) { return name + suffix + ".png"; };
    // Stored before the menu opens, because the statistics screen is expected to start on this
    // city.
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json{{"city", "厦门"}, {"province", "福建"}, {"pCity", "厦门"}}, "crtCity");
    mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 1);
    settle();
    auto menu = std::dynamic_pointer_cast<qixiangVC>(top());
    ASSERT_TRUE(menu);
    auto plugin = make<PluginModel>();
    plugin->setPluginID("5006");
    menu->pluginVC()->yqwdAction(plugin);
    auto stats = topAs<YuQingVC>();
    ASSERT_TRUE(stats);
    EXPECT_EQ(stats->plugin(), 200);
    EXPECT_EQ(stats->lookArea(), "厦门");
    EXPECT_EQ(service->requestCount("yqwd"), 1);
    EXPECT_TRUE(menuHidden());
    ASSERT_EQ(stats->tab(0)->tableData().size(), 2u);
    EXPECT_EQ(stats->tab(2)->tableData().size(), 3u);
    EXPECT_FALSE(stats->tab(0)->counties().empty());
    shot(shotName("stats-rain"));

    // Swiped through the four tabs: the strip follows.
    const char* shots[] = {"stats-rain", "stats-wind", "stats-high", "stats-low"};
    for (int page = 1; page < 4; ++page) {
        // Four moves of 80 points make one page of 320, as in a swipe: page 2 passes 400, 480 and
        // 560 and ends at 640.
        for (int step = 1; step <= 4; ++step)
            stats->nibScrollView()->setContentOffset(CGPointMake(320.0 * (page - 1) + 80.0 * step, 0));
        EXPECT_EQ(stats->toolBar()->currentIndex(), page);
        shot(shotName(shots[page]));
    }
    // The link the other way, from strip to pages; it also brings back tab 0, which the next steps
    // use.
    stats->toolBar()->buttons()[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_EQ(stats->nibScrollView()->contentOffset().x, 0);

    // 降雨量统计对比: days and hours picked, "查询", the sum, "返回".
    titled(cellOf(stats->tab(0), 0, 0)->contentView(), "降雨量统计对比")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto compare = topAs<jyldbVC>();
    ASSERT_TRUE(compare);
    EXPECT_EQ(compare->crtCity(), "厦门");
    auto tab4 = compare->tab4();
    ASSERT_EQ(tab4->tableData().size(), 2u);
    tab4->view()->layoutIfNeeded();
    shot(shotName("rain-compare"));
    // Exactly one picker may be found, so the picker of the previous choice must be gone. A failed
    // ASSERT leaves only this lambda, and road() goes on.
    auto choose = [&](int tag, long row, bool keepOpen = false) {
        buttonIn(tab4->view(), tag)->sendActionsForControlEvents(UIControlEventTouchUpInside);
        auto pickers = viewsOf<TimePicker>(tab4->view());
        ASSERT_EQ(pickers.size(), 1u);
        if (keepOpen) shot(shotName("time-list"));
        pickers[0]->tableView_didSelectRowAtIndexPath(pickers[0]->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 0));
    };
    // Days are listed newest first, so row 0 is the 15th and row 1 the 14th; for hours the row is
    // the hour itself.
    choose(1001, 1, true); // the 14th
    choose(1002, 8);       // 08
    choose(1003, 0);       // the 15th
    choose(1004, 9);       // 09
    EXPECT_EQ(buttonIn(tab4->view(), 1001)->titleForState(UIControlStateNormal), "14");
    titled(tab4->view(), "查询")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto dialogs = viewsOf<jylDialog>(tab4->view());
    ASSERT_EQ(dialogs.size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !dialogs[0]->m_jyzl()->text().empty(); }));
    EXPECT_EQ(dialogs[0]->m_tjsd()->text(), "7月14日08时至7月15日09时");
    shot(shotName("rain-sum"));
    dialogs[0]->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // This "返回" removes the dialog from the tab and leaves the comparison screen open, so the
    // screen's own back follows.
    EXPECT_TRUE(viewsOf<jylDialog>(tab4->view()).empty());
    compare->backAction();
    settle();
    EXPECT_EQ(top(), stats);
    EXPECT_TRUE(menuHidden());

    // 福建省雨量分布图, then another period.
    stats->tab(0)->tableView_didSelectRowAtIndexPath(stats->tab(0)->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 2));
    auto maps = topAs<ylfbtVC>();
    ASSERT_TRUE(maps);
    EXPECT_EQ(maps->title(), "福建省雨量分布图");
    ASSERT_GE(maps->titleArr().size(), 4u);
    maps->dlist()->dropdown();
    auto periods = maps->dlist()->listView();
    periods->layoutIfNeeded();
    maps->dlist()->tableView_didSelectRowAtIndexPath(periods.get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    EXPECT_FALSE(maps->dlist()->getShowList());
    settleScreen(maps);
    EXPECT_EQ(maps->dlist()->button()->titleForState(UIControlStateNormal), maps->titleArr()[1]);
    EXPECT_TRUE(maps->imageView()->image());
    shot(shotName("rain-maps"));
    maps->backAction();
    settle();
    EXPECT_TRUE(menuHidden());

    // A county button: its statistics.
    const auto counties = stats->tab(0)->counties();
    auto countyButtons = viewsOf<UIButton>(cellOf(stats->tab(0), 3, 1)->contentView());
    ASSERT_FALSE(countyButtons.empty());
    countyButtons[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto county = topAs<areaRainCountVC>();
    ASSERT_TRUE(county);
    // Buttons follow the order of counties(), so the first button opens the first county.
    EXPECT_EQ(county->crtCity(), counties[0]);
    EXPECT_EQ(county->title(), counties[0] + "雨量统计");
    county->tableView()->layoutIfNeeded();
    EXPECT_GT(county->tableView()->numberOfRowsInSection(0), 1);
    shot(shotName("county-rain"));
    county->backAction();
    settle();
    EXPECT_TRUE(menuHidden());

    // The wind tab's "地图显示": the stations map; its back leaves the menu hidden.
    titled(cellOf(stats->tab(1), 1, 0)->contentView(), "地图显示")->sendActionsForControlEvents(UIControlEventTouchUpInside);
    auto map = topAs<mapViewVC>();
    ASSERT_TRUE(map);
    map->backAction();
    settle();
    EXPECT_EQ(top(), stats);
    EXPECT_TRUE(menuHidden());

    // Only the statistics screen's own back brings the menu back.
    stats->backAction();
    settle();
    EXPECT_FALSE(menuHidden());
}

// The screen setting is shared and outlives a test, so the destructor puts 568 and 2 back for
// those that follow.
struct Screen480 {
    Screen480() { UIScreen::configure(480, 1); }
    ~Screen480() { UIScreen::configure(568, 2); }
};

class StatsRoadAt568 : public StatsRoad {};
// Screen480 must stay the first base: bases are built in order and destroyed in reverse, so the
// size is set before the fixture is built and put back after it is gone.
class StatsRoadAt480 : public Screen480, public StatsRoad {};

} // namespace

TEST_F(StatsRoadAt568, FromTheProductsTabThroughEveryScreen) { road(""); }
TEST_F(StatsRoadAt480, FromTheProductsTabThroughEveryScreen) { road("-480"); }
