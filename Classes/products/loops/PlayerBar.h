#pragma once
// The strip under an image loop: a play/pause button, a slider over the frames and the frame
// number "i/n". While playing it steps the frame index every 1.2 s, wrapping after the last,
// and tells its delegate; the slider steps it by hand. The owner attaches the play button's
// action and keeps isPlaying.
#include "NSTimer.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UISlider.h"
#include "UIView.h"

class PlayerBar;

class PlayerBarDelegate {
public:
    virtual ~PlayerBarDelegate() = default;
    // The index changed (a step or the slider); the delegate shows that frame.
    virtual void timerAction(PlayerBar* bar) {}
};

class PlayerBar : public UIView {
public:
    static constexpr double kStep = 1.2;

    explicit PlayerBar(CGRect frame);
    ~PlayerBar() override;

    // index −1, count n, "n/n", slider 1..n at n.
    void setCount(int n);
    // Enables the slider, shows the pause symbol and (re)starts the step timer.
    void play();
    // Shows the play symbol and stops the step timer.
    void pause();
    // One step: the next index (0 after the last), slider and label follow, the delegate hears.
    void timerAction();
    void sliderAction();

    Ref<PlayerBarDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<PlayerBarDelegate>& d) { m_delegate = d; }
    int index() const { return m_index; }
    void setIndex(int i) { m_index = i; }
    bool isPlaying() const { return m_isPlaying; }
    void setIsPlaying(bool p) { m_isPlaying = p; }
    int count() const { return m_count; }
    bool isTimerRunning() const { return bool(m_timer); }
    const Ref<UIImageView>& backgroudImageView() const { return m_backgroudImageView; }
    const Ref<UIImageView>& playImageView() const { return m_playimageview; }
    const Ref<UIButton>& playButton() const { return m_playButton; }
    const Ref<UISlider>& slider() const { return m_slider; }
    const Ref<UILabel>& tipsLabel() const { return m_tipsLabel; }

    void didMoveToSuperview() override;
    void layoutSubviews() override;
    std::string description() const override { return "<PlayerBar>"; }

private:
    void attachParts();
    void showIndex();

    Weak<PlayerBarDelegate> m_delegate;
    Ref<UIImageView> m_backgroudImageView;
    Ref<UIImageView> m_playimageview;
    Ref<UIButton> m_playButton;
    Ref<UISlider> m_slider;
    Ref<UILabel> m_tipsLabel;
    int m_count = 1;
    int m_index = -1;
    bool m_isPlaying = false;
    Ref<NSTimer> m_timer;
};
