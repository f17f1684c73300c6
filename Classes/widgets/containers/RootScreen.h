#pragma once
// The application window's root screen, and the full-screen pictures laid in it behind the
// screens shown over it (settings, tools, air quality, family cities, travel...), which show
// their navigation bar clear over the picture.
#include "UIImageView.h"
#include "UINavigationBar.h"
#include "UINavigationController.h"

#include <string>

namespace RootScreen {
// The view of the application window's root screen; null while there is none.
Ref<UIView> view();
// The picture as an image view over the whole screen (320 × screen height) at position 1 of
// the view: the root screen's view, or the one given. Null when there is no such view.
Ref<UIImageView> layBackground(const std::string& imageName);
Ref<UIImageView> layBackground(const std::string& imageName, const Ref<UIView>& parent);
// Takes a laid picture out of its view and forgets it.
void removeBackground(Weak<UIImageView>& background);
// Lays the picture again where a screen shows it each time it appears: the one `background`
// holds taken out first, then the new one laid as above and held there.
void relayBackground(Weak<UIImageView>& background, const std::string& imageName);
void relayBackground(Weak<UIImageView>& background, const std::string& imageName, const Ref<UIView>& parent);

// The application-wide background picture behind every screen of the navigation view. A
// picture laid by layBackground covers it wholly (an opaque full-screen picture above it), so
// while one is there it lets its own picture go, and takes it back when the last one goes.
class ApplicationBackground : public UIImageView {
public:
    explicit ApplicationBackground(CGRect frame) : UIImageView(frame) {}
    // Shows the named picture (loaded when nothing covers it).
    void showImageNamed(const std::string& name);
    const std::string& imageName() const { return m_imageName; }
    bool isCovered() const { return m_covered; }
    // Looks again whether a laid picture lies above it in its view.
    void coverChanged();
    std::string description() const override { return "<ApplicationBackground>"; }

private:
    std::string m_imageName;
    bool m_covered = false;
};

// The application background and its dimming view (black, alpha 0.3), laid at the back of
// `host` (the navigation view), the background behind the dimming view.
struct ApplicationLayers {
    Ref<ApplicationBackground> background;
    Ref<UIView> dim;
};
ApplicationLayers layApplicationBackground(const Ref<UIView>& host);

// The bar titles over the pictures: white "Helvetica-Bold" 20 with a clear shadow.
UITextAttributes barTitleAttributes();
// Shows the bar (when there is one) clear, with those titles.
void showClearNavigationBar(UINavigationController* nav);
} // namespace RootScreen
