#pragma once
// A strip of equally wide title buttons over a background picture, with a slider picture
// under the chosen one. With n buttons in a bar W × H, each is
// (W − leftMargin − rightMargin) / n wide (cut to whole points) and button i lies at
// (leftMargin + i × w, 0, w, H); button i carries the tag 1000 + i. A tap on another button
// than the chosen one moves the slider and tells the delegate.
#include "UIButton.h"
#include "UIImageView.h"
#include "UIView.h"

#include <string>
#include <vector>

class CustomToolbar;

class CustomToolbarDelegate {
public:
    virtual ~CustomToolbarDelegate() = default;
    virtual void didSelectCustomToolbarItem_withSelectIndex(CustomToolbar* bar, int index) {}
};

class CustomToolbar : public UIView {
public:
    explicit CustomToolbar(CGRect frame);

    // Adds a button (nothing for an empty title), lays all out again, whitens the first
    // button's title and puts the slider under it.
    void addButton(const std::string& title);
    // Chooses without telling the delegate; an index outside the buttons chooses 0.
    void setSelectIndex(int index);
    void removeAllObject();
    void customButtonAction(UIButton* sender);
    void animationStopAction() {}
    void didMoveToSuperview() override;
    void layoutSubviews() override;

    Ref<CustomToolbarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<CustomToolbarDelegate>& d) { m_delegate = d; }
    const Ref<UIImageView>& bgImageView() const { return _bgImageView; }
    const Ref<UIImageView>& sliderImageView() const { return _sliderImageView; }
    const std::vector<Ref<UIButton>>& buttons() const { return _buttongList; }
    int leftMargin() const { return _leftMargin; }
    void setLeftMargin(int m) { _leftMargin = m; }
    int rightMargin() const { return _rightMargin; }
    void setRightMargin(int m) { _rightMargin = m; }
    int currentIndex() const { return _currentIndex; }
    void setCurrentIndex(int i) { _currentIndex = i; }
    bool animationSwitch() const { return _animationSwitch; }
    void setAnimationSwitch(bool on) { _animationSwitch = on; }
    int fontSize() const { return _fontSize; }
    void setFontSize(int size) { _fontSize = size; }

    std::string description() const override { return "<CustomToolbar>"; }

private:
    void attachParts();
    int buttonWidth() const;
    CGRect cellFrame(int i) const;
    void layoutButtons();

    Weak<CustomToolbarDelegate> m_delegate;
    std::vector<Ref<UIButton>> _buttongList;
    Ref<UIImageView> _bgImageView;
    Ref<UIImageView> _sliderImageView;
    int _leftMargin = 10;
    int _rightMargin = 10;
    int _currentIndex = -1;
    bool _animationSwitch = true;
    int _fontSize = 16;
};
