#pragma once
// The grid's scrolling area: a scroll view with multiple touch off that handles each touch
// event itself and then passes the same event on to its next responder (the grid).
#include "UIScrollView.h"

class gridScrollView : public UIScrollView {
public:
    gridScrollView() : gridScrollView(CGRectZero) {}
    explicit gridScrollView(CGRect frame) : UIScrollView(frame) { setMultipleTouchEnabled(false); }

    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;

    std::string description() const override { return "<gridScrollView>"; }
};
