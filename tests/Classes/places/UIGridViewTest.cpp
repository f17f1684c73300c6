/*
 * Tests the tile grid: where it puts items, and how it tells a tap, a long press, a drag and a
 * badge tap apart. A test builds a grid with makeGrid, sends it touches and moves the time on. It
 * then reads the results from the data object, which records selections, moves and deletions, and
 * from the count of "editCity" posts. Delete mode changes what touches mean, so the tests for
 * drags and badges turn it on first.
 */
#include "GridFixture.h"

#include <cmath>

TEST_F(GridTest, PortraitLayoutPlacesItemsOnAThreeByFourRaster) {
    makeGrid(7);
    // rowCount is the number of items across a row, and columnCount the number of rows that fit.
    EXPECT_EQ(grid->rowCount(), 3);
    EXPECT_EQ(grid->columnCount(), 4);
    EXPECT_DOUBLE_EQ(grid->rowIntervalSpace(), 8.75);
    EXPECT_DOUBLE_EQ(grid->columnIntervalSpace(), 16);
    // Centres are 103.75 points apart sideways and 116 downwards. Index 4 is column 1 of row 1, so
    // it lies at 56.25 + 103.75 = 160 and 66 + 116 = 182.
    struct { long index; CGFloat x, y; } cases[] = {{0, 56.25, 66}, {4, 160, 182}, {6, 56.25, 298}};
    for (auto& c : cases) {
        EXPECT_DOUBLE_EQ(grid->itemViews()[std::size_t(c.index)]->center().x, c.x) << c.index;
        EXPECT_DOUBLE_EQ(grid->itemViews()[std::size_t(c.index)]->center().y, c.y) << c.index;
    }
    // Seven items end at index 6, so index 8 has no item: the centre comes from the raster alone,
    // which lets a drag work out its target.
    EXPECT_DOUBLE_EQ(grid->getCenterPointWithIndex(8).x, 263.75);
    EXPECT_DOUBLE_EQ(grid->getCenterPointWithIndex(8).y, 298);
    // Seven items take three rows, and 3 times 116 is 348.
    EXPECT_DOUBLE_EQ(grid->scrollView()->contentSize().height, 348);
    // Items lie on the grid itself, above the scrolling area, tagged with their index.
    EXPECT_EQ(grid->subviews().front(), grid->scrollView());
    for (std::size_t i = 0; i < grid->itemViews().size(); ++i) {
        EXPECT_EQ(grid->itemViews()[i]->superview(), grid);
        EXPECT_EQ(grid->itemViews()[i]->tag(), int(i));
    }
}

TEST_F(GridTest, LookupByIdentifier) {
    makeGrid(3);
    EXPECT_EQ(grid->dequeueReusableCellWithIdentifier(std::nullopt), nullptr);
    EXPECT_EQ(grid->dequeueReusableCellWithIdentifier("nobody"), nullptr);
    // Despite its name the lookup hands out the live item itself, without taking it out of the
    // grid or making a new one.
    EXPECT_EQ(grid->dequeueReusableCellWithIdentifier("c1"), grid->itemViews()[1]);
}

TEST_F(GridTest, PressOutcomesByDurationAndMovement) {
    struct Case {
        const char* what;
        double hold;
        CGFloat dx;
        bool selects, deleteMode;
    } cases[] = {
        {"short tap", 1.0, 0, true, false},
        {"moved 9 points", 1.0, 9, true, false},
        {"moved 11 points", 1.0, 11, false, false},
        {"held past 1.5 s", 1.7, 0, false, true},
        {"moved 11 then held", 1.7, 11, false, false},
    };
    for (auto& c : cases) {
        makeGrid(5);
        // The counter runs on over the rounds, so it is set back for each case.
        editCityPosts = 0;
        CGPoint p = grid->getCenterPointWithIndex(4);
        touch(UITouchPhaseBegan, p);
        if (c.dx != 0) touch(UITouchPhaseMoved, {p.x + c.dx, p.y});
        advance(c.hold);
        touch(UITouchPhaseEnded, {p.x + c.dx, p.y});
        EXPECT_EQ(data->selected, c.selects ? std::vector<long>{4} : std::vector<long>{}) << c.what;
        EXPECT_EQ(grid->deleteActiving(), c.deleteMode) << c.what;
        EXPECT_EQ(editCityPosts, c.deleteMode ? 1 : 0) << c.what;
        // Whatever the outcome, the end of a touch must stop the timer, take the highlight away
        // and turn interaction on again, or the next touch would be lost.
        EXPECT_FALSE(grid->isPressTimerRunning()) << c.what;
        EXPECT_TRUE(grid->isUserInteractionEnabled()) << c.what;
        EXPECT_EQ(grid->alphaLayer()->superlayer(), nullptr) << c.what;
        // The old grid has to leave the window before the next round builds its own in the same
        // place.
        grid->removeFromSuperview();
    }
}

TEST_F(GridTest, LongPressTurnsDeleteModeOnAtTheEighthTick) {
    makeGrid(4);
    std::vector<bool> heard;
    auto observer = make<NSObject>();
    grid->deleteActivingObservable().addObserver(observer, [&](const auto& ch) { heard.push_back(ch.newValue); });
    auto held = grid->itemViews()[1];
    touch(UITouchPhaseBegan, grid->getCenterPointWithIndex(1));
    EXPECT_EQ(grid->alphaLayer()->superlayer(), held->layer()); // the press highlight
    // At 1.41 seconds the mode is still off, and at 1.61 it is on. That fits a tick of 0.2
    // seconds, with the seventh at 1.4 and the eighth at 1.6.
    advance(1.41);
    EXPECT_FALSE(grid->deleteActiving());
    advance(0.2);
    EXPECT_TRUE(grid->deleteActiving());
    EXPECT_EQ(heard, std::vector<bool>{true});
    EXPECT_EQ(editCityPosts, 1);
    // Every item carries a badge; the held one stays still, the others wobble.
    EXPECT_EQ(grid->deleteBtns().size(), 4u);
    for (auto& item : grid->itemViews()) EXPECT_EQ(UIGridView::isWobbling(item.get()), item != held);
    advance(1.0);
    // Another second of holding posts nothing more, so one press gives one post.
    EXPECT_EQ(editCityPosts, 1);
    touch(UITouchPhaseEnded, grid->getCenterPointWithIndex(1));
    EXPECT_TRUE(data->selected.empty());
    // The held item starts to wobble only when the finger is lifted.
    EXPECT_TRUE(UIGridView::isWobbling(held.get()));
    EXPECT_TRUE(grid->deleteActiving()); // the grid never leaves delete mode by itself
    // In delete mode a tap only drags: it selects nothing.
    press(grid->getCenterPointWithIndex(2), 0.1);
    EXPECT_TRUE(data->selected.empty());
}

TEST_F(GridTest, DragsThatWouldLeaveTheRangeMoveNothing) {
    // The grid is full at three by three. The 60 and 70 point drags are long enough to move an
    // item, so the edge alone stops them: index 2 must not wrap round to 3, and 7 + 3 = 10 does
    // not exist. The last case has a free neighbour but stays under the 56.25 points a sideways
    // step needs.
    struct Case {
        const char* what;
        long index;
        CGFloat dx, dy;
    } cases[] = {
        {"first item leftwards", 0, -60, 0},
        {"last of a row rightwards", 2, 60, 0},
        {"last item rightwards", 8, 60, 0},
        {"first row upwards", 1, 0, -70},
        {"last row downwards", 7, 0, 70},
        {"not far enough sideways", 4, 56, 0},
    };
    for (auto& c : cases) {
        makeGrid(9);
        enterDeleteMode(0);
        auto before = itemNames();
        dragItem(c.index, c.dx, c.dy);
        EXPECT_TRUE(data->moves.empty()) << c.what;
        EXPECT_EQ(itemNames(), before) << c.what;
        // A refused drag puts the item back at its own centre.
        EXPECT_DOUBLE_EQ(grid->itemViews()[std::size_t(c.index)]->center().x, grid->getCenterPointWithIndex(c.index).x)
            << c.what;
        grid->removeFromSuperview();
    }
}

TEST_F(GridTest, DragMovesAnItemAndShiftsTheOnesBetween) {
    makeGrid(9);
    enterDeleteMode(0);
    dragItem(5, 0, -70);
    // One row up is three places, so 5 goes to 2. It is an insertion and not a swap: c2, c3 and c4
    // each move on by one.
    ASSERT_EQ(data->moves, (std::vector<std::pair<long, long>>{{5, 2}}));
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"c0", "c1", "c5", "c2", "c3", "c4", "c6", "c7", "c8"}));
    for (std::size_t i = 0; i < 9; ++i) {
        // Tags must be renumbered after a move, because they tell which index an item stands for.
        EXPECT_EQ(grid->itemViews()[i]->tag(), int(i));
        EXPECT_DOUBLE_EQ(grid->itemViews()[i]->center().x, grid->getCenterPointWithIndex(long(i)).x);
        EXPECT_DOUBLE_EQ(grid->itemViews()[i]->center().y, grid->getCenterPointWithIndex(long(i)).y);
    }
    // Sideways by one step to the right, past 56.25 points.
    dragItem(0, 57, 0);
    EXPECT_EQ(data->moves.back(), (std::pair<long, long>{0, 1}));
    EXPECT_EQ(itemNames()[0], "c1");
}

TEST_F(GridTest, BadgeTapRemovesTheItemAndReloads) {
    makeGrid(5);
    enterDeleteMode(0);
    int before = data->itemRequests;
    // The visible part of item 3's badge lies just inside the item's top-left corner.
    CGPoint corner = grid->itemViews()[3]->frame().origin;
    press({corner.x + 10, corner.y + 10}, 0.05);
    EXPECT_EQ(data->deleted, std::vector<long>{3});
    EXPECT_EQ(itemNames(), (std::vector<std::string>{"c0", "c1", "c2", "c4"}));
    // c4 has moved up into the gap and carries the index 3 now.
    EXPECT_EQ(grid->itemViews()[3]->tag(), 3);
    // The reload asks for the four items that are left, once each.
    EXPECT_EQ(data->itemRequests - before, 4);
    EXPECT_EQ(grid->dequeueReusableCellWithIdentifier("c3"), nullptr);
    // A new item built while delete mode lasts gets a badge and wobbles too.
    data->names.push_back("new");
    grid->reloadData();
    auto added = grid->dequeueReusableCellWithIdentifier("new");
    ASSERT_TRUE(added);
    EXPECT_TRUE(UIGridView::isWobbling(added.get()));
    // The single subview is the delete badge.
    EXPECT_EQ(added->subviews().size(), 1u);
}

TEST_F(GridTest, CancelDeleteAnimationEndsDeleteModeWhateverTheMode) {
    makeGrid(3);
    std::vector<bool> heard;
    auto observer = make<NSObject>();
    grid->deleteActivingObservable().addObserver(observer, [&](const auto& ch) { heard.push_back(ch.newValue); });
    grid->cancelDeleteAnimation();
    // Observers hear each assignment and not just changes: the mode was off already, and still a
    // false arrives.
    EXPECT_EQ(heard, std::vector<bool>{false});
    grid->setDeleteActiving(true);
    // Setting the flag does not replace this call, which puts the badges on. It posts no value of
    // its own, as the list below has just one true.
    grid->showDeleteAnimation();
    EXPECT_EQ(grid->deleteBtns().size(), 3u);
    grid->cancelDeleteAnimation();
    EXPECT_EQ(heard, (std::vector<bool>{false, true, false}));
    EXPECT_TRUE(grid->deleteBtns().empty());
    for (auto& item : grid->itemViews()) {
        EXPECT_TRUE(item->subviews().empty());
        EXPECT_FALSE(UIGridView::isWobbling(item.get()));
    }
}

TEST_F(GridTest, CancelledTouchSelectsNothingAndLeavesTheGridResponsive) {
    makeGrid(3);
    touch(UITouchPhaseBegan, grid->getCenterPointWithIndex(1));
    // The grid turns its own interaction off during a press, so a cancelled touch has to turn it
    // on again as a finished one does.
    EXPECT_FALSE(grid->isUserInteractionEnabled());
    advance(0.5);
    touch(UITouchPhaseCancelled, grid->getCenterPointWithIndex(1));
    EXPECT_TRUE(grid->isUserInteractionEnabled());
    EXPECT_FALSE(grid->isPressTimerRunning());
    // Long enough for a long press, so a timer left running would show itself by turning delete
    // mode on.
    advance(2);
    EXPECT_FALSE(grid->deleteActiving());
    EXPECT_TRUE(data->selected.empty());
    press(grid->getCenterPointWithIndex(2), 0.1);
    EXPECT_EQ(data->selected, std::vector<long>{2});
}

TEST_F(GridTest, TouchOnEmptySpaceSelectsNothing) {
    makeGrid(2);
    // The same point as the centre for index 8 in the layout test, here with two items in the
    // grid.
    press({263.75, 298}, 0.1); // where a ninth item would be
    EXPECT_TRUE(data->selected.empty());
    EXPECT_TRUE(grid->isUserInteractionEnabled());
}
