/*
 * Tests a dialog that slides down from the top edge inside a mask window shared by all dialogs.
 * Giving a dialog its content sizes it and parks it above the screen; show() puts it in the mask
 * window, which is made when needed, and close() slides it out and removes it 0.3 s later. The
 * mask window goes with the last dialog. The tests step simulated time around that removal and
 * check positions, ownership, touches and which window is key.
 */
#include "JIXDialog.h"
#include "WidgetFixture.h"

#include "UIButton.h"
#include "UIColor.h"
#include "UILabel.h"

namespace {
// A target for button actions that only counts the taps it receives.
struct TapCounter : NSObject {
    int taps = 0;
    void tapped() { ++taps; }
};

class JIXDialogTest : public WidgetTest {
protected:
    // A coloured panel with a title and a button, as the callers' choosers are.
    Ref<UIView> panel(CGRect frame, unsigned colour, const std::string& title) {
        auto v = make<UIView>(frame);
        v->setBackgroundColor(UIColor::colorWithHex(colour));
        auto label = make<UILabel>(CGRectMake(20, 20, 280, 30));
        label->setText(title);
        label->setBackgroundColor(UIColor::clearColor());
        v->addSubview(label);
        // The button sits 60 points above the panel's bottom. In a panel 200 high it covers x 20
        // to 140 and y 140 to 180, so its centre is (80, 160), the point the touch test taps.
        auto button = make<UIButton>(CGRectMake(20, frame.size.height - 60, 120, 40), UIButtonTypeRoundedRect);
        button->setTitle_forState("关闭", UIControlStateNormal);
        // Every panel reports to the same counter, so with two panels the count does not tell
        // which button was tapped.
        button->addTarget_action_forControlEvents(panelTaps, &TapCounter::tapped, UIControlEventTouchUpInside);
        v->addSubview(button);
        return v;
    }
    // The frame given here is only a starting value, because setDialogView takes the size from the
    // content.
    Ref<JIXDialog> dialogWith(const Ref<UIView>& content, CGRect frame = CGRectMake(0, 0, 320, 480)) {
        auto d = make<JIXDialog>(frame);
        d->setDialogView(content);
        return d;
    }
    // The y the dialog is drawn at.
    static double shownY(const Ref<UIView>& v) {
        // Works from the layer's drawn centre, as the dialog's frame jumps to its end position as
        // soon as a slide starts.
        return v->layer()->presentationPosition().y - v->bounds().size.height / 2;
    }
    Ref<TapCounter> panelTaps = make<TapCounter>();
};
} // namespace

TEST_F(JIXDialogTest, SlidesDownOnShowAndUpOnCloseThenGoesWithItsMaskWindow) {
    auto content = panel(CGRectMake(0, 0, 320, 200), 0x4FC3F7, "选择城市");
    auto dialog = dialogWith(content);
    EXPECT_EQ(dialog->frame(), CGRectMake(0, -200, 320, 200)) << "waits just above the top edge";
    EXPECT_EQ(content->frame(), CGRectMake(0, 0, 320, 200));
    EXPECT_EQ(content->superview(), dialog);
    EXPECT_EQ(JIXDialog::maskWindow(), nullptr);

    dialog->show();
    auto mask = JIXDialog::maskWindow();
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->windowLevel(), UIWindowLevelStatusBar + 1);
    EXPECT_EQ(mask->frame(), CGRectMake(0, 0, 320, 480));
    EXPECT_TRUE(mask->isKeyWindow());
    EXPECT_FALSE(mask->isHidden());
    EXPECT_EQ(dialog->superview(), mask);
    EXPECT_EQ(dialog->frame().origin.y, 0);
    struct Moment {
        // The start and end are exact; halfway, the drawn y may lie within 50 points of -100,
        // which leaves room for easing.
        double at, lo, hi;
    } slideIn[] = {{0, -200, -200}, {0.15, -150, -50}, {0.3, 0, 0}};
    double t = 0;
    for (const auto& m : slideIn) {
        advance(m.at - t);
        t = m.at;
        EXPECT_GE(shownY(dialog), m.lo) << "at " << m.at;
        EXPECT_LE(shownY(dialog), m.hi) << "at " << m.at;
        if (m.at == 0.15) writeScreen("jix-dialog-sliding-in.png");
    }
    writeScreen("jix-dialog-shown.png");

    dialog->close();
    // Closing aims 10 points beyond the dialog's own height of 200, so it ends fully clear of the
    // top edge.
    EXPECT_EQ(dialog->frame().origin.y, -210);
    advance(0.15);
    EXPECT_LT(shownY(dialog), -50);
    EXPECT_GT(shownY(dialog), -160);
    // 0.15 + 0.14 puts the clock at 0.29 s, just before the removal; the next 0.01 reaches 0.3,
    // where dialog, content and mask window all go together.
    advance(0.14);
    EXPECT_EQ(dialog->superview(), mask) << "still there just before the removal";
    EXPECT_EQ(JIXDialog::maskWindow(), mask);
    advance(0.01);
    EXPECT_EQ(dialog->superview(), nullptr);
    EXPECT_EQ(content->superview(), nullptr);
    EXPECT_EQ(JIXDialog::maskWindow(), nullptr);
    EXPECT_TRUE(window->isKeyWindow()) << "the main window is key again";
    // The test's own reference has kept the window alive until now. Once it is dropped, an expired
    // weak reference proves that nothing else still holds the window.
    Weak<UIWindow> released = mask;
    mask.reset();
    EXPECT_TRUE(released.expired());
}

TEST_F(JIXDialogTest, TwoDialogsShareTheMaskWindowUntilTheLastHasClosed) {
    // Runs both closing orders, so the mask window can depend neither on the dialog that created
    // it nor on the one shown last.
    for (bool topFirst : {true, false}) {
        SCOPED_TRACE(topFirst ? "strip closes first" : "full screen closes first");
        auto top = dialogWith(panel(CGRectMake(0, 0, 320, 200), 0xFFB74D, "第一个"));
        auto full = dialogWith(panel(CGRectMake(0, 0, 320, 480), 0x9575CD, "第二个"));
        top->show();
        full->show();
        auto mask = JIXDialog::maskWindow();
        EXPECT_EQ(top->superview(), mask);
        EXPECT_EQ(full->superview(), mask);
        advance(0.3);
        if (topFirst) writeScreen("jix-dialog-two.png");

        auto first = topFirst ? top : full, second = topFirst ? full : top;
        first->close();
        advance(0.3);
        EXPECT_EQ(first->superview(), nullptr);
        EXPECT_EQ(JIXDialog::maskWindow(), mask) << "the other dialog still uses it";
        EXPECT_EQ(second->superview(), mask);
        // Closing one dialog must not detach the content of the other.
        EXPECT_NE(second->dialogView()->superview(), nullptr);
        EXPECT_TRUE(second->isVisibleOnScreen());

        second->close();
        advance(0.3);
        EXPECT_EQ(second->superview(), nullptr);
        EXPECT_EQ(JIXDialog::maskWindow(), nullptr);
    }
}

TEST_F(JIXDialogTest, TouchesOutsideTheDialogLandOnTheMaskAndDoNothing) {
    auto under = make<TapCounter>();
    auto button = make<UIButton>(CGRectMake(60, 380, 200, 44), UIButtonTypeRoundedRect);
    button->setTitle_forState("下面的按钮", UIControlStateNormal);
    button->addTarget_action_forControlEvents(under, &TapCounter::tapped, UIControlEventTouchUpInside);
    window->addSubview(button);

    auto dialog = dialogWith(panel(CGRectMake(0, 0, 320, 200), 0x4FC3F7, "选择城市"));
    dialog->show();
    advance(0.3);
    // The point lies inside the button below, which spans y 380 to 424, but outside the 200-point
    // dialog, so without the mask window the button would get the tap.
    EXPECT_EQ(UIApplication::sharedApplication()->hitTestScreen({160, 400}), JIXDialog::maskWindow());
    tap({160, 400});
    EXPECT_EQ(under->taps, 0);
    tap({80, 160}); // the dialog's own button
    EXPECT_EQ(panelTaps->taps, 1);

    dialog->close();
    advance(0.3);
    tap({160, 400});
    EXPECT_EQ(under->taps, 1) << "the screen takes touches again once the mask is gone";
}

TEST_F(JIXDialogTest, DialogViewRules) {
    auto dialog = make<JIXDialog>(CGRectMake(0, 0, 320, 480));
    EXPECT_EQ(dialog->backgroundColor(), UIColor::clearColor());
    dialog->setDialogView(nullptr);
    EXPECT_EQ(dialog->dialogView(), nullptr);
    EXPECT_EQ(dialog->frame(), CGRectMake(0, 0, 320, 480)) << "null content changes nothing";

    auto first = make<UIView>(CGRectMake(10, 30, 300, 120));
    dialog->setDialogView(first);
    // The dialog takes x, width and height from the content, but its y becomes minus the height:
    // content at (10, 30), 120 high, gives a dialog at (10, -120).
    EXPECT_EQ(dialog->frame(), CGRectMake(10, -120, 300, 120));
    EXPECT_EQ(first->frame(), CGRectMake(10, 30, 300, 120)) << "the content keeps its own frame";

    auto second = make<UIView>(CGRectMake(0, 0, 320, 200));
    dialog->setDialogView(second);
    // New content replaces the old instead of piling up: the first view is detached and the dialog
    // is measured again from the second.
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(dialog->subviews().size(), 1u);
    EXPECT_EQ(dialog->frame(), CGRectMake(0, -200, 320, 200));
}

TEST_F(JIXDialogTest, ShownDialogLivesWithoutItsCallerAndShowingAgainDuringCloseKeepsIt) {
    Weak<JIXDialog> weak;
    {
        // The only strong reference held by the test ends with this block, so from here on the
        // dialog lives only as long as the mask window keeps it.
        auto dialog = dialogWith(panel(CGRectMake(0, 0, 320, 200), 0x4FC3F7, "选择城市"));
        dialog->show();
        weak = dialog;
    }
    ASSERT_FALSE(weak.expired()) << "the mask window holds a shown dialog";
    weak.lock()->close();
    advance(0.2);
    // Shown again 0.2 s into the close, with the removal due at 0.3. The 0.5 s that follow pass
    // that moment, so a removal not called off would release the dialog.
    weak.lock()->show();
    advance(0.5);
    ASSERT_FALSE(weak.expired());
    EXPECT_NE(weak.lock()->superview(), nullptr);
    EXPECT_EQ(weak.lock()->frame().origin.y, 0);
    EXPECT_NE(JIXDialog::maskWindow(), nullptr);
    weak.lock()->close();
    advance(0.3);
    EXPECT_TRUE(weak.expired()) << "released with its removal";
    EXPECT_EQ(JIXDialog::maskWindow(), nullptr);
}
