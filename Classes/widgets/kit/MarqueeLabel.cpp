/*
 * Runs a ticker as a chain of linear animations, one per string. start posts the first index and
 * launches a run; its completion advances the index, posts again and schedules the next run on the
 * main loop. pause and resume act on the label layer's clock and leave the animation in place,
 * while stop removes it and puts the label back. Callbacks hold m_alive weakly, so they do nothing
 * once the view is destroyed.
 */
#include "MarqueeLabel.h"

#include "NSNotificationCenter.h"
#include "UIStringDrawing.h"

MarqueeLabel::MarqueeLabel(CGRect frame) : UIView(frame) { setupView(); }

void MarqueeLabel::setupView() {
    m_font = UIFont::fontWithName_size("Helvetica", 16);
    setBackgroundColor(UIColor::clearColor());
    setClipsToBounds(true);
    m_label = make<UILabel>(CGRectMake(0, 0, bounds().size.width, bounds().size.height));
    m_label->setBackgroundColor(UIColor::clearColor());
    m_label->setNumberOfLines(1);
    m_label->setFont(m_font);
    m_label->setTextColor(UIColor::whiteColor());
    addSubview(m_label);
}

void MarqueeLabel::postTipChange() {
    auto self = isOwned() ? selfRef() : nullptr;
    NSNotificationCenter::defaultCenter()->postNotificationName("tipChange", self,
                                                                Json{{"index", std::to_string(m_currentIndex)}});
}

void MarqueeLabel::start() {
    if (m_running) return;
    // Nothing to show, or no way to move it.
    if (m_strings.empty() || !(m_speed > 0)) return;
    m_currentIndex = 0;
    m_running = true;
    postTipChange();
    animateCurrentMarqueeString();
}

void MarqueeLabel::animateCurrentMarqueeString() {
    if (m_currentIndex < 0 || size_t(m_currentIndex) >= m_strings.size()) return;
    std::string t = m_strings[size_t(m_currentIndex)];
    for (size_t p = 0; (p = t.find('\n', p)) != std::string::npos;) t[p] = ' ';
    double W = bounds().size.width, H = bounds().size.height;
    CGSize s = sizeWithFont_constrainedToSize_lineBreakMode(t, m_font.get(), CGSizeMake(9999, H), NSLineBreakByWordWrapping);
    // The text starts and ends just out of sight. With a view 300 wide, text 150 wide and speed
    // 30, it goes from x = 300 to -150, which is 450 points in 15 s; direction 1 swaps the ends.
    double startX = m_direction == 1 ? -s.width : W, endX = m_direction == 1 ? W : -s.width;
    m_startFrame = CGRectMake(startX, m_label->frame().origin.y, s.width, s.height);
    m_label->setFrame(m_startFrame);
    m_label->setText(t);
    CGRect end = m_startFrame;
    end.origin.x = endX;
    std::weak_ptr<MarqueeLabel*> alive = m_alive;
    auto label = m_label;
    UIView::animateWithDuration_delay_options_animations_completion(
        (s.width + W) / m_speed, 0, UIViewAnimationOptionCurveLinear | UIViewAnimationOptionAllowUserInteraction,
        [label, end] { label->setFrame(end); },
        [alive](bool finished) {
            if (!finished) return;
            if (auto self = alive.lock()) (*self)->marqueeMoveAnimationDidStop_finished(finished);
        });
}

// With three strings the index goes 0, 1, 2, and 3 wraps to 0; without looping the cycle ends
// there and no further "tipChange" is posted.
void MarqueeLabel::marqueeMoveAnimationDidStop_finished(bool) {
    m_currentIndex += 1;
    // A list shrunk meanwhile wraps as soon as the index has reached its end; an emptied one
    // ends the cycle.
    if (size_t(m_currentIndex) >= m_strings.size()) {
        m_currentIndex = 0;
        if (!m_loops || m_strings.empty()) m_running = false;
    }
    if (!m_running) return;
    postTipChange();
    std::weak_ptr<MarqueeLabel*> alive = m_alive;
    RunLoop::main().schedule(0, [alive] {
        if (auto self = alive.lock()) (*self)->animateCurrentMarqueeString();
    });
}

// The moving label's layer carries the run, so its time is what stops and restarts (a
// layer's time here is its own, not inherited from the view's).
void MarqueeLabel::pause() {
    if (!m_running) return;
    auto& l = m_label->layer();
    // The layer's local time has to be read before the speed becomes 0. As the offset of a stopped
    // layer, it then freezes the label where it is.
    double paused = l->convertTime_fromLayer(CACurrentMediaTime(), nullptr);
    l->setSpeed(0);
    l->setTimeOffset(paused);
    m_running = false;
}

void MarqueeLabel::resume() {
    if (m_running) return;
    auto& l = m_label->layer();
    double paused = l->timeOffset();
    l->setSpeed(1);
    l->setTimeOffset(0);
    l->setBeginTime(0);
    // Offset and begin time are cleared first so that this reads the unshifted clock. Paused at
    // 100 and resumed at 104, it gives 4; as the begin time, that makes local time 100 again, so
    // the text goes on from where it stood.
    double sincePause = l->convertTime_fromLayer(CACurrentMediaTime(), nullptr) - paused;
    l->setBeginTime(sincePause);
    m_running = true;
}

void MarqueeLabel::stop() {
    if (!m_running) return;
    layer()->removeAllAnimations();
    m_running = false;
    returnLabelToOriginImmediately();
}

void MarqueeLabel::returnLabelToOriginImmediately() {
    // The label's own run is interrupted, so it does not finish and no next string follows.
    m_label->layer()->removeAllAnimations();
    // The run's closure has set the frame to the end position, so it is put back to the start
    // here, with duration 0 and thus no visible slide.
    if (!(m_label->frame() == m_startFrame)) {
        auto label = m_label;
        CGRect f = m_startFrame;
        UIView::animateWithDuration_delay_options_animations_completion(
            0, 0, UIViewAnimationOptionBeginFromCurrentState | UIViewAnimationOptionAllowUserInteraction,
            [label, f] { label->setFrame(f); }, nullptr);
    }
}
