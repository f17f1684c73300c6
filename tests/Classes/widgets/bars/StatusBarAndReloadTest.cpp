/*
 * Drives two small widgets on simulated time: a message window over the status bar, and a reload
 * button that spins. Each test triggers an animation, advances the clock to just before and
 * exactly at the moments that matter, and reads where the layer is drawn, since a view's frame
 * already holds the end value. The bar tests follow a message sliding in and out until its window
 * hides. The button tests count stop notices, which come when the running turn ends and not when
 * stopping is asked for.
 */
#include "CHStatusBar.h"
#include "DAReloadActivityButton.h"
#include "../containers/WidgetFixture.h"

#include "UIColor.h"

#include <cmath>

namespace {
// Adds a status bar window to the common fixture. It is made after the base SetUp and released
// before the base TearDown, so it lives wholly within the base fixture's set-up state.
class CHStatusBarTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        bar = make<CHStatusBar>(CGRectMake(200, 0, 120, 20));
    }
    void TearDown() override {
        bar.reset();
        WidgetTest::TearDown();
    }
    // The top edge as drawn at this moment, taken from the layer's centre: a label 20 high with
    // its centre at y 30 is drawn at 20. The frame would give the end position throughout the
    // slide.
    static double shownY(const Ref<UIView>& v) {
        return v->layer()->presentationPosition().y - v->bounds().size.height / 2;
    }
    Ref<CHStatusBar> bar;
};

// The drawn angle in radians, from -pi to pi. A half turn may come out with either sign, so
// callers compare the absolute value.
double rotationOf(const Ref<UIView>& v) {
    CGAffineTransform t = v->layer()->presentationTransform();
    return std::atan2(t.b, t.a);
}
} // namespace

TEST_F(CHStatusBarTest, StartsHiddenAsASmallBlackWindowOverTheStatusBar) {
    EXPECT_EQ(bar->frame(), CGRectMake(200, 0, 120, 20));
    EXPECT_EQ(bar->windowLevel(), UIWindowLevelStatusBar + 1);
    EXPECT_EQ(bar->backgroundColor(), UIColor::blackColor());
    EXPECT_TRUE(bar->clipsToBounds());
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->lblStatus()->textColor(), UIColor::whiteColor());
    EXPECT_EQ(bar->lblStatus()->font()->pointSize(), 13);
    EXPECT_EQ(bar->lblStatus()->frame(), CGRectZero);
    EXPECT_EQ(bar->imageView()->frame(), CGRectZero);
}

TEST_F(CHStatusBarTest, MessageSlidesInOverOneSecondAndOutWithTheWindowHiddenAfterOneAndAHalf) {
    bar->showWithStatusMessage_withImage("语音包下载中..", "sending.png");
    EXPECT_FALSE(bar->isHidden()) << "visible at once";
    EXPECT_FALSE(bar->isKeyWindow());
    EXPECT_EQ(bar->lblStatus()->text(), "语音包下载中..");
    EXPECT_NE(bar->imageView()->image(), nullptr);
    // The frames hold the end positions as soon as the message is shown, while the drawn views
    // still start 20 points down, just below the window's visible part.
    EXPECT_EQ(bar->lblStatus()->frame(), CGRectMake(20, 0, 120, 20));
    EXPECT_EQ(bar->imageView()->frame(), CGRectMake(2.5, 2.5, 15, 15));
    struct Moment {
        // The lowest and highest drawn y allowed at each moment. The ends are exact: 20 to 0 for
        // the label and 20 to 2.5 for the icon. The middle is a wide range, so the easing curve is
        // not pinned.
        double at, labelLo, labelHi, iconLo, iconHi;
    } slideIn[] = {{0, 20, 20, 20, 20}, {0.5, 1, 19, 3, 19}, {1.0, 0, 0, 2.5, 2.5}};
    double t = 0;
    for (const auto& m : slideIn) {
        // The moments count from the start, so only the difference is advanced: 0, then 0.5, then
        // 0.5 again.
        advance(m.at - t);
        t = m.at;
        SCOPED_TRACE(m.at);
        EXPECT_GE(shownY(bar->lblStatus()), m.labelLo);
        EXPECT_LE(shownY(bar->lblStatus()), m.labelHi);
        EXPECT_GE(shownY(bar->imageView()), m.iconLo);
        EXPECT_LE(shownY(bar->imageView()), m.iconHi);
    }
    writeScreen("chstatusbar-shown.png");

    bar->hide();
    // Hiding also sets the end frames at once, a full 20 points above the window, while the drawn
    // label takes one second to get there.
    EXPECT_EQ(bar->lblStatus()->frame(), CGRectMake(20, -20, 120, 20));
    EXPECT_EQ(bar->imageView()->frame(), CGRectMake(2.5, -20, 15, 15));
    advance(0.5);
    EXPECT_LT(shownY(bar->lblStatus()), 0);
    EXPECT_GT(shownY(bar->lblStatus()), -20);
    writeScreen("chstatusbar-sliding-out.png");
    advance(0.5);
    EXPECT_EQ(shownY(bar->lblStatus()), -20);
    // 0.5 + 0.5 + 0.49 is 1.49 s after hide(), when the window must still be up; the last 0.01
    // reaches 1.5 and hides it.
    advance(0.49);
    EXPECT_FALSE(bar->isHidden()) << "the slide-out is seen whole";
    advance(0.01);
    EXPECT_TRUE(bar->isHidden());
}

TEST_F(CHStatusBarTest, NullTextLeavesTheWindowAsItWas) {
    // With no text the whole call is ignored, so even the valid image name given here is not taken
    // over.
    bar->showWithStatusMessage_withImage(std::nullopt, "sending.png");
    EXPECT_TRUE(bar->isHidden());
    EXPECT_EQ(bar->imageView()->image(), nullptr);

    bar->showWithStatusMessage_withImage("分享成功", "sending.png");
    advance(1);
    // The same holds while a message is up: text, icon and position all stay as they are.
    bar->showWithStatusMessage_withImage(std::nullopt, "");
    advance(1);
    EXPECT_FALSE(bar->isHidden());
    EXPECT_EQ(bar->lblStatus()->text(), "分享成功");
    EXPECT_EQ(shownY(bar->lblStatus()), 0);
    EXPECT_NE(bar->imageView()->image(), nullptr);
}

TEST_F(CHStatusBarTest, ShowingAgainReplacesTheMessageAndOutlivesAnEarlierHide) {
    bar->showWithStatusMessage_withImage("语音包下载中..", "sending.png");
    advance(1);
    bar->hide();
    // The earlier hide() would take the window away 1.5 s after it was called, which is 1 s after
    // the new message. The 2 s advanced below go past that point, so a leftover hide would be
    // caught.
    advance(0.5);
    bar->showWithStatusMessage_withImage("语音包下载完成，这是一条很长很长的消息", "sending.png");
    EXPECT_EQ(shownY(bar->lblStatus()), 20) << "slides in again from below";
    advance(2);
    EXPECT_FALSE(bar->isHidden()) << "the earlier hide does not take the new message away";
    EXPECT_EQ(bar->lblStatus()->text(), "语音包下载完成，这是一条很长很长的消息");
    EXPECT_EQ(shownY(bar->lblStatus()), 0);
    // The long text is cut at the window's right edge (the screen's).
    writeScreen("chstatusbar-long.png");
    auto shot = SimScreen::render(1);
    int lit = 0;
    // Counts bright pixels in the window's last six columns, away from its top and bottom edges.
    // White text on black makes red above 128 mean a lit pixel; a text cut short earlier would
    // leave the count at 0.
    for (int x = 314; x < 320; ++x)
        for (int y = 2; y < 18; ++y) lit += shot->pixelAt(x, y).r > 128;
    EXPECT_GT(lit, 0) << "the text runs on to the window's right edge";
}

class DAReloadActivityButtonTest : public WidgetTest {};

TEST_F(DAReloadActivityButtonTest, FreshButton) {
    auto plain = make<DAReloadActivityButton>();
    auto framed = make<DAReloadActivityButton>(CGRectMake(47, 0, 44, 44));
    EXPECT_EQ(plain->frame(), CGRectMake(0, 0, 28, 28));
    EXPECT_EQ(framed->frame(), CGRectMake(47, 0, 44, 44));
    for (auto& b : {plain, framed}) {
        EXPECT_FLOAT_EQ(b->animationDuration(), 1.0f);
        EXPECT_TRUE(b->showsTouchWhenHighlighted());
        EXPECT_NE(b->backgroundImageForState(UIControlStateNormal), nullptr);
        EXPECT_FALSE(b->isAnimating());
    }
    plain->setAnimationDuration(0.5f);
    EXPECT_FLOAT_EQ(plain->animationDuration(), 0.5f);
    // A duration of zero does not stick: it brings back the one-second default.
    plain->setAnimationDuration(0);
    EXPECT_FLOAT_EQ(plain->animationDuration(), 1.0f);
}

TEST_F(DAReloadActivityButtonTest, StopLetsTheRunningTurnFinishThenPostsOneNotice) {
    struct Case {
        float duration;
        // The turn under way when stopping is asked for always runs to its end. With 0.5 s turns,
        // a stop at 1.2 falls in the third turn, which ends at 1.5. A stop exactly at 2.0 finds
        // the third one-second turn already begun, so the end is 3.0.
        double stopAt, turnEnds; // seconds after the start
    } cases[] = {{1.0f, 0.4, 1.0}, {0.5f, 1.2, 1.5}, {1.0f, 2.0, 3.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopAt);
        NoticeCounter stops("DAReloadActivityButtonStop");
        auto button = make<DAReloadActivityButton>(CGRectMake(146, 226, 28, 28));
        window->addSubview(button);
        button->setAnimationDuration(c.duration);
        button->startAnimating();
        EXPECT_TRUE(button->isAnimating());
        advance(c.stopAt);
        EXPECT_EQ(stops.count, 0) << "no notice while spinning";
        button->stopAnimating();
        EXPECT_TRUE(button->isAnimating()) << "the turn still runs";
        // Goes to 0.01 s before the turn's end, where no notice may have come and the button must
        // still be visibly off upright.
        advance(c.turnEnds - c.stopAt - 0.01);
        EXPECT_EQ(stops.count, 0);
        EXPECT_GT(std::fabs(rotationOf(button)), 0.01);
        advance(0.01);
        EXPECT_EQ(stops.count, 1);
        // The notice carries neither sender nor details, so a listener cannot tell from it which
        // button stopped.
        EXPECT_FALSE(stops.lastHadSender);
        EXPECT_TRUE(stops.lastDetails.empty());
        EXPECT_FALSE(button->isAnimating());
        EXPECT_NEAR(rotationOf(button), 0, 1e-9) << "comes to rest upright";
        // Stopping a button already at rest must not post again, even after several turns' worth
        // of time.
        button->stopAnimating();
        advance(3);
        EXPECT_EQ(stops.count, 1) << "exactly one";
        button->removeFromSuperview();
    }
}

TEST_F(DAReloadActivityButtonTest, TurnsOnceAroundPerDuration) {
    window->setBackgroundColor(UIColor::colorWithHex(0x1E3A5F)); // the navigation bar's dark blue
    auto button = make<DAReloadActivityButton>(CGRectMake(146, 226, 28, 28));
    window->addSubview(button);
    button->startAnimating();
    advance(0.25);
    EXPECT_NEAR(std::fabs(rotationOf(button)), M_PI / 2, 0.8) << "a quarter turn, give or take the easing";
    advance(0.25);
    // Halfway through the turn the easing has evened out, so the tolerance can be far tighter than
    // at the quarter.
    EXPECT_NEAR(std::fabs(rotationOf(button)), M_PI, 0.05);
    writeScreen("reload-half-turn.png");
    // Now 1.5 s in, halfway through the second turn; a pause between turns would show as a smaller
    // angle.
    advance(1.0);
    EXPECT_NEAR(std::fabs(rotationOf(button)), M_PI, 0.05) << "the next turn follows at once";
}

TEST_F(DAReloadActivityButtonTest, NoNoticeWithoutASpin) {
    NoticeCounter stops("DAReloadActivityButtonStop");
    auto button = make<DAReloadActivityButton>();
    button->stopAnimating();
    advance(2);
    EXPECT_EQ(stops.count, 0);

    // Gone while spinning: nothing is posted and nothing is touched.
    button->startAnimating();
    // The stop leaves the end of the turn still to come, and the button is released before it.
    // Advancing past that moment shows that the pending work copes with the button being gone.
    button->stopAnimating();
    button.reset();
    advance(2);
    EXPECT_EQ(stops.count, 0);
}

TEST_F(DAReloadActivityButtonTest, StartingAgainWhileSpinningKeepsTheRunningTurn) {
    NoticeCounter stops("DAReloadActivityButtonStop");
    auto button = make<DAReloadActivityButton>();
    button->startAnimating();
    advance(0.6);
    button->startAnimating(); // as the saved-city grid does, without checking first
    // The second start neither restarts the turn nor blocks this stop. The turn ends 1 s after the
    // first start, 0.6 + 0.39 + 0.01, where a restarted one would end at 1.6.
    button->stopAnimating();
    advance(0.39);
    EXPECT_EQ(stops.count, 0);
    advance(0.01);
    EXPECT_EQ(stops.count, 1) << "the first turn was not restarted";
    advance(2);
    EXPECT_EQ(stops.count, 1);
    // Stopped and started again within the last turn: it keeps spinning, no notice.
    button->startAnimating();
    advance(0.5);
    button->stopAnimating();
    // Starting again before the turn is over withdraws the pending stop, so the 2 s that follow
    // bring no further notice.
    button->startAnimating();
    advance(2);
    EXPECT_EQ(stops.count, 1);
    EXPECT_TRUE(button->isAnimating());
}

TEST_F(DAReloadActivityButtonTest, EveryButtonsStopIsHeard) {
    NoticeCounter stops("DAReloadActivityButtonStop");
    auto home = make<DAReloadActivityButton>(), grid = make<DAReloadActivityButton>();
    home->startAnimating();
    grid->setAnimationDuration(0.5f);
    grid->startAnimating();
    home->stopAnimating();
    grid->stopAnimating();
    // Both buttons were stopped at once, but each finishes its own turn: the half-second one here,
    // the one-second one after another 0.5 s.
    advance(0.5);
    EXPECT_EQ(stops.count, 1);
    advance(0.5);
    EXPECT_EQ(stops.count, 2);
}
