// The tools page: its two sections for 0, 3 and 4 channels, the dispatch by tag, the weibo
// choice, bad replies, a cached reply on a second visit, cancelling only its own requests,
// and the way through the app-centre tab end to end.
#include "AirRank.h"
#include "LovelyCityViewController.h"
#include "PluginDetailVC.h"
#include "ServiceHosts.h"
#include "TqwxVC.h"
#include "TravelViewController.h"
#include "ToolsFixture.h"
#include "UIImage.h"

namespace {

// Tests of the tools page open it through the menu, with a channel list that comes from a prepared
// cache entry or from the test service. They then reach its entries as buttons in the table's
// cells or by calling the handler with a tag.
class ToolsPageTest : public ToolsTest {
protected:
    // This is the request a cached reply is stored under. It has to match what the page sends;
    // otherwise the page would ask the service and the count of zero requests in the sections test
    // would fail.
    static Json channelsEnvelope() { return envelope("art_channel", Json::object()); }
    // Takes any JSON value as the list, so a test can also put a plain string where an array
    // belongs.
    static Json channelsReply(const Json& list) { return reply("art_channel", Json{{"channels", list}}); }
    // Ids count from 1, so the first name has id "1". The name table has five entries, so n must
    // not exceed 5.
    static Json channels(int n) {
        static const char* names[] = {"天气资讯", "科普知识", "生活气象", "农业气象", "其他"};
        Json list = Json::array();
        for (int i = 0; i < n; ++i) list.push_back(Json{{"name", names[i]}, {"id", std::to_string(i + 1)}});
        return list;
    }
    // The buttons of a section's one cell, in entry order.
    static std::vector<Ref<UIButton>> buttons(const Ref<ToolViewContoller>& page, long section) {
        std::vector<Ref<UIButton>> out;
        auto table = page->m_tableView();
        // Cells come into being when the table lays itself out. Without this the lookup below
        // could find no cell, and the result would be empty.
        table->layoutIfNeeded();
        auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, section));
        if (!cell) return out;
        for (const auto& v : cell->contentView()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v)) out.push_back(b);
        return out;
    }
    // Asks the page's own delegate method, so the height is available without a laid out cell.
    static CGFloat rowHeight(const Ref<ToolViewContoller>& page, long section) {
        return page->tableView_heightForRowAtIndexPath(page->m_tableView().get(), NSIndexPath::indexPathForRow_inSection(0, section));
    }
    // Calls the handler with a loose button, since the tag alone selects the action. That also
    // allows tags that no button on the page has.
    static void press(const Ref<ToolViewContoller>& page, int tag) {
        auto b = UIButton::buttonWithType(UIButtonTypeCustom);
        b->setTag(tag);
        page->pluginAction(b.get());
    }
    // Back to the tools page from whatever it opened.
    void backToTools(const Ref<ToolViewContoller>& page) {
        nav->popToViewController_animated(page, false);
        settle();
    }
};

TEST_F(ToolsPageTest, SectionsHoldTheToolsAndTheChannelsFollowedByTheWeiboEntry) {
    struct Case {
        int channels;
        CGFloat height;
        // Entries stand four to a row, 72 apart, in rows of 80. After three channels the weibo
        // entry has index 3: x is 25 + 216 = 241 in the first row. After four it has index 4 and
        // wraps to x 25, y 85, and the height grows to 160.
        CGRect weiboFrame;
    } cases[] = {
        {0, 80, CGRectMake(25, 5, 50, 50)},
        {3, 80, CGRectMake(25 + 72 * 3, 5, 50, 50)},
        {4, 160, CGRectMake(25, 85, 50, 50)},
    };
    for (const Case& c : cases) {
        // The reply must be in the cache before the page opens, because the page asks for its
        // channels as it comes up.
        cacheReply(channelsEnvelope(), channelsReply(channels(c.channels)));
        auto page = openTools();
        ASSERT_TRUE(page) << c.channels;
        EXPECT_EQ(page->title(), "应用中心");
        EXPECT_FALSE(menuHidden());
        EXPECT_EQ(page->m_tableView()->numberOfSections(), 2);
        EXPECT_EQ(rowHeight(page, 0), 160);
        EXPECT_EQ(rowHeight(page, 1), c.height) << c.channels;
        EXPECT_EQ(page->m_tqwxIDArr().size(), std::size_t(c.channels));
        const auto tools = buttons(page, 0);
        ASSERT_EQ(tools.size(), 5u);
        for (int j = 0; j < 5; ++j) {
            EXPECT_EQ(tools[std::size_t(j)]->tag(), j);
            EXPECT_TRUE(tools[std::size_t(j)]->backgroundImageForState(UIControlStateNormal));
        }
        EXPECT_EQ(tools[4]->frame(), CGRectMake(25, 85, 50, 50));
        const auto entries = buttons(page, 1);
        ASSERT_EQ(entries.size(), std::size_t(c.channels + 1));
        // Channel tags start at 100 and the weibo entry follows the last channel, so its tag moves
        // with the count: 100 with no channels, 104 with four.
        EXPECT_EQ(entries.back()->tag(), 100 + c.channels);
        EXPECT_EQ(entries.back()->titleForState(UIControlStateNormal), "阿屿微博");
        EXPECT_EQ(entries.back()->frame(), c.weiboFrame) << c.channels;
        EXPECT_EQ(page->m_tqwxNameArr().back(), "阿屿微博");
        EXPECT_FALSE(ProgressOverlay::HUDForView(page->view()));
        // The last entry's tag opens the weibo choice.
        press(page, 100 + c.channels);
        auto alert = UIAlertView::visibleAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->title(), "阿屿微博");
        EXPECT_EQ(alert->numberOfButtons(), 3);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "取消");
        // Clears the open alert and goes home, so the next round starts without an alert and
        // builds a new page with its own channel count.
        UIAlertView::resetForTests();
        mainVC->HOMEAction();
        settle();
    }
    // No request reached the service, so the three lists were answered from the cache.
    EXPECT_EQ(service->requestCount("art_channel"), 0);
}

TEST_F(ToolsPageTest, TagsOpenTheirScreensAndTheWeiboChoiceOpensTheAccountPage) {
    auto page = openTools();
    ASSERT_TRUE(page);
    // The tags below rest on this count: 103 is the fourth channel and 104 the weibo entry.
    ASSERT_EQ(page->m_tqwxIDArr().size(), 4u); // the service's four channels
    struct Case {
        int tag;
        std::function<bool(const Ref<UIViewController>&)> is;
        const char* title;
        bool menuBackOnPop; // the screen gives the menu back when popped from elsewhere
    } cases[] = {
        // The empty family list opens its city picker over itself.
        {0,
         [this](auto) {
             // The picker lies on top, so the family list is looked up at its place in the stack:
             // index 3, after root, home and tools.
             const auto& stack = nav->viewControllers(); // root, home, tools, family list, picker
             return stack.size() > 3 && std::dynamic_pointer_cast<LovelyCityViewController>(stack[3]);
         },
         nullptr, false},
        {1, [](auto v) { return bool(std::dynamic_pointer_cast<TravelViewController>(v)); }, nullptr, false},
        {2, [](auto v) { return bool(std::dynamic_pointer_cast<huangliViewController>(v)); }, "中国黄历", true},
        {3, [](auto v) { return bool(std::dynamic_pointer_cast<CalendarViewController>(v)); }, "日历", true},
        {4, [](auto v) { return std::dynamic_pointer_cast<AirRank>(v) && std::dynamic_pointer_cast<AirRank>(v)->menuflag() == 1; },
         nullptr, true},
        {103, [](auto v) { return bool(std::dynamic_pointer_cast<TqwxVC>(v)); }, "农业气象", true},
    };
    for (const Case& c : cases) {
        press(page, c.tag);
        settle();
        ASSERT_NE(top(), page) << c.tag;
        EXPECT_TRUE(c.is(top())) << c.tag;
        if (c.title) { EXPECT_EQ(top()->title(), c.title) << c.tag; }
        EXPECT_TRUE(menuHidden()) << c.tag;
        if (c.tag == 103) {
            auto channel = std::dynamic_pointer_cast<TqwxVC>(top());
            ASSERT_TRUE(channel->information());
            EXPECT_EQ(channel->information()->m_titleModelArr().size(), 10u);
        }
        // The ranking brings the menu back through its own back button.
        if (auto air = std::dynamic_pointer_cast<AirRank>(top())) {
            // Leaves through the screen's own back action, not through a pop from outside, because
            // that action is what shows the menu again.
            air->backAction();
            settle();
        } else {
            backToTools(page);
        }
        EXPECT_EQ(top(), page);
        if (c.menuBackOnPop) { EXPECT_FALSE(menuHidden()) << c.tag; }
        // These screens leave the menu hidden after a pop from outside. It is put back here so
        // that the next round starts with the menu shown.
        if (!c.menuBackOnPop) mainVC->addMenuVC();
    }
    // Tags of no entry do nothing.
    press(page, 5);
    // 5 is one past the last tool's tag and 99 one below the first channel's, so both ends of the
    // gap are tried.
    press(page, 99);
    EXPECT_EQ(top(), page);

    // The weibo choice: cancel opens nothing; 1 and 2 present the account pages.
    struct Choice {
        long button;
        const char* title;
        const char* setting;
    } choices[] = {{0, nullptr, nullptr}, {1, "新浪微博", "SinaAccountPage"}, {2, "腾讯微博", "TencentAccountPage"}};
    for (const Choice& c : choices) {
        press(page, 104);
        auto alert = UIAlertView::visibleAlert();
        ASSERT_TRUE(alert);
        alert->clickButtonAtIndex(c.button);
        settle();
        auto shown = std::dynamic_pointer_cast<PluginDetailVC>(mainVC->presentedViewController());
        if (!c.title) {
            EXPECT_FALSE(mainVC->presentedViewController());
            // Cancel has neither title nor setting, so the checks below, which use both, must be
            // skipped.
            continue;
        }
        ASSERT_TRUE(shown) << c.button;
        EXPECT_EQ(shown->titleLabel()->text(), c.title);
        EXPECT_EQ(shown->loadedAddress(), ServiceHosts::stringForKey(c.setting));
        EXPECT_NE(shown->loadedAddress().find("/sh/"), std::string::npos);
        // The page is dismissed before the next choice; otherwise the presented page found there
        // could still be this one.
        mainVC->dismissViewControllerAnimated_completion(false, nullptr);
        settle();
    }
}

TEST_F(ToolsPageTest, BadRepliesKeepTheWeiboEntryAloneAndSayWhy) {
    struct Case {
        const char* what;
        std::function<void()> arrange;
        // Whether the failure text is expected. A reply that arrives but cannot be used shows it;
        // a closed connection does not.
        bool message;
    } cases[] = {
        {"not JSON", [&] { service->garbleNextReplies(1, "art_channel"); }, true},
        {"an error code", [&] { cacheReply(channelsEnvelope(), Json{{"h", {{"is", "-5"}, {"msg", "x"}}}, {"b", Json::object()}}); }, true},
        {"no list", [&] { cacheReply(channelsEnvelope(), channelsReply("none")); }, true},
        {"no body", [&] { cacheReply(channelsEnvelope(), Json{{"h", {{"is", "1"}}}}); }, true},
        {"closed connection", [&] { service->closeNextReplies(1, "art_channel"); }, false},
    };
    for (const Case& c : cases) {
        // A channel list left in the cache would answer the page before the faulty reply could,
        // and an old message would satisfy the search below.
        CacheMgr::sharedCacheMgr()->clearAllCache();
        panels.messages.clear();
        c.arrange();
        auto page = openTools();
        ASSERT_TRUE(page) << c.what;
        // The names hold one more element than the ids, the weibo entry at the end, so with no
        // channels there is one name and no id.
        EXPECT_EQ(page->m_tqwxNameArr(), std::vector<std::string>{"阿屿微博"}) << c.what;
        EXPECT_TRUE(page->m_tqwxIDArr().empty()) << c.what;
        EXPECT_EQ(buttons(page, 1).size(), 1u) << c.what;
        EXPECT_FALSE(ProgressOverlay::HUDForView(page->view())) << c.what;
        // Searches the messages instead of comparing the whole list, so other messages do not
        // disturb the check.
        const bool said = std::find(panels.messages.begin(), panels.messages.end(), "获取数据失败，请稍后重试") != panels.messages.end();
        EXPECT_EQ(said, c.message) << c.what;
        mainVC->HOMEAction();
        settle();
    }

    // Elements without a text name and id are skipped; names that are no picture name get no image.
    cacheReply(channelsEnvelope(),
               channelsReply(Json::array({Json{{"name", "天气资讯"}, {"id", "1"}}, Json{{"name", 5}, {"id", "2"}}, Json{{"id", "3"}},
                                          "x", Json{{"name", "../x"}, {"id", "4"}}, Json{{"name", "a/b"}, {"id", "5"}},
                                          Json{{"name", "没有图"}, {"id", "6"}}})));
    auto page = openTools();
    // A skipped element loses its name and its id together, so both lists keep matching indexes:
    // "../x" at 1 goes with id "4". A name that is a number, an element without a name and a bare
    // string are dropped.
    EXPECT_EQ(page->m_tqwxNameArr(), (std::vector<std::string>{"天气资讯", "../x", "a/b", "没有图", "阿屿微博"}));
    EXPECT_EQ(page->m_tqwxIDArr(), (std::vector<std::string>{"1", "4", "5", "6"}));
    const auto entries = buttons(page, 1);
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0]->backgroundImageForState(UIControlStateNormal));
    // The three channels without a picture still get a button, which shows that the picture does
    // not decide whether an entry is listed.
    for (std::size_t i = 1; i < 4; ++i) EXPECT_FALSE(entries[i]->backgroundImageForState(UIControlStateNormal)) << i;
    EXPECT_TRUE(entries[4]->backgroundImageForState(UIControlStateNormal));
    EXPECT_FALSE(ToolViewContoller::isIconName(".."));
    EXPECT_FALSE(ToolViewContoller::isIconName("a\\b"));
}

TEST_F(ToolsPageTest, ASecondVisitIsAnsweredFromTheCacheAndLeavingCancelsOnlyItsOwnRequests) {
    auto first = openTools();
    ASSERT_EQ(first->m_tqwxIDArr().size(), 4u);
    mainVC->HOMEAction();
    first.reset();
    settle();
    auto second = openTools();
    EXPECT_EQ(second->m_tqwxIDArr().size(), 4u);
    // Two visits and one request: the reply to the first visit was stored and served the second.
    EXPECT_EQ(service->requestCount("art_channel"), 1);
    mainVC->HOMEAction();
    second.reset();
    settle();

    // The service holds the channel reply back; another screen's request waits behind it.
    CacheMgr::sharedCacheMgr()->clearAllCache();
    service->delayNextReplies(5, 1, "art_channel");
    // Opens the page without openTools(), which would settle. Running the loop just until idle
    // leaves the channel request outstanding, as the cancelling part needs.
    mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 2);
    RunLoop::main().runUntilIdle();
    // Holds the page weakly, so that the test does not keep it alive and can see whether its
    // pending request does.
    Weak<ToolViewContoller> weak = std::dynamic_pointer_cast<ToolViewContoller>(top());
    ASSERT_FALSE(weak.expired());
    auto other = delegate("other");
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, envelope("art_title", Json{{"channel", "1"}, {"page", "1"}, {"count", "3"}}), other, 7, false);
    // Both requests are still queued here, the page's and the other one. Without this the checks
    // after leaving would say nothing about cancelling.
    EXPECT_EQ(ZYNetworkHelper::shareZYNetworkHelper()->queuedCount(), 2u);
    mainVC->HOMEAction();
    RunLoop::main().runUntilIdle();
    clock.advance(1);
    EXPECT_TRUE(weak.expired());
    ASSERT_TRUE(waitFor([&] { return !events->empty(); }, 10));
    EXPECT_EQ((*events)[0].who, "other");
    EXPECT_EQ((*events)[0].flag, 7);
    EXPECT_EQ((*events)[0].kind, NetEvent::Finished);
    // The other request finishes exactly once with its own flag 7, so leaving the page did not
    // take it out of the queue.
    EXPECT_EQ(events->size(), 1u);
}

TEST_F(ToolsPageTest, TheAppCentreTabEndToEnd) {
    auto page = openTools();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->m_tqwxNameArr(), (std::vector<std::string>{"天气资讯", "科普知识", "生活气象", "农业气象", "阿屿微博"}));
    EXPECT_EQ(rowHeight(page, 1), 160);
    EXPECT_TRUE(page->m_yyBg());
    page->m_tableView()->layoutIfNeeded();

    // 黄历: today's almanac; a swipe, the chooser and 确定; back restores the menu.
    tapView(buttons(page, 0)[2]);
    settle();
    auto almanac = std::dynamic_pointer_cast<huangliViewController>(top());
    ASSERT_TRUE(almanac);
    EXPECT_EQ(almanac->title(), "中国黄历");
    EXPECT_TRUE(menuHidden());
    // A second engine set to the same moment supplies the expected text, so the test needs no
    // fixed lunar date.
    LunarDB today;
    today.setSolarDate(NSDate::date());
    EXPECT_EQ(almanac->m_chineseDate()->text(), today.ChineseDateString());
    almanac->swipe(UISwipeGestureRecognizerDirectionLeft);
    // A swipe to the left goes one day on, from the 15th to the 16th.
    EXPECT_EQ(almanac->m_day()->text(), "16");
    tapAt(almanac->view()->convertPointToScreen(CGPointMake(160, 80)));
    auto picker = shownPicker();
    ASSERT_TRUE(picker);
    // Lets the chooser come to rest first, since the confirm button is tapped at its place on the
    // screen.
    slide();
    picker->datePicker()->setDate(china(2013, 5, 1));
    tapView(picker->confirmButton());
    picker.reset();
    slide();
    EXPECT_EQ(almanac->m_dateAndWeek()->text(), "2013年5月 星期三");
    almanac->backAction();
    almanac.reset();
    settle();
    EXPECT_EQ(top(), page);
    EXPECT_FALSE(menuHidden());

    // 日历: the current month with today highlighted; a tapped day opens the dialog.
    tapView(buttons(page, 0)[3]);
    settle();
    auto calendar = std::dynamic_pointer_cast<CalendarViewController>(top());
    ASSERT_TRUE(calendar);
    EXPECT_EQ(calendar->title(), "日历");
    auto grid = calendar->m_calendar();
    EXPECT_EQ(grid->m_dateWords()->text(), "2026年7月");
    ASSERT_TRUE(grid->m_todayCell());
    // Index 14 is the 15th, today on the fixture's clock. The cell tapped next, index 19, is the
    // 20th, so the dialog is opened from a day other than today.
    EXPECT_EQ(grid->m_todayCell(), grid->m_dateArray()[14]);
    tapView(grid->m_dateArray()[19]);
    slide();
    ASSERT_TRUE(calendar->t_dialog());
    tapAt({160, 240});
    slide();
    EXPECT_FALSE(calendar->t_dialog());
    calendar->backAction();
    calendar.reset();
    // The test's references to the screen and its grid are both dropped before settling, so
    // neither outlives the visit through them.
    grid.reset();
    settle();
    EXPECT_FALSE(menuHidden());

    // A channel opens its list.
    tapView(buttons(page, 1)[1]);
    settle();
    auto channel = std::dynamic_pointer_cast<TqwxVC>(top());
    ASSERT_TRUE(channel);
    EXPECT_EQ(channel->title(), "科普知识");
    EXPECT_EQ(channel->information()->m_titleModelArr().size(), 10u);
    channel->backAction();
    channel.reset();
    settle();

    // 阿屿微博 → 新浪微博: the configured page in the plug-in web page.
    tapView(buttons(page, 1)[4]);
    // The entry tapped has index 4, right after the four channels. Button 1 of its alert is 新浪微博,
    // since 0 is cancel.
    auto alert = UIAlertView::visibleAlert();
    ASSERT_TRUE(alert);
    alert->clickButtonAtIndex(1);
    settle();
    auto web = std::dynamic_pointer_cast<PluginDetailVC>(mainVC->presentedViewController());
    ASSERT_TRUE(web);
    EXPECT_EQ(web->loadedAddress(), ServiceHosts::stringForKey("SinaAccountPage"));
    mainVC->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
}

} // namespace
