// The marquee: each string crosses the view at its speed, "tipChange" before each run.
#include "../containers/WidgetFixture.h"

#include "MarqueeLabel.h"
#include "UIStringDrawing.h"

namespace {

// Time is moved on by hand with advance(), so positions and notices can be worked out from the
// text's width and the speed.
class MarqueeTest : public WidgetTest {
protected:
    void SetUp() override {
        WidgetTest::SetUp();
        marquee = make<MarqueeLabel>(CGRectMake(0, 100, 320, 30));
        window->addSubview(marquee);
    }
    // How long a string takes to cross.
    double runTime(const std::string& s, double speed = 30) const {
        // The text starts just outside one edge and ends just outside the other, so it travels its
        // own width plus the view's 320 points. A text 100 points wide at speed 30 takes 420 / 30
        // = 14 seconds.
        double w = sizeWithFont_constrainedToSize_lineBreakMode(s, marquee->marqueeFont().get(), CGSizeMake(9999, 30),
                                                                NSLineBreakByWordWrapping)
                       .width;
        return (w + 320) / speed;
    }
    // The left edge of the text as it is shown in mid-run: the presentation position is the
    // layer's centre, so half the width is taken off.
    double shownX() const {
        auto& l = marquee->label();
        return l->layer()->presentationPosition().x - l->bounds().size.width / 2;
    }
    // Keeps the details of each "tipChange" sent by the given marquee, one entry for each run
    // begun. The callback writes through this, so a Tips has to stay where it was made.
    struct Tips {
        explicit Tips(const Ref<MarqueeLabel>& m)
            : token(NSNotificationCenter::defaultCenter()->addObserverForName("tipChange", m, [this](const NSNotification& n) {
                  all.push_back(n.userInfo);
              })) {}
        std::vector<Json> all;
        Ref<NSObject> token;
    };
    Ref<MarqueeLabel> marquee;
};

TEST_F(MarqueeTest, OneLoopingStringRunsAgainAndAgainAtItsSpeed) {
    Tips t(marquee);
    marquee->setMarqueeStrings({"福州 晴"});
    marquee->start();
    ASSERT_TRUE(marquee->isRunning());
    double d = runTime("福州 晴");
    EXPECT_EQ(marquee->startFrame().origin.x, 320) << "enters at the right edge";
    ASSERT_EQ(t.all.size(), 1u);
    EXPECT_EQ(t.all[0]["index"], "0");
    advance(d / 2);
    // Half the run has passed: with a text 80 points wide d is 400 / 30 seconds, so it has moved
    // 200 points, from 320 to 120.
    EXPECT_NEAR(shownX(), 320 - d / 2 * 30, 0.5);
    // The extra 0.01 carries the clock just past the end of the run, where the next one begins and
    // sends its notice.
    advance(d / 2 + 0.01);
    ASSERT_EQ(t.all.size(), 2u);
    EXPECT_EQ(t.all[1]["index"], "0");
    advance(d);
    EXPECT_EQ(t.all.size(), 3u) << "with loops on it never ends";
    marquee->start();
    EXPECT_EQ(t.all.size(), 3u) << "start while running does nothing";
}

TEST_F(MarqueeTest, WithoutLoopsTheCycleEndsAfterTheLastStringOutsideTheView) {
    Tips t(marquee);
    marquee->setLoops(false);
    marquee->setDirection(1);
    marquee->setMarqueeStrings({"甲\n乙", ""});
    marquee->start();
    EXPECT_EQ(marquee->label()->text(), "甲 乙") << "newlines show as blanks";
    double w = marquee->startFrame().size.width;
    EXPECT_EQ(marquee->startFrame().origin.x, -w) << "left to right enters at the left";
    advance(runTime("甲 乙") + 0.01);
    ASSERT_EQ(t.all.size(), 2u);
    EXPECT_EQ(t.all[1]["index"], "1");
    // A string of no width still takes the view's width at the speed.
    advance(320 / 30.0 - 0.05);
    // The second run began about 0.01 seconds before the last step, so some 10.63 of its 10.67
    // seconds are over; the next 0.1 takes it past the end.
    EXPECT_TRUE(marquee->isRunning());
    advance(0.1);
    EXPECT_FALSE(marquee->isRunning());
    EXPECT_EQ(t.all.size(), 2u);
    EXPECT_GE(shownX(), 320) << "the last string is left outside";
}

TEST_F(MarqueeTest, StopPutsTheTextBackAndPauseHoldsIt) {
    Tips t(marquee);
    marquee->setMarqueeStrings({"晴转多云"});
    marquee->start();
    advance(2);
    // After two seconds at speed 30 the text has moved 60 points in from the edge, to about 260.
    double x = shownX();
    EXPECT_LT(x, 320);
    marquee->pause();
    EXPECT_FALSE(marquee->isRunning());
    advance(5);
    EXPECT_NEAR(shownX(), x, 0.01) << "paused";
    marquee->stop();
    EXPECT_NEAR(shownX(), x, 0.01) << "stop while paused does nothing";
    marquee->resume();
    EXPECT_TRUE(marquee->isRunning());
    advance(1);
    EXPECT_NEAR(shownX(), x - 30, 0.5) << "resumed where it stopped";
    marquee->stop();
    EXPECT_FALSE(marquee->isRunning());
    // The position is read once the run loop has gone idle, when the stop has reached what is
    // shown.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(shownX(), 320) << "back where the run began";
    size_t before = t.all.size();
    // A minute is far longer than this short text's run, so a run still alive would have ended and
    // sent another notice.
    advance(60);
    EXPECT_EQ(t.all.size(), before) << "an interrupted run is followed by nothing";
}

TEST_F(MarqueeTest, StartNeedsStringsAndSpeedAndChangedListsAreSafe) {
    Tips t(marquee);
    marquee->start();
    EXPECT_FALSE(marquee->isRunning());
    marquee->setMarqueeStrings({"甲"});
    marquee->setMarqueeSpeed(0);
    marquee->start();
    EXPECT_FALSE(marquee->isRunning());
    EXPECT_TRUE(t.all.empty());

    // A list shrunk while running wraps when the index reaches its count.
    marquee->setMarqueeSpeed(30);
    marquee->setMarqueeStrings({"一", "二", "三"});
    marquee->start();
    advance(runTime("一") + 0.01);
    EXPECT_EQ(marquee->currentIndex(), 1);
    // The run of the second string goes on to its end; the index is checked against the new list
    // only then, and goes back to 0.
    marquee->setMarqueeStrings({"一"});
    advance(runTime("二") + 0.01);
    EXPECT_EQ(marquee->currentIndex(), 0);
    EXPECT_EQ(marquee->label()->text(), "一");
    EXPECT_TRUE(marquee->isRunning());
    // An emptied one ends the cycle.
    marquee->setMarqueeStrings({});
    advance(runTime("一") + 0.01);
    EXPECT_FALSE(marquee->isRunning());
    std::vector<std::string> seen;
    for (auto& d : t.all) seen.push_back(d.value("index", ""));
    // Three runs began: the first two strings of the old list, then the only one of the shrunk
    // list. Finding the list empty sends no notice.
    EXPECT_EQ(seen, (std::vector<std::string>{"0", "1", "0"}));
}

} // namespace
