/*
 * Builds the bar and drives a frame index. The step timer and the slider both end in showIndex,
 * which writes the label and calls the delegate, so the screen is told in the same way whichever
 * moved the index. m_index counts from 0, while the slider and the label count from 1. play() and
 * pause() do not touch m_isPlaying, which is left to the owner.
 */
#include "PlayerBar.h"

#include "NSString.h"
#include "UIColor.h"
#include "UIImage.h"

namespace {

Ref<UIImage> stretched(const char* name) {
    auto image = UIImage::imageNamed(name);
    return image ? image->stretchableImageWithLeftCapWidth_topCapHeight(10, 0) : nullptr;
}

} // namespace

PlayerBar::PlayerBar(CGRect frame) : UIView(frame) {
    m_backgroudImageView = make<UIImageView>(CGRectMake(0, 0, frame.size.width, frame.size.height));
    m_backgroudImageView->setImage(UIImage::imageNamed("播放条背景.png"));
    m_playimageview = make<UIImageView>(CGRectMake(25, 5, 30, 30));
    m_playimageview->setImage(UIImage::imageNamed("播放按钮.png"));
    m_playButton = make<UIButton>(CGRectMake(5, 5, 60, 30));
    m_playButton->setShowsTouchWhenHighlighted(true);
    m_slider = make<UISlider>(CGRectMake(70, 10, 190, 20));
    m_slider->setMinimumValue(1);
    m_slider->setMaximumValue(float(m_count));
    m_slider->setValue(float(m_count));
    m_slider->setEnabled(false);
    m_slider->setThumbImage(UIImage::imageNamed("进度条滚球.png"));
    m_slider->setMinimumTrackImage(stretched("进度条选中.png"));
    m_slider->setMaximumTrackImage(stretched("进度条.png"));
    m_tipsLabel = make<UILabel>(CGRectMake(264, 5, 45, 30));
    m_tipsLabel->setTextColor(UIColor::whiteColor());
    m_tipsLabel->setBackgroundColor(UIColor::clearColor());
    m_tipsLabel->setTextAlignment(NSTextAlignmentCenter);
    m_tipsLabel->setText(stringWithFormat("%d/%d", m_count, m_count));
}

PlayerBar::~PlayerBar() {
    if (m_timer) m_timer->invalidate();
}

// Subviews and the slider's target need the bar owned: this runs on first use.
void PlayerBar::attachParts() {
    // The background's superview serves as the mark that this has run: a later call returns here,
    // so the slider's action is not registered twice.
    if (!isOwned() || m_backgroudImageView->superview().get() == this) return;
    addSubview(m_backgroudImageView);
    addSubview(m_playimageview);
    addSubview(m_playButton);
    addSubview(m_slider);
    addSubview(m_tipsLabel);
    m_slider->addTarget_action_forControlEvents(selfRef<PlayerBar>(), &PlayerBar::sliderAction, UIControlEventValueChanged);
}

void PlayerBar::didMoveToSuperview() { attachParts(); }

void PlayerBar::layoutSubviews() { attachParts(); }

void PlayerBar::setCount(int n) {
    // With −1 the next step gives index 0, so playing starts at the first frame although the
    // slider stands at n.
    m_index = -1;
    m_count = n;
    m_tipsLabel->setText(stringWithFormat("%d/%d", n, n));
    m_slider->setMinimumValue(1);
    m_slider->setMaximumValue(float(n));
    m_slider->setValue(float(n));
}

void PlayerBar::showIndex() {
    m_tipsLabel->setText(stringWithFormat("%d/%d", m_index + 1, m_count));
    if (auto d = delegate()) d->timerAction(this);
}

void PlayerBar::timerAction() {
    m_index += 1;
    // With m_count 5, index 4 steps to 5 and wraps to 0; the slider goes to 1 and the label to
    // "1/5".
    if (m_index >= m_count) m_index = 0;
    m_slider->setValue(float(m_index + 1));
    showIndex();
}

void PlayerBar::sliderAction() {
    // The cast cuts the fraction off: a slider value of 3.7 gives index 2, shown as "3/n".
    m_index = int(m_slider->value()) - 1;
    showIndex();
}

void PlayerBar::play() {
    m_slider->setEnabled(true);
    // Without this a second play() would leave the earlier timer running beside the new one.
    if (m_timer) m_timer->invalidate();
    m_playimageview->setImage(UIImage::imageNamed("暂停按钮.png"));
    m_timer = NSTimer::scheduledTimerWithTimeInterval_target(
        kStep, selfRef<PlayerBar>(), [](PlayerBar* bar, NSTimer*) { bar->timerAction(); }, true);
}

void PlayerBar::pause() {
    m_playimageview->setImage(UIImage::imageNamed("播放按钮.png"));
    if (m_timer) m_timer->invalidate();
    // Dropping the reference is what makes isTimerRunning() false.
    m_timer.reset();
}
