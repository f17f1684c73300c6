#pragma once
// A short message with a small icon in a little black window over the right-hand part of
// the status bar; the message slides up into view and later slides up out of it.
#include "UIImageView.h"
#include "UILabel.h"
#include "UIWindow.h"

#include <optional>
#include <string>

class CHStatusBar : public UIWindow {
public:
    // Users pass (200, 0, 120, 20).
    explicit CHStatusBar(CGRect frame);
    CHStatusBar() : CHStatusBar(CGRectMake(200, 0, 120, 20)) {}
    ~CHStatusBar() override;

    // Slides the text and the named icon in from below over 1.0 s and shows the window at
    // once. A null text (std::nullopt) is ignored.
    void showWithStatusMessage_withImage(const std::optional<std::string>& text, const std::string& imageName);
    // Slides the message out through the top over 1.0 s; the window hides 1.5 s after the call.
    void hide();
    void hideSelf();

    const Ref<UILabel>& lblStatus() const { return m_lblStatus; }
    const Ref<UIImageView>& imageView() const { return m_imageView; }

    void layoutSubviews() override;
    std::string description() const override { return "<CHStatusBar>"; }

private:
    void attachParts();
    Ref<UILabel> m_lblStatus;
    Ref<UIImageView> m_imageView;
};
