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
    auto app = UIApplication::sharedApplication();
    auto delegate = app ? app->delegate() : nullptr;
    auto window = delegate ? delegate->window() : nullptr;
    auto root = window ? window->rootViewController() : nullptr;
    return root ? root->view() : nullptr;
}

namespace {

Weak<ApplicationBackground> gApplicationBackground;

// A laid picture: tells the application background when it comes into or leaves a view.
class LaidBackground : public UIImageView {
public:
    explicit LaidBackground(const Ref<UIImage>& image) : UIImageView(image) {}
    void didMoveToSuperview() override {
        UIImageView::didMoveToSuperview();
        if (auto app = gApplicationBackground.lock()) app->coverChanged();
    }
};

} // namespace

Ref<UIImageView> layBackground(const std::string& imageName) { return layBackground(imageName, view()); }

Ref<UIImageView> layBackground(const std::string& imageName, const Ref<UIView>& parent) {
    if (!parent) return nullptr;
    auto bg = make<LaidBackground>(UIImage::imageNamed(imageName));
    bg->setFrame(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height));
    parent->insertSubview_atIndex(bg, 1);
    return bg;
}

void ApplicationBackground::showImageNamed(const std::string& name) {
    m_imageName = name;
    setImage(m_covered || name.empty() ? nullptr : UIImage::imageNamed(name));
}

void ApplicationBackground::coverChanged() {
    bool covered = false;
    if (UIView* parent = superview().get()) {
        bool above = false;
        for (const Ref<UIView>& v : parent->subviews()) {
            if (v.get() == this) above = true;
            else if (above && dynamic_cast<LaidBackground*>(v.get()) && !v->isHidden() && v->alpha() >= 1.0) covered = true;
        }
    }
    if (covered == m_covered) return;
    m_covered = covered;
    showImageNamed(m_imageName);
}

ApplicationLayers layApplicationBackground(const Ref<UIView>& host) {
    const double height = UIScreen::mainScreen()->bounds().size.height;
    ApplicationLayers layers;
    layers.background = make<ApplicationBackground>(CGRectMake(0, 0, 320, height));
    host->addSubview(layers.background);
    layers.dim = make<UIView>(CGRectMake(0, 0, 320, height));
    layers.dim->setBackgroundColor(UIColor::blackColor());
    layers.dim->setAlpha(0.3);
    layers.dim->setUserInteractionEnabled(false);
    host->addSubview(layers.dim);
    host->sendSubviewToBack(layers.dim);
    host->sendSubviewToBack(layers.background);
    gApplicationBackground = layers.background;
    layers.background->coverChanged();
    return layers;
}

void removeBackground(Weak<UIImageView>& background) {
    if (auto bg = background.lock()) bg->removeFromSuperview();
    background.reset();
}

void relayBackground(Weak<UIImageView>& background, const std::string& imageName) {
    removeBackground(background);
    background = layBackground(imageName);
}

void relayBackground(Weak<UIImageView>& background, const std::string& imageName, const Ref<UIView>& parent) {
    removeBackground(background);
    background = layBackground(imageName, parent);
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
