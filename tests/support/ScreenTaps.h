#pragma once
// A person's taps on the screen: the finger down, 0.05 s on the run loop's clock, lifted, and
// the loop run until idle.
#include "NSIndexPath.h"
#include "RunLoop.h"
#include "UIApplication.h"
#include "UITableView.h"

inline void tapScreenAt(CGPoint p) {
    auto application = UIApplication::sharedApplication();
    application->sendTouch(UITouchPhaseBegan, p);
    RunLoop::main().advance(0.05);
    application->sendTouch(UITouchPhaseEnded, p);
    RunLoop::main().runUntilIdle();
}

inline void tapViewCentre(const Ref<UIView>& v) {
    const CGRect b = v->bounds();
    tapScreenAt(v->convertPointToScreen(CGPointMake(b.size.width / 2, b.size.height / 2)));
}

// Scrolls the row into view, as a person does before tapping it, and taps it 60 points in
// from its left edge.
inline void tapTableRow(const Ref<UITableView>& table, long section, long row) {
    const NSIndexPath path = NSIndexPath::indexPathForRow_inSection(row, section);
    table->layoutIfNeeded();
    table->scrollToRowAtIndexPath_atScrollPosition_animated(path, UITableViewScrollPositionNone, false);
    table->layoutIfNeeded();
    const CGRect r = table->rectForRowAtIndexPath(path);
    tapScreenAt(table->convertPointToScreen(CGPointMake(r.origin.x + 60, r.origin.y + r.size.height / 2)));
}
