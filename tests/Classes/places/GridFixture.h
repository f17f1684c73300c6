#pragma once
// A key window on the manual clock holding an icon grid fed by a small list of names, and a
// finger to press, hold, move and release with.
#include "NSNotificationCenter.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UIGridView.h"
#include "UIScreen.h"
#include "UIWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Names as tiles; removes an old tile before building a new one, as the screens do.
class NameGrid : public NSObject, public UIGridViewDataSource, public UIGridViewDelegate {
public:
    std::vector<std::string> names;
    std::vector<long> selected, deleted;
    std::vector<std::pair<long, long>> moves;
    int itemRequests = 0;

    long gridItemCount(UIGridView*) override { return long(names.size()); }
    Ref<UIGridItem> gridItemWithIndex_withIndex(UIGridView* grid, long index) override {
        ++itemRequests;
        const std::string& name = names[std::size_t(index)];
        if (auto old = grid->dequeueReusableCellWithIdentifier(name)) old->removeFromSuperview();
        return make<UIGridItem>(name);
    }
    void viewSelectedWithIndex_withIndex(UIGridView*, long index) override { selected.push_back(index); }
    void viewDeletedWithIndex_withIndex(UIGridView*, long index) override {
        deleted.push_back(index);
        names.erase(names.begin() + index);
    }
    void viewExchangeWithIndex_withIndex1_withIndex2(UIGridView*, long from, long to) override {
        moves.push_back({from, to});
        auto n = names[std::size_t(from)];
        names.erase(names.begin() + from);
        names.insert(names.begin() + to, n);
    }
};

class GridTest : public ::testing::Test {
protected:
    void SetUp() override {
        RunLoop::main().reset();
        RunLoop::main().useManualClock(1000000);
        UIApplication::resetForTests();
        UIScreen::configure(480, 1);
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        window->makeKeyAndVisible();
        editCityPosts = 0;
        token = NSNotificationCenter::defaultCenter()->addObserverForName(
            "editCity", nullptr, [this](const NSNotification&) { ++editCityPosts; });
    }
    void TearDown() override {
        token.reset();
        grid.reset();
        window.reset();
        RunLoop::main().advance(5);
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
        RunLoop::main().useRealClock();
    }
    void makeGrid(int count) {
        data = make<NameGrid>();
        for (int i = 0; i < count; ++i) data->names.push_back("c" + std::to_string(i));
        grid = UIGridView::initWithFrame(CGRectMake(0, 0, 320, 460));
        grid->setDataSource(data);
        grid->setDelegate(data);
        window->addSubview(grid);
        grid->reloadData();
    }
    static void advance(double s) { RunLoop::main().advance(s); }
    static void touch(UITouchPhase phase, CGPoint p) { UIApplication::sharedApplication()->sendTouch(phase, p); }
    // Press at p, wait `hold` seconds, then release at p moved by (dx, dy).
    static void press(CGPoint p, double hold, CGFloat dx = 0, CGFloat dy = 0) {
        touch(UITouchPhaseBegan, p);
        advance(hold);
        CGPoint q{p.x + dx, p.y + dy};
        if (dx != 0 || dy != 0) touch(UITouchPhaseMoved, q);
        touch(UITouchPhaseEnded, q);
    }
    // A long press that turns delete mode on, released where it began.
    void enterDeleteMode(long index) { press(grid->getCenterPointWithIndex(index), 1.7); }
    // In delete mode: press item `index`, move it by (dx, dy) in one step, release.
    void dragItem(long index, CGFloat dx, CGFloat dy) {
        CGPoint p = grid->getCenterPointWithIndex(index);
        touch(UITouchPhaseBegan, p);
        touch(UITouchPhaseMoved, {p.x + dx, p.y + dy});
        touch(UITouchPhaseEnded, {p.x + dx, p.y + dy});
        advance(0.5);
    }
    std::vector<std::string> itemNames() const {
        std::vector<std::string> out;
        for (auto& item : grid->itemViews()) out.push_back(item->_identifier());
        return out;
    }

    Ref<UIWindow> window;
    Ref<NameGrid> data;
    Ref<UIGridView> grid;
    Ref<NSObject> token;
    int editCityPosts = 0;
};
