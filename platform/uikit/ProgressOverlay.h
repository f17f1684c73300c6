#pragma once
// The progress overlay: a dim box with a spinner over a view while its work runs. Shows are
// counted per view: nested shows need as many hides, and a hide with none shown is harmless.
#include "UIActivityIndicatorView.h"
#include "UILabel.h"

class ProgressOverlay : public UIView {
public:
    explicit ProgressOverlay(CGRect frame);
    // Shows (or counts one more show of) the overlay on the view.
    static Ref<ProgressOverlay> showHUDAddedTo_animated(const Ref<UIView>& view, bool animated);
    // Counts one hide; the overlay goes at the last. False when none was shown.
    static bool hideHUDForView_animated(const Ref<UIView>& view, bool animated);
    static Ref<ProgressOverlay> HUDForView(const Ref<UIView>& view);

    int showCount() const { return m_count; }
    const std::string& labelText() const { return m_label->text(); }
    void setLabelText(const std::string& t) { m_label->setText(t); setNeedsLayout(); }
    void layoutSubviews() override;
    void drawRect(CGRect rect) override;
    std::string visibleText() const override { return m_label->text(); }

private:
    int m_count = 0;
    Ref<UIActivityIndicatorView> m_spinner;
    Ref<UILabel> m_label;
};

// The message overlay: a caption in a dark box at the middle of its view, hidden after a
// delay; a tap on it is reported to its delegate.
class MessageOverlay;
class MessageOverlayDelegate {
public:
    virtual ~MessageOverlayDelegate() = default;
    virtual void userDidTapHud(MessageOverlay*) {}
};

class MessageOverlay : public NSObject {
public:
    explicit MessageOverlay(const Ref<MessageOverlayDelegate>& delegate = nullptr);
    // The overlay's view (add it where it should show, on top of everything).
    const Ref<UIView>& view() const { return m_view; }
    Ref<MessageOverlayDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<MessageOverlayDelegate>& d) { m_delegate = d; }

    void setCaption(const std::string& text);
    const std::string& caption() const { return m_caption->text(); }
    void setActivity(bool spinning);
    void show();
    void hide();
    // Hides after the delay (a later show or hideAfter replaces it).
    void hideAfter(double seconds);
    bool isShown() const { return !m_box->isHidden(); }
    void tapped();

private:
    Weak<MessageOverlayDelegate> m_delegate;
    Ref<UIView> m_view, m_box;
    Ref<UILabel> m_caption;
    Ref<UIActivityIndicatorView> m_spinner;
    RunLoop::TimerId m_hideTimer = 0;
};
