// The more container: the catalogue from the service makes the current city's province set
// current and shows it, the pages loop and set the title, the menu re-tap returns to the
// grid, and empty or failed catalogues change nothing.
#include "MoreViewController.h"
#include "NSUserDefaults.h"
#include "ToolsFixture.h"
#include "setting.h"

namespace {

class MoreContainerTest : public ToolsTest {
protected:
    Ref<MoreViewController> openContainer() {
        auto more = make<MoreViewController>();
        push(more);
        settle();
        return more;
    }
    static Json catalogueEnvelope() { return envelope("plug", Json::object()); }
    // A finger across the page, right to left.
    void swipeForwards() {
        auto app = UIApplication::sharedApplication();
        app->sendTouch(UITouchPhaseBegan, {300, 240});
        for (int i = 1; i <= 8; ++i) {
            clock.advance(0.03);
            app->sendTouch(UITouchPhaseMoved, {300.0 - 35 * i, 240});
        }
        app->sendTouch(UITouchPhaseEnded, {20, 240});
        clock.advance(0.5);
        RunLoop::main().runUntilIdle();
    }
};

TEST_F(MoreContainerTest, TheServicesCatalogueMakesTheCitysProvinceCurrent) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord("海口", "海南", "海口"), "crtCity");
    setting::sharedSetting()->setProvinceIndex(0);
    auto more = openContainer();
    EXPECT_EQ(service->requestCount("plug"), 1);
    ASSERT_GE(more->m_tableData().size(), 2u);
    EXPECT_EQ(more->m_tableData()[0]->name(), "福建省");
    EXPECT_EQ(more->m_tableData()[1]->name(), "海南省");
    EXPECT_FALSE(more->m_tableData()[0]->channelsSub().empty());
    EXPECT_EQ(more->m_provinceIndex(), 1);
    EXPECT_EQ(setting::sharedSetting()->provinceIndex(), 1);
    EXPECT_EQ(more->title(), "海南省");
    EXPECT_EQ(more->m_pluginVC()->tableData().size(), more->m_tableData().size());
    EXPECT_EQ(more->m_pluginVC()->m_provinceIndex(), 1);
    EXPECT_FALSE(ProgressOverlay::HUDForView(more->view()));
    // The tools page inside it has asked for its channels too.
    EXPECT_EQ(more->m_toolVC()->m_tqwxIDArr().size(), 4u);
    // The saved index survives a new launch.
    TestHome::resetSharedObjects();
    EXPECT_EQ(setting::sharedSetting()->provinceIndex(), 1);
}

TEST_F(MoreContainerTest, PagesLoopAndSetTheTitleAndTheMenuReTapReturnsToTheGrid) {
    auto more = openContainer();
    auto container = more->scrollerView();
    ASSERT_EQ(container->count(), 3);
    EXPECT_TRUE(container->isScroll());
    const char* titles[] = {"应用中心", "设置", "气象栏目"};
    for (const char* title : titles) {
        swipeForwards();
        EXPECT_EQ(more->title(), title);
    }
    EXPECT_EQ(container->getCurrentPage(), 0);
    ASSERT_TRUE(more->navigationItem()->rightBarButtonItem());

    swipeForwards();
    EXPECT_EQ(container->getCurrentPage(), 1);
    NSNotificationCenter::defaultCenter()->postNotificationName("menuSelectedCurrentItem", nullptr, Json{{"idx", 2}});
    EXPECT_EQ(container->getCurrentPage(), 1);
    NSNotificationCenter::defaultCenter()->postNotificationName("menuSelectedCurrentItem", nullptr, Json{{"idx", 3}});
    EXPECT_EQ(container->getCurrentPage(), 0);
}

TEST_F(MoreContainerTest, NoSetsOrAFailedReplyChangeNothing) {
    cacheReply(catalogueEnvelope(), reply("plug", Json{{"provincePlugs", Json::array()}}));
    auto more = openContainer();
    EXPECT_TRUE(more->m_tableData().empty());
    more->provinceAction();
    settle();
    EXPECT_FALSE(presenter->presentedViewController());

    // A reply with sets, then an error reply: the catalogue stays and the message shows.
    CacheMgr::sharedCacheMgr()->clearAllCache();
    more->getPluginList();
    settle();
    const std::size_t sets = more->m_tableData().size();
    ASSERT_GT(sets, 0u);
    more->provinceAction();
    settle();
    EXPECT_TRUE(std::dynamic_pointer_cast<pluginListViewController>(presenter->presentedViewController()));
    presenter->dismissViewControllerAnimated_completion(false, nullptr);
    settle();
    panels.messages.clear();
    CacheMgr::sharedCacheMgr()->clearAllCache();
    cacheReply(catalogueEnvelope(), Json{{"h", {{"is", "-5"}, {"msg", "x"}}}, {"b", Json::object()}});
    more->getPluginList();
    settle();
    EXPECT_EQ(more->m_tableData().size(), sets);
    EXPECT_EQ(panels.messages, std::vector<std::string>{"获取数据失败，请稍后重试"});
    EXPECT_FALSE(ProgressOverlay::HUDForView(more->view()));

    // A chosen set from the province list (which stores the choice) becomes the grid's.
    setting::sharedSetting()->setProvinceIndex(2);
    more->didSelectedPlugin(2);
    EXPECT_EQ(more->title(), more->m_tableData()[2]->name());
    EXPECT_EQ(more->m_pluginVC()->m_provinceIndex(), 2);
}

} // namespace
