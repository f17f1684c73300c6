/*
 * Finds the view at the root of the application window, lays pictures in it and gives navigation
 * bars a matching clear look. The functions keep no state: whoever lays a picture holds the
 * reference to it and later passes that to removeBackground.
 */
#include "RootScreen.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"

namespace RootScreen {

Ref<UIView> view() {
    // Any link of this chain can be absent, so each is tested before the next is asked for, and a
    // gap gives null, which layBackground passes on.
    auto app = UIApplication::sharedApplication();
    auto delegate = app ? app->delegate() : nullptr;
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    return root ? root->view() : nullptr;
}

Ref<UIImageView> layBackground(const std::string& imageName) { return layBackground(imageName, view()); }

Ref<UIImageView> layBackground(const std::string& imageName, const Ref<UIView>& parent) {
    if (!parent) return nullptr;
    auto bg = make<UIImageView>(UIImage::imageNamed(imageName));
    // The width is fixed while the height follows the screen, so a 568-point screen gives 320 ×
    // 568.
    bg->setFrame(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height));
    // Index 1 lies just above the parent's first subview and below the rest. A second picture laid
    // without removing the first goes underneath it.
    parent->insertSubview_atIndex(bg, 1);
    return bg;
}

void removeBackground(Weak<UIImageView>& background) {
    // The picture may already be gone with its view. The reference is cleared in either case, so a
    // repeated call does nothing.
    if (auto bg = background.lock()) bg->removeFromSuperview();
    background.reset();
}

UITextAttributes barTitleAttributes() {
    UITextAttributes title;
    title.font = UIFont::fontWithName_size("Helvetica-Bold", 20);
    title.textColor = UIColor::whiteColor();
    title.shadowColor = UIColor::clearColor();
    title.shadowOffset = CGSizeMake(0, -1);
    return title;
}

void showClearNavigationBar(UINavigationController* nav) {
    if (!nav) return;
    nav->setNavigationBarHidden(false);
    nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    nav->navigationBar()->setTitleTextAttributes(barTitleAttributes());
}

} // namespace RootScreen
