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

// The bar titles over the pictures: white "Helvetica-Bold" 20 with a clear shadow.
UITextAttributes barTitleAttributes();
// Shows the bar (when there is one) clear, with those titles.
void showClearNavigationBar(UINavigationController* nav);
} // namespace RootScreen
