#pragma once
// A one-line ticker: its strings slide through the view one after the other at a steady
// speed (points per second), from the right edge to the left (direction 1: left to right).
// "tipChange" is posted with {"index"} each time a string starts.
#include "UILabel.h"

class MarqueeLabel : public UIView {
public:
    explicit MarqueeLabel(CGRect frame);
    MarqueeLabel() : MarqueeLabel(CGRectZero) {}

    // Starts the cycle at the first string; nothing while running, without strings or with a
    // speed not above 0.
    void start();
    void pause();
    void resume();
    // Ends the run at once, the text back where its run began.
    void stop();
    void setLabelTextColor(const Ref<UIColor>& c) { m_label->setTextColor(c); }

    const std::vector<std::string>& marqueeStrings() const { return m_strings; }
    void setMarqueeStrings(const std::vector<std::string>& s) { m_strings = s; }
    const Ref<UIFont>& marqueeFont() const { return m_font; }
    void setMarqueeFont(const Ref<UIFont>& f) { m_font = f; }
    float marqueeSpeed() const { return m_speed; }
    void setMarqueeSpeed(float s) { m_speed = s; }
    bool loops() const { return m_loops; }
    void setLoops(bool l) { m_loops = l; }
    int direction() const { return m_direction; }
    void setDirection(int d) { m_direction = d; }

    bool isRunning() const { return m_running; }
    long currentIndex() const { return m_currentIndex; }
    const Ref<UILabel>& label() const { return m_label; }
    CGRect startFrame() const { return m_startFrame; }
    std::string description() const override { return "<MarqueeLabel>"; }

private:
    void setupView();
    void animateCurrentMarqueeString();
    void marqueeMoveAnimationDidStop_finished(bool finished);
    void returnLabelToOriginImmediately();
    void postTipChange();

    Ref<UILabel> m_label;
    std::vector<std::string> m_strings;
    long m_currentIndex = 0;
    float m_speed = 30;
    bool m_loops = true;
    bool m_running = false;
    Ref<UIFont> m_font;
    CGRect m_startFrame;
    int m_direction = 0;
    std::shared_ptr<MarqueeLabel*> m_alive = std::make_shared<MarqueeLabel*>(this);
};
