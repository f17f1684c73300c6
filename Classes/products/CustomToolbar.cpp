/*
 * Lays out a row of title buttons and moves a slider picture to the chosen one. Buttons are
 * reached by index: cellFrame turns an index into a place, and the tag given in addButton leads a
 * tap back to its index. A tap goes through customButtonAction, which moves the slider and then
 * tells the delegate, while setSelectIndex makes its change silently.
 */
#include "CustomToolbar.h"

#include "UIColor.h"
#include "UIFont.h"

CustomToolbar::CustomToolbar(CGRect frame) : UIView(frame) {
    _bgImageView = make<UIImageView>(frame);
    _sliderImageView = make<UIImageView>(frame);
    _sliderImageView->setContentMode(UIViewContentModeScaleAspectFit);
}

// Subviews can be attached only once the bar is owned, so this runs on first use: the
// background first, the slider over it, the buttons above both.
void CustomToolbar::attachParts() {
    // The background's superview serves as the flag that the parts are attached, so repeated calls
    // from layout and addButton do nothing.
    if (!isOwned() || _bgImageView->superview().get() == this) return;
    insertSubview_atIndex(_bgImageView, 0);
    insertSubview_atIndex(_sliderImageView, 1);
}

void CustomToolbar::didMoveToSuperview() { attachParts(); }

void CustomToolbar::layoutSubviews() { attachParts(); }

int CustomToolbar::buttonWidth() const {
    if (_buttongList.empty()) return 0;
    const int room = static_cast<int>(frame().size.width) - _leftMargin - _rightMargin;
    // In a bar 320 wide with margins of 10, seven buttons share 300 points: each gets 42, and the
    // 6 left over stay empty at the right.
    return room / static_cast<int>(_buttongList.size());
}

CGRect CustomToolbar::cellFrame(int i) const {
    const int w = buttonWidth();
    return CGRectMake(_leftMargin + i * w, 0, w, frame().size.height);
}

void CustomToolbar::layoutButtons() {
    for (std::size_t i = 0; i < _buttongList.size(); ++i) _buttongList[i]->setFrame(cellFrame(static_cast<int>(i)));
}

void CustomToolbar::addButton(const std::string& title) {
    if (title.empty()) return;
    attachParts();
    auto button = make<UIButton>(CGRectZero);
    button->setTitle_forState(title, UIControlStateNormal);
    button->setBackgroundColor(UIColor::clearColor());
    button->setShowsTouchWhenHighlighted(false);
    button->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    button->titleLabel()->setFont(UIFont::systemFontOfSize(_fontSize));
    button->addTarget_action_forControlEvents(selfRef<CustomToolbar>(), &CustomToolbar::customButtonAction,
                                              UIControlEventTouchUpInside);
    // Taken before the push, the size is the new button's own index: the third button gets 1002.
    button->setTag(1000 + static_cast<int>(_buttongList.size()));
    _buttongList.push_back(button);
    addSubview(button);
    layoutButtons();
    // Only the look changes here: _currentIndex is left alone, so while it is still -1 a tap on
    // the first button counts as a new choice.
    _buttongList.front()->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    _sliderImageView->setFrame(cellFrame(0));
}

void CustomToolbar::setSelectIndex(int index) {
    const int n = static_cast<int>(_buttongList.size());
    if (index < 0 || index >= n) index = 0;
    _currentIndex = index;
    for (int i = 0; i < n; ++i) {
        auto& b = _buttongList[i];
        if (i == index) {
            b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
            _sliderImageView->setFrame(b->frame());
        } else {
            b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
            b->setFrame(cellFrame(i));
        }
    }
}

void CustomToolbar::removeAllObject() {
    for (auto& b : _buttongList) b->removeFromSuperview();
    _buttongList.clear();
}

void CustomToolbar::customButtonAction(UIButton* sender) {
    if (!sender) return;
    // Undoes the tag's offset: 1002 gives 2.
    const int index = sender->tag() % 1000;
    if (index == _currentIndex) return;
    _currentIndex = index;
    for (auto& b : _buttongList)
        if (b.get() != sender) b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    auto move = [this, sender] {
        _sliderImageView->setFrame(sender->frame());
        sender->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    };
    if (_animationSwitch) {
        Weak<CustomToolbar> weak = selfRef<CustomToolbar>();
        UIView::animateWithDuration_animations_completion(0.3, move, [weak](bool) {
            if (auto self = weak.lock()) self->animationStopAction();
        });
    } else {
        move();
    }
    // Called without waiting for the slider's animation; _currentIndex is already the new one,
    // should the delegate read it.
    if (auto d = delegate()) d->didSelectCustomToolbarItem_withSelectIndex(this, index);
}
