// The about screen: its layout with and without a text, the follow pages, and the hidden
// five-tap switch among the three packaged service addresses.
#include "CentreFixture.h"

#include "ServiceHosts.h"
#include "UIActionSheet.h"
#include "aboutFUV.h"

namespace {

class AboutScreenTest : public CentreTest {
protected:
    // Opens the settings page on first use, so a test may call this repeatedly and stack one about
    // screen on another. The text is set before the push, and the clock is moved on afterwards so
    // that timed changes can finish.
    Ref<aboutFUV> openAbout(const std::string& text) {
        if (!settings) openSettings();
        auto screen = make<aboutFUV>();
        screen->setContent(text);
        nav->pushViewController_animated(screen, false);
        clock.advance(0.5);
        return screen;
    }
    // n taps in a row on the page, then the time a tap sequence needs to end.
    void tapPage(const Ref<aboutFUV>& screen, int n) {
        // Taps are 0.1 seconds apart and followed by a full second, so one call forms a sequence
        // of its own and its taps do not add to those of the next call.
        for (int i = 0; i < n; ++i) {
            // The point is given in the page's coordinates and converted, so the tap goes in as a
            // screen touch.
            tapAt(screen->scrollView()->convertPointToScreen(CGPointMake(160, 20)));
            clock.advance(0.1);
        }
        clock.advance(1);
    }
    // The icons are found by class and exact position, with x fixed at 70. A moved icon gives null
    // and fails the check that asked for it.
    Ref<UIView> iconAt(const Ref<aboutFUV>& screen, CGFloat y) {
        for (const auto& v : screen->scrollView()->subviews())
            if (std::dynamic_pointer_cast<UIImageView>(v) && v->frame().origin.y == y && v->frame().origin.x == 70) return v;
        return nullptr;
    }
};

TEST_F(AboutScreenTest, WithoutATextTheFollowRowsStartUnderTheVersion) {
    auto screen = openAbout("");
    EXPECT_TRUE(MenuViewController::sharedMenuVC()->view()->isHidden()) << "the menu slides away";
    // An empty text takes no height, so the rows sit at their base offsets of 170 and 205, with
    // the buttons two points lower.
    EXPECT_EQ(screen->textLabel()->frame().size.height, 0);
    EXPECT_TRUE(iconAt(screen, 170));
    EXPECT_TRUE(iconAt(screen, 205));
    ASSERT_TRUE(screen->followButton(aboutFUV::kSinaFollowTag));
    EXPECT_EQ(screen->followButton(aboutFUV::kSinaFollowTag)->frame(), CGRectMake(175, 172, 70, 30));
    EXPECT_EQ(screen->followButton(aboutFUV::kTencentFollowTag)->frame(), CGRectMake(175, 207, 70, 30));
    EXPECT_EQ(screen->scrollView()->frame(), CGRectMake(0, 0, 320, 480 - 65));

    // The follow buttons open the configured pages; back restores the menu.
    tapView(screen->followButton(aboutFUV::kSinaFollowTag));
    tapView(screen->followButton(aboutFUV::kTencentFollowTag));
    // The whole list is compared, so the order of the pages counts and an extra opened address
    // fails the test.
    EXPECT_EQ(UIApplication::sharedApplication()->openedURLs(),
              (std::vector<std::string>{"http://qingyu.example.com/follow/sina", "http://qingyu.example.com/follow/tencent"}));
    screen->backClick();
    clock.advance(1);
    EXPECT_EQ(nav->topViewController(), settings);
    // The menu must be back at the bottom of the 480-point screen, with its top at 430.
    EXPECT_EQ(MenuViewController::sharedMenuVC()->view()->frame().origin.y, 480 - 50);
}

TEST_F(AboutScreenTest, ALongTextPushesTheRowsDownAndScrollsWithinTheLimit) {
    std::string text;
    // Forty copies make the text far taller than the limit, so the height is settled by the limit
    // and not by the text.
    for (int i = 0; i < 40; ++i) text += "晴屿汇聚了各省特色气象信息资源，为用户提供及时、丰富、实用、专业的气象服务。";
    auto screen = openAbout(text);
    const CGFloat M = screen->textLabel()->frame().size.height;
    EXPECT_LE(M, aboutFUV::kTextHeightLimit) << "the label grows to at most 1000 points";
    // The height may stop up to 40 points short of the limit, so the check does not depend on an
    // exact line height.
    EXPECT_GT(M, aboutFUV::kTextHeightLimit - 40);
    // The rows move by the label's height: the offsets are the 170 and 207 of the empty page plus
    // M.
    EXPECT_TRUE(iconAt(screen, M + 170));
    EXPECT_EQ(screen->followButton(aboutFUV::kTencentFollowTag)->frame().origin.y, M + 207);
    // The page scrolls far enough to show the last follow row.
    const CGRect last = screen->followButton(aboutFUV::kTencentFollowTag)->frame();
    EXPECT_GE(screen->scrollView()->contentSize().height, last.origin.y + last.size.height);

    auto mid = openAbout("晴屿是一款天气客户端。");
    const CGFloat m = mid->textLabel()->frame().size.height;
    // The bounds for a short text are loose on purpose of the check: taller than nothing, yet far
    // from the limit, whatever the font's exact size.
    EXPECT_GT(m, 10);
    EXPECT_LT(m, 60);
}

TEST_F(AboutScreenTest, FiveTapsOpenTheServiceSheetAndCancelChangesNothing) {
    auto screen = openAbout("关于");
    // This is a copy, so a later change to the global address would show in the comparison after
    // cancelling.
    const std::string url = gServiceUrl;
    // Four taps must do nothing, and the pause that ends them keeps them from counting toward the
    // five that follow.
    tapPage(screen, 4);
    EXPECT_FALSE(UIActionSheet::visibleSheet());
    tapPage(screen, 5);
    auto sheet = UIActionSheet::visibleSheet();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->title(), "当前地址:\n" + url);
    ASSERT_EQ(sheet->numberOfButtons(), 4);
    EXPECT_EQ(sheet->buttonTitleAtIndex(0), "线上地址");
    EXPECT_EQ(sheet->buttonTitleAtIndex(1), "开发地址");
    EXPECT_EQ(sheet->buttonTitleAtIndex(2), "测试地址");
    EXPECT_EQ(sheet->buttonTitleAtIndex(3), "取消");
    EXPECT_EQ(sheet->cancelButtonIndex(), 3);
    sheet->clickButtonAtIndex(3);
    EXPECT_EQ(gServiceUrl, url);
    // Cancelling must not store a choice either; a saved number would mean that one of the
    // addresses had been picked.
    EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("url_type").is_number());
    EXPECT_TRUE(panels.messages.empty());
}

TEST_F(AboutScreenTest, AChoiceAppliesAPackagedAddressAndEmptiesTheReplyCache) {
    const std::string test = "http://localhost:" + std::to_string(service->port()) + "/fuv_dz_client/service";
    // The test and production addresses are replaced, while the development one is read back from
    // the same class that supplies it to the screen.
    ServiceHosts::setSettingsForTests(Json{{"TestServiceUrl", test}, {"ProductionServiceUrl", service.url()}});
    auto screen = openAbout("关于");
    // The cache must hold a reply first, or finding it empty later would prove nothing about the
    // choice.
    ASSERT_TRUE(ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, home->indexEnvelope(*home->currentCity())).is_object())
        << "the home screen's reply is cached";

    // The button index is also the number saved under url_type, so reordering the buttons would
    // change what a saved choice means. Production comes last and has an empty message, which
    // stands for no notice.
    const struct {
        long index;
        std::string url, message;
    } choices[] = {
        {2, test, "测试地址，请注意！"},
        {1, ServiceHosts::developmentServiceUrl(), "开发地址，请注意！"},
        {0, service.url(), ""},
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.index);
        // Notices add up across rounds, so the list is cleared before each choice.
        panels.messages.clear();
        // The sheet is opened directly here, as the five-tap way in has its own test.
        screen->addView();
        auto sheet = UIActionSheet::visibleSheet();
        ASSERT_TRUE(sheet);
        sheet->clickButtonAtIndex(c.index);
        EXPECT_EQ(gServiceUrl, c.url);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->integerForKey("url_type"), c.index);
        EXPECT_EQ(panels.messages, c.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.message});
        // The lookup uses the address just applied, with the same request the home screen builds
        // for the current city.
        EXPECT_TRUE(ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, home->indexEnvelope(*home->currentCity())).is_null())
            << "no reply of the previous service answers";
    }
}

TEST_F(AboutScreenTest, APackagedAddressThatIsNotHttpIsNotApplied) {
    // The three cases are no address, another network scheme and a local file. They go through the
    // test button, index 2, which reads the replaced setting.
    for (const char* bad : {"", "ftp://127.0.0.1/fuv_dz_client/service", "file:///etc/passwd"}) {
        SCOPED_TRACE(bad);
        ServiceHosts::setSettingsForTests(Json{{"TestServiceUrl", bad}});
        auto screen = openAbout("关于");
        // The address is read before the choice in each round, so the check is that nothing
        // changed and not that a certain address is in use.
        const std::string url = gServiceUrl;
        screen->addView();
        UIActionSheet::visibleSheet()->clickButtonAtIndex(2);
        EXPECT_EQ(gServiceUrl, url);
        // A refused address leaves no saved choice and shows no notice, just as if the sheet had
        // been cancelled.
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->objectForKey("url_type").is_number());
        EXPECT_TRUE(panels.messages.empty());
    }
}

} // namespace
