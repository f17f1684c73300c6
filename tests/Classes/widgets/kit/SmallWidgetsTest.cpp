// Star strips, the radio button, picture page dots, the title bar and the view makers.
#include "../containers/WidgetFixture.h"

#include "CustomPageControl.h"
#include "CustomRadioButton.h"
#include "UIStringDrawing.h"
#include "UITitle.h"
#include "ViewFactory.h"
#include "starIndexView.h"

namespace {

class SmallWidgetsTest : public WidgetTest {
protected:
    // The number of stars showing "star.png", and whether every other one shows nothing.
    static int lit(const Ref<starIndexView>& s, bool* othersEmpty = nullptr) {
        // Stars are found by tag, 100 for the first. Pictures are compared by pointer, which works
        // because imageNamed returns the same object for the same name.
        int n = 0;
        bool empty = true;
        for (int i = 0; i < s->maxStarLev(); ++i) {
            auto v = std::dynamic_pointer_cast<UIImageView>(s->viewWithTag(100 + i));
            // A tag without an image view is skipped: it neither counts as lit nor clears the
            // flag. A star showing another picture, such as star_dark.png, does clear it.
            if (!v) continue;
            if (v->image() == UIImage::imageNamed("star.png")) ++n;
            else if (v->image()) empty = false;
        }
        if (othersEmpty) *othersEmpty = empty;
        return n;
    }
    // Taps take screen coordinates; this lets the tests name points in the view's own, wherever
    // the view is placed.
    CGPoint at(const Ref<UIView>& v, double x, double y) { return v->convertPointToScreen({x, y}); }
};

TEST_F(SmallWidgetsTest, StarStripShowsDarkStarsAndTakesTouchesOnlyWhenAllowed) {
    auto strip = make<starIndexView>(CGRectMake(10, 30, 150, 30));
    window->addSubview(strip);
    ASSERT_EQ(strip->maxStarLev(), 5);
    for (int i = 0; i < 5; ++i) {
        auto star = std::dynamic_pointer_cast<UIImageView>(strip->viewWithTag(100 + i));
        ASSERT_TRUE(star);
        // A width of 150 over five stars gives 30 each, so star i starts at i * 30.
        EXPECT_EQ(star->frame(), CGRectMake(i * 30, 0, 30, 30));
        EXPECT_EQ(star->image(), UIImage::imageNamed("star_dark.png"));
    }
    EXPECT_EQ(strip->getStar(), 0);
    // With touches allowed, x 140 would give five stars (120–150), so a rating of 0 shows the tap
    // was ignored.
    tap(at(strip, 140, 15));
    EXPECT_EQ(strip->getStar(), 0) << "touches are ignored until allowed";

    strip->setCanTouch(true);
    struct Touch {
        double x;
        int stars;
    };
    // Strictly inside counts; the edges themselves do not.
    for (Touch t : {Touch{10, 1}, Touch{149, 5}, Touch{75, 3}, Touch{0, 3}, Touch{150, 3}, Touch{31, 2}}) {
        // The touches build on each other. 75 lies in the third star (60–90) and sets 3; 0 and 150
        // then have to leave that 3 alone. 31 is just past the first star's edge at 30 and gives
        // 2, the rating the checks below start from.
        tap(at(strip, t.x, 15));
        EXPECT_EQ(strip->getStar(), t.stars) << "x " << t.x;
    }
    bool othersEmpty = false;
    EXPECT_EQ(lit(strip, &othersEmpty), 2);
    EXPECT_TRUE(othersEmpty) << "after a rating, unlit stars show no picture";

    // Dragging a little past the left edge gives no stars; the lift outside changes nothing.
    drag(at(strip, 100, 15), at(strip, -3, 15));
    EXPECT_EQ(strip->getStar(), 0);
}

TEST_F(SmallWidgetsTest, StarCountsOtherThanFiveAndNone) {
    // Rebuilt before it is placed: the five stars built with the strip go.
    auto ten = make<starIndexView>(CGRectMake(0, 30, 300, 30));
    // setMaxStar replaces the stars at once. If the first five stayed, there would be 15 subviews
    // instead of 10; 300 over ten stars gives 30 each.
    ten->setMaxStar(10);
    window->addSubview(ten);
    ten->setCanTouch(true);
    ASSERT_EQ(ten->subviews().size(), 10u);
    for (auto& star : ten->subviews()) EXPECT_EQ(star->frame().size.width, 30);
    // 155 / 30 is a little over 5, so five whole stars lie to the left and the sixth is hit.
    tap(at(ten, 155, 15)); // in the sixth star of ten
    EXPECT_EQ(ten->getStar(), 6);
    EXPECT_EQ(lit(ten), 6);
    tap(at(ten, 295, 15));
    EXPECT_EQ(ten->getStar(), 10);

    // Taking the stars away does not reset the rating: it keeps the 10 from the last tap, and the
    // tap below must not change it.
    ten->setMaxStar(0);
    EXPECT_TRUE(ten->subviews().empty());
    tap(at(ten, 100, 15)); // a strip without stars ignores touches
    EXPECT_EQ(ten->getStar(), 10);
}

TEST_F(SmallWidgetsTest, SetStarClampsAndRefusesTheSameRating) {
    auto strip = make<starIndexView>(CGRectMake(0, 0, 100, 20));
    // Each pair is the argument and the expected result, 0 for accepted and -1 for refused. The
    // argument is compared with the current rating before it is clamped: 9 is stored as 5, so 5 is
    // then refused, while a second 9 is accepted and again stored as 5. A negative rating is
    // refused, not clamped to 0.
    const std::pair<int, int> calls[] = {{9, 0}, {5, -1}, {9, 0}, {-1, -1}, {2, 0}, {2, -1}, {0, 0}};
    // The lit stars after each call, in the same order. A refused call leaves the count as it was:
    // -1 keeps 5 and the second 2 keeps 2.
    const int lights[] = {5, 5, 5, 5, 2, 2, 0};
    for (size_t i = 0; i < std::size(calls); ++i) {
        EXPECT_EQ(strip->setStar(calls[i].first), calls[i].second) << "setStar " << calls[i].first;
        EXPECT_EQ(lit(strip), lights[i]) << "setStar " << calls[i].first;
    }
}

TEST_F(SmallWidgetsTest, RadioButtonFlipsOnEitherHalf) {
    auto radio = make<CustomRadioButton>(CGRectMake(0, 40, 200, 36));
    window->addSubview(radio);
    // Left and right as a pair: true where the button shows radio1.png, the picture of the chosen
    // side. Exactly one is true in each state checked here.
    auto marks = [&] {
        return std::make_pair(radio->leftBtn()->backgroundImageForState(UIControlStateNormal) == UIImage::imageNamed("radio1.png"),
                              radio->rightBtn()->backgroundImageForState(UIControlStateNormal) == UIImage::imageNamed("radio1.png"));
    };
    EXPECT_EQ(radio->m_select(), 0);
    EXPECT_EQ(marks(), std::make_pair(true, false));
    EXPECT_EQ(radio->rightBtn()->frame(), CGRectMake(110, 5, 25, 25));
    // The control is 200 wide, so x 50 and 60 are in its left half and 150 is in its right. The
    // first choice is already set, yet a tap on the left moves to the second.
    tap(at(radio, 50, 18)); // the left half flips too
    EXPECT_EQ(radio->m_select(), 1);
    EXPECT_EQ(marks(), std::make_pair(false, true));
    tap(at(radio, 60, 18));
    EXPECT_EQ(radio->m_select(), 0) << "two taps on one half give the first choice back";
    // The right button's picture spans x 110–135, so 150 is beside it and still counts as a tap on
    // that half.
    tap(at(radio, 150, 18));
    EXPECT_EQ(radio->m_select(), 1);
    // The pictures still show the second choice from the last tap. A caller that sets the value
    // has to expect the two to differ until something redraws them.
    radio->setM_select(0);
    EXPECT_EQ(marks(), std::make_pair(false, true)) << "writing the choice does not redraw";
}

TEST_F(SmallWidgetsTest, PictureDotsFollowThePage) {
    auto dots = make<CustomPageControl>(CGRectMake(0, 100, 320, 30));
    window->addSubview(dots);
    dots->setNumberOfPages(3);
    // Expects each subview to be an image view; the cast result is used unchecked, so another kind
    // of subview would end in a null access.
    auto images = [&] {
        std::vector<Ref<UIImage>> out;
        for (auto& v : dots->subviews()) out.push_back(std::dynamic_pointer_cast<UIImageView>(v)->image());
        return out;
    };
    EXPECT_EQ(images(), (std::vector<Ref<UIImage>>(3, nullptr))) << "without pictures the platform's dots stay";
    auto on = UIImage::imageNamed("star.png"), off = UIImage::imageNamed("star_dark.png");
    // Both pictures are set after the pages, so the setters have to update dots that already
    // exist. Page 0 is current and takes the highlighted picture.
    dots->setImagePageStateNormal(off);
    dots->setImagePageStateHighlighted(on);
    EXPECT_EQ(images(), (std::vector<Ref<UIImage>>{on, off, off}));
    dots->setCurrentPage(1);
    EXPECT_EQ(images(), (std::vector<Ref<UIImage>>{off, on, off}));
    // The tap moves by one page from 1 and does not look for the nearest dot.
    tap(at(dots, 300, 15)); // a tap right of the dots moves one page on
    EXPECT_EQ(dots->currentPage(), 2);
    EXPECT_EQ(images(), (std::vector<Ref<UIImage>>{off, off, on}));
    // The added dot gets the normal picture without another call to the picture setters, and page
    // 2 stays current.
    dots->setNumberOfPages(4);
    EXPECT_EQ(images(), (std::vector<Ref<UIImage>>{off, off, on, off}));
    // Dot frames are checked only after a layout pass.
    window->layoutIfNeeded();
    EXPECT_EQ(dots->subviews()[0]->frame().size, on->size()) << "a dot with a picture takes its size";
}

TEST_F(SmallWidgetsTest, TitleBarTapsReachTheButtonsUnderTheIconsAndTheMiddleOnTop) {
    struct Taps : NSObject {
        std::vector<std::string> log;
        void left() { log.push_back("left"); }
        void right() { log.push_back("right"); }
        void mid() { log.push_back("mid"); }
    };
    auto taps = make<Taps>();
    // The second round moves the bar down by 20. A background placed by the bar's frame instead of
    // its bounds would look right at 0 and be off by 20 here.
    for (double y : {0.0, 20.0}) {
        SCOPED_TRACE(y);
        auto bar = make<UITitle>(CGRectMake(0, y, 320, 44));
        window->addSubview(bar);
        bar->leftBtn()->addTarget_action_forControlEvents(taps, &Taps::left, UIControlEventTouchUpInside);
        bar->rightBtn()->addTarget_action_forControlEvents(taps, &Taps::right, UIControlEventTouchUpInside);
        bar->midBtn()->addTarget_action_forControlEvents(taps, &Taps::mid, UIControlEventTouchUpInside);
        EXPECT_EQ(bar->subviews()[0]->frame(), CGRectMake(0, 0, 320, 44)) << "the background lies at the bar's bounds";
        EXPECT_EQ(bar->leftBtn()->frame(), CGRectMake(5, 2, 50, 39));
        EXPECT_EQ(bar->midBtn()->frame(), CGRectMake(50, 5, 220, 39));
        // taps is shared by both rounds, so the log has to start empty for each bar.
        taps->log.clear();
        tap(at(bar, 30, 20));  // on the back icon
        tap(at(bar, 290, 20)); // on the login icon
        // The left button covers x 5–55 and the middle one 50–270, so they share 50–55. The middle
        // lies on top and gets the tap at 52; at 30 only the left button is there.
        tap(at(bar, 52, 20));  // where the left button and the middle overlap
        tap(at(bar, 268, 20)); // where the middle and the right button overlap
        tap(at(bar, 160, 20));
        EXPECT_EQ(taps->log, (std::vector<std::string>{"left", "right", "mid", "mid", "mid"}));
        bar->removeFromSuperview();
    }
}

TEST_F(SmallWidgetsTest, ViewMakers) {
    auto l = ViewFactory::label("标签");
    EXPECT_EQ(l->frame(), CGRectMake(0, 0, 100, 30));
    EXPECT_EQ(l->text(), "标签");

    const std::string text = "按宽度换行的一段文字，两行高的说明文字";
    auto font = UIFont::systemFontOfSize(14);
    // The expected frame is computed from a measurement with the same 14-point font, so the test
    // does not depend on the exact metrics. The height limit of 10000 leaves the wrapping to the
    // width alone.
    CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(text, font.get(), CGSizeMake(150, 10000), NSLineBreakByWordWrapping);
    // Stops the test if the text fits on one line, since the frame check would then say nothing
    // about wrapping.
    ASSERT_GT(s.height, font->lineHeight() * 1.5) << "the text takes two lines";
    auto two = ViewFactory::labelAuto_width(text, 150);
    // The label starts at x 5 and is 10 narrower and 10 higher than the measured text.
    EXPECT_EQ(two->frame(), CGRectMake(5, 0, s.width - 10, s.height + 10));
    // In UIKit 0 lines means no limit, which lets the whole text wrap.
    EXPECT_EQ(two->numberOfLines(), 0);
    EXPECT_EQ(ViewFactory::labelAuto_width_fontSize(text, 150, 20)->font()->pointSize(), 20);

    // Nothing measures 0 × 0: (5, 0, −10, 10), which draws nothing.
    auto nothing = ViewFactory::labelAuto_width("", 150);
    // The CGRect functions standardize a negative width: 5 with width -10 is the span from -5 to
    // 5, so the width reads 10 and the middle 0.
    EXPECT_EQ(CGRectGetWidth(nothing->frame()), 10);
    EXPECT_EQ(CGRectGetHeight(nothing->frame()), 10);
    EXPECT_EQ(CGRectGetMidX(nothing->frame()), 0);
    window->addSubview(nothing);
    auto shot = UIViewCaptureImage(window.get());
    // The 12 × 12 pixels at the window's corner take in the visible part of that span, x 0–5 and y
    // 0–10, with a margin. Each must still have full green, as the empty window does.
    for (int x = 0; x < 12; ++x)
        for (int y = 0; y < 12; ++y) EXPECT_EQ(shot->pixelAt(x, y).g, 255) << x << "," << y;

    auto b = ViewFactory::button_imgNormal_imgHightlight_imgSelected("按钮", "titlebtn_left.png", "titlebtn_left_over.png", "radio1.png");
    EXPECT_EQ(b->frame(), CGRectMake(0, 0, 100, 30));
    EXPECT_EQ(b->backgroundImageForState(UIControlStateSelected), UIImage::imageNamed("radio1.png"));
    EXPECT_EQ(b->titleLabel()->font()->pointSize(), 16);

    // The table maker takes one object for both roles, so the helper implements both interfaces.
    struct Both : NSObject, UITableViewDataSource, UITableViewDelegate {
        long tableView_numberOfRowsInSection(UITableView*, long) override { return 2; }
        Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath&) override {
            return make<UITableViewCell>();
        }
    };
    auto both = make<Both>();
    auto table = ViewFactory::tableView(both);
    EXPECT_EQ(table->frame(), CGRectMake(0, 0, 320, 300));
    EXPECT_EQ(table->dataSource(), std::static_pointer_cast<UITableViewDataSource>(both));
    // A null delegate is accepted, and the content size is set all the same.
    auto scroll = ViewFactory::scrollView(nullptr);
    EXPECT_EQ(scroll->contentSize(), CGSizeMake(300, 200));

    struct Changes : NSObject {
        int n = 0;
        void changed() { ++n; }
    };
    auto changes = make<Changes>();
    auto seg = ViewFactory::segmentedControl_action_options(changes, &Changes::changed, std::vector<std::string>{"甲", "乙"});
    window->addSubview(seg);
    // Two segments share the width of 100, so x 75 is the middle of the second.
    seg->setFrame(CGRectMake(0, 200, 100, 30));
    tap(at(seg, 75, 15));
    EXPECT_EQ(seg->selectedSegmentIndex(), 1);
    // Exactly one event: neither building nor placing the control may fire the action.
    EXPECT_EQ(changes->n, 1);
}

} // namespace
