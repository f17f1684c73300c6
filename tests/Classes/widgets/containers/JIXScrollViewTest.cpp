#include "JIXScrollView.h"
#include "WidgetFixture.h"

#include "UIColor.h"
#include "UILabel.h"

#include <vector>

namespace {
struct Recorder : NSObject, JIXScrollViewDelegate {
    int ups = 0, downs = 0;
    std::vector<long> restedOn; // the dot at each notice
    void scrollViewDidScrollUp() override { ++ups; }
    void scrollViewDidScrollDown() override { ++downs; }
    void scrollViewDidScroll(JIXScrollView* c) override { restedOn.push_back(c->getCurrentPage()); }
};

const unsigned kColours[] = {0xE57373, 0x81C784, 0x64B5F6, 0xFFD54F};

class JIXScrollViewTest : public WidgetTest {
protected:
    // A 320 × 460 container below the status bar holding `n` coloured, numbered pages.
    void build(int n, bool looping) {
        container = make<JIXScrollView>(CGRectMake(0, 20, 320, 460));
        container->setBackgroundColor(UIColor::darkGrayColor());
        pages.clear();
        for (int i = 0; i < n; ++i) {
            auto page = make<UIView>(CGRectMake(0, 0, 320, 440));
            page->setBackgroundColor(UIColor::colorWithHex(kColours[i % 4]));
            page->setTag(100 + i);
            auto label = make<UILabel>(CGRectMake(20, 180, 280, 60));
            label->setText("第" + std::to_string(i + 1) + "页");
            label->setFont(UIFont::systemFontOfSize(40));
            label->setTextAlignment(NSTextAlignmentCenter);
            label->setBackgroundColor(UIColor::clearColor());
            page->addSubview(label);
            pages.push_back(page);
            container->addSlideView(page);
        }
        container->setDelegate(recorder);
        window->addSubview(container);
        container->setScroll(looping);
    }
    double offset() const { return container->scrollView()->contentOffset().x; }
    // The page drawn at content point x (−1: an empty slot).
    long pageAt(double x) const {
        for (size_t i = 0; i < pages.size(); ++i)
            if (pages[i]->superview() == container->scrollView() && CGRectContainsPoint(pages[i]->frame(), {x, 10}))
                return long(i);
        return -1;
    }
    long pageInView() const { return pageAt(offset() + 160); }

    // A finger swipe across the middle of the page: forwards (right to left) or backwards.
    static void swipeForwards() { drag({300, 240}, {20, 240}); }
    static void swipeBackwards() { drag({20, 240}, {300, 240}); }
    static void settle() { advance(0.5); }

    Ref<JIXScrollView> container;
    std::vector<Ref<UIView>> pages;
    Ref<Recorder> recorder = make<Recorder>();
};
} // namespace

TEST_F(JIXScrollViewTest, LaysOutPlainAndLoopingPagesAboveTheDotStrip) {
    struct Case {
        bool looping;
        double pageX[3], contentWidth, offset;
    } cases[] = {{false, {0, 320, 640}, 960, 0},
                 // Page 0 in view: the last page waits in the front wrap slot for a backward drag.
                 {true, {320, 640, 0}, 1600, 320}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.looping ? "looping" : "plain");
        build(3, c.looping);
        EXPECT_EQ(container->pageControl()->frame(), CGRectMake(0, 440, 320, 20));
        EXPECT_EQ(container->scrollView()->frame(), CGRectMake(0, 0, 320, 460));
        EXPECT_FALSE(container->scrollView()->bounces());
        EXPECT_TRUE(container->scrollView()->isPagingEnabled());
        EXPECT_EQ(container->pageControl()->numberOfPages(), 3);
        EXPECT_EQ(container->getCurrentPage(), 0);
        EXPECT_EQ(container->isScroll(), c.looping);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(pages[i]->frame(), CGRectMake(c.pageX[i], 0, 320, 440)) << i;
        EXPECT_EQ(container->scrollView()->contentSize(), CGSizeMake(c.contentWidth, 440));
        EXPECT_EQ(offset(), c.offset);
        EXPECT_EQ(pageInView(), 0);
        // The strip under the pages is the dots': a touch there goes to the paging surface.
        EXPECT_EQ(UIApplication::sharedApplication()->hitTestScreen({160, 470}), container->scrollView());
        container->removeFromSuperview();
    }
    EXPECT_TRUE(recorder->restedOn.empty()) << "the layout sends no notice";
}

TEST_F(JIXScrollViewTest, LoopingSwipesWrapBothWaysAndComeToRestOnThePagesOwnSlot) {
    build(3, true);
    writeScreen("jix-looping-page1.png");
    struct Step {
        bool forwards;
        long dot;
        double restOffset;
    } steps[] = {{true, 1, 640},   {true, 2, 960},   {true, 0, 320},  // past the last page comes the first
                 {false, 2, 960},                                      // before the first the last
                 {false, 1, 640},  {false, 0, 320},  {false, 2, 960}, {true, 0, 320}};
    size_t notices = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(std::string(s.forwards ? "forwards" : "backwards") + " to page " + std::to_string(s.dot));
        s.forwards ? swipeForwards() : swipeBackwards();
        settle();
        EXPECT_EQ(container->getCurrentPage(), s.dot);
        EXPECT_EQ(offset(), s.restOffset);
        EXPECT_EQ(pageInView(), s.dot);
        ASSERT_EQ(recorder->restedOn.size(), ++notices) << "one notice per swipe";
        EXPECT_EQ(recorder->restedOn.back(), s.dot);
    }
}

TEST_F(JIXScrollViewTest, HeldDragShowsTheWrappedPageAndMovesTheDotOnlyNearTheEdge) {
    build(3, true);
    // Backwards from page 0 with the finger still down: the last page is in the front slot.
    drag({20, 240}, {220, 240}, 0.24, false);
    EXPECT_EQ(offset(), 120);
    EXPECT_EQ(pageAt(offset() + 1), 2);
    EXPECT_EQ(container->getCurrentPage(), 0) << "page 0 still shows most";
    writeScreen("jix-looping-held-backwards.png");
    moveOn({220, 240}, {300, 240});
    EXPECT_EQ(offset(), 40);
    EXPECT_EQ(container->getCurrentPage(), 2);
    lift({300, 240});
    EXPECT_TRUE(recorder->restedOn.empty()) << "no notice before the glide ends";
    settle();
    EXPECT_EQ(offset(), 960);
    EXPECT_EQ(recorder->restedOn, std::vector<long>{2});
    // Forwards from the last page: the first page waits in the back wrap slot.
    drag({300, 240}, {100, 240}, 0.24, false);
    EXPECT_EQ(pageAt(offset() + 319), 0);
    lift({100, 240});
    settle();
    EXPECT_EQ(offset(), 320);
    EXPECT_EQ(container->getCurrentPage(), 0);
    writeScreen("jix-looping-after-wrap.png");
}

TEST_F(JIXScrollViewTest, LoopingNeverShowsAnEmptySlotWhileDragging) {
    for (int n : {2, 3, 4}) {
        build(n, true);
        const double end = (n + 1) * 320.0;
        auto sweep = [&](double from, double to, double step) {
            for (double x = from; step > 0 ? x <= to : x >= to; x += step) {
                container->scrollView()->setContentOffset({x, 0});
                ASSERT_NE(pageAt(x + 1), -1) << n << " pages, left edge at x=" << x;
                ASSERT_NE(pageAt(std::min(x + 319, end + 319)), -1) << n << " pages, right edge at x=" << x;
            }
        };
        sweep(320, end, 10);   // forwards from page 0 into the back wrap slot
        sweep(end, 0, -10);    // all the way back into the front wrap slot
        sweep(0, 320, 10);
        container->removeFromSuperview();
    }
}

TEST_F(JIXScrollViewTest, TwoLoopingPagesWrapByFinger) {
    build(2, true);
    drag({300, 240}, {240, 240}, 0.24, false); // forwards a little: page 1 comes in from the right
    EXPECT_EQ(pageAt(offset() + 319), 1);
    lift({240, 240});
    settle();
    EXPECT_EQ(offset(), 320) << "too short: back to page 0";
    for (long expected : {1L, 0L, 1L}) {
        swipeForwards();
        settle();
        EXPECT_EQ(container->getCurrentPage(), expected);
        EXPECT_EQ(pageInView(), expected);
    }
    drag({20, 240}, {80, 240}, 0.24, false); // backwards a little from page 1: page 0 comes in from the left
    EXPECT_EQ(pageAt(offset() + 1), 0);
    lift({80, 240});
    settle();
    swipeBackwards();
    settle();
    swipeBackwards();
    settle();
    EXPECT_EQ(container->getCurrentPage(), 1);
    EXPECT_EQ(offset(), 640);
}

TEST_F(JIXScrollViewTest, PlainSwipesStopAtTheEndsWithoutBouncing) {
    build(3, false);
    struct Step {
        bool forwards;
        long dot;
        double offset;
        size_t notices;
    } steps[] = {{true, 1, 320, 1}, {true, 2, 640, 2}, {true, 2, 640, 2}, // the last page stops the drag
                 {false, 1, 320, 3}, {false, 0, 0, 4}, {false, 0, 0, 4}};
    for (const auto& s : steps) {
        s.forwards ? swipeForwards() : swipeBackwards();
        settle();
        EXPECT_EQ(container->getCurrentPage(), s.dot);
        EXPECT_EQ(offset(), s.offset);
        EXPECT_EQ(recorder->restedOn.size(), s.notices);
    }
    // Pulling past the first page with the finger down leaves the content where it is.
    drag({20, 240}, {300, 240}, 0.24, false);
    EXPECT_EQ(offset(), 0);
    lift({300, 240});
}

TEST_F(JIXScrollViewTest, DotFollowsTheOffsetAtTheThresholds) {
    struct Case {
        bool looping;
        double x;
        long dot;
    } cases[] = {
        // Plain: the next page takes the dot once it shows 320 / 3 points.
        {false, 0, 0}, {false, 106, 0}, {false, 107, 1}, {false, 426, 1}, {false, 427, 2}, {false, 640, 2},
        // Looping (5 slots): the switch comes at 320 / 5 = 64 points; the wrap slots read as the pages they show.
        {true, 63, 2}, {true, 64, 0}, {true, 383, 0}, {true, 384, 1}, {true, 1023, 2}, {true, 1024, 0}, {true, 1280, 0},
    };
    for (const auto& c : cases) {
        build(3, c.looping);
        container->scrollView()->setContentOffset({c.x, 0});
        EXPECT_EQ(container->getCurrentPage(), c.dot) << (c.looping ? "looping" : "plain") << " x=" << c.x;
        container->removeFromSuperview();
    }
    EXPECT_TRUE(recorder->restedOn.empty());
}

TEST_F(JIXScrollViewTest, SetCurrentPageJumpsSilentlyAndIgnoresBadIndices) {
    struct Case {
        bool looping;
        long page;
        long dot;
        double offset;
    } cases[] = {{false, 1, 1, 320}, {false, 3, 0, 0}, {false, -1, 0, 0}, {false, 2, 2, 640},
                 {true, 1, 1, 640},  {true, 3, 0, 320}, {true, -1, 0, 320}, {true, 2, 2, 960}};
    for (const auto& c : cases) {
        build(3, c.looping);
        container->setCurrentPage(c.page);
        EXPECT_EQ(container->getCurrentPage(), c.dot) << c.looping << " " << c.page;
        EXPECT_EQ(offset(), c.offset) << c.looping << " " << c.page;
        EXPECT_EQ(pageInView(), c.dot);
        container->removeFromSuperview();
    }
    advance(1);
    EXPECT_TRUE(recorder->restedOn.empty()) << "setCurrentPage sends no notice";
}

TEST_F(JIXScrollViewTest, ResetEmptiesThePagesButKeepsTheDotCountUntilTheNextLayout) {
    build(3, true);
    container->setCurrentPage(2);
    container->reset();
    EXPECT_EQ(container->count(), 0);
    EXPECT_FALSE(container->isScroll());
    for (auto& p : pages) EXPECT_EQ(p->superview(), nullptr);
    container->setScroll(true); // no pages: nothing happens
    EXPECT_EQ(container->pageControl()->numberOfPages(), 3);
    EXPECT_FALSE(container->isScroll());
    container->addSlideView(nullptr);
    EXPECT_EQ(container->count(), 0);
    swipeForwards(); // dragging an empty container is harmless
    settle();

    // Rebuilt with two pages in plain mode, as the home screen does.
    container->addSlideView(pages[0]);
    container->addSlideView(pages[1]);
    container->setScroll(false);
    EXPECT_EQ(container->pageControl()->numberOfPages(), 2);
    EXPECT_EQ(container->getCurrentPage(), 0);
    EXPECT_EQ(offset(), 0);
    EXPECT_EQ(pages[1]->frame(), CGRectMake(320, 0, 320, 440));
}

TEST_F(JIXScrollViewTest, ResizingTheContainerLeavesTheDotsAndPagesInPlace) {
    // The start screen slides its guide in and shortens it by 20 points after the layout.
    build(3, false);
    container->setFrame(CGRectMake(0, 20, 320, 440));
    EXPECT_EQ(container->pageControl()->frame(), CGRectMake(0, 440, 320, 20));
    EXPECT_EQ(container->scrollView()->frame(), CGRectMake(0, 0, 320, 460));
    EXPECT_EQ(pages[0]->frame(), CGRectMake(0, 0, 320, 440));
}

TEST_F(JIXScrollViewTest, OnePageAskedToLoopStaysOnScreen) {
    build(1, true);
    EXPECT_FALSE(container->isScroll());
    EXPECT_EQ(pageInView(), 0);
    swipeBackwards();
    settle();
    swipeForwards();
    settle();
    EXPECT_EQ(pageInView(), 0);
    EXPECT_EQ(container->getCurrentPage(), 0);
}

TEST_F(JIXScrollViewTest, SwipeOverlayReportsUpAndDownToTheDelegate) {
    build(2, false);
    container->setGesturePage(5); // out of range: nothing
    container->startGesture(nullptr);
    EXPECT_EQ(container->gestureView(), nullptr);
    container->setGesturePage(1);
    container->setCurrentPage(1);
    ASSERT_NE(container->gestureView(), nullptr);
    EXPECT_EQ(container->gestureView()->superview(), pages[1]);
    EXPECT_EQ(container->gestureView()->frame(), CGRectMake(0, 0, 320, 440));
    drag({160, 350}, {160, 150}, 0.1);
    drag({160, 150}, {160, 350}, 0.1);
    drag({160, 350}, {160, 150}, 0.1);
    EXPECT_EQ(recorder->ups, 2);
    EXPECT_EQ(recorder->downs, 1);
    EXPECT_EQ(container->getCurrentPage(), 1) << "vertical swipes do not page";
    container->setDelegate(nullptr);
    drag({160, 350}, {160, 150}, 0.1); // no delegate: nothing to tell
    EXPECT_EQ(recorder->ups, 2);
}

TEST_F(JIXScrollViewTest, DelegateIsNotOwned) {
    build(3, true);
    Weak<Recorder> weak = recorder;
    recorder.reset();
    EXPECT_TRUE(weak.expired());
    swipeForwards();
    settle();
    EXPECT_EQ(container->getCurrentPage(), 1);
}
