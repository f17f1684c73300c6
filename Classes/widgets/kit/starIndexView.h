#pragma once
// A strip of rating stars: maxStarLev image views side by side (tags 100 + index), of which
// the first starLev show "star.png"; with canTouch set, a touch along the strip sets the
// rating.
#include "UIImageView.h"

class starIndexView : public UIView {
public:
    explicit starIndexView(CGRect frame);
    starIndexView() : starIndexView(CGRectZero) {}

    // Replaces the stars by n dark ones (none for n ≤ 0); the rating is kept. Returns 0.
    int setMaxStar(int n);
    // −1 (nothing changes) when s is the rating already or negative; else lights
    // min(s, maxStarLev) stars and returns 0.
    int setStar(int s);
    int getStar() const { return starLev; }
    bool canTouch() const { return m_canTouch; }
    void setCanTouch(bool c) { m_canTouch = c; }
    int maxStarLev() const { return m_maxStarLev; }
    CGRect my_frame() const { return m_myFrame; }

    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    std::string description() const override { return "<starIndexView>"; }

private:
    // The touch's star number, or nullopt when it does not count.
    void touchAt(const NSSet_UITouch& touches, bool moving);
    int starLev = 0;
    int m_maxStarLev = 0;
    CGRect m_myFrame;
    bool m_canTouch = false;
};
