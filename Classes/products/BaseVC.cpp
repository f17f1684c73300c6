/*
 * Gives screens a common title bar, back navigation, bar buttons, background picture and layout
 * heights. The navigation steps look up the navigation controller on each call and do nothing
 * without one. The left and right button setters share makeBarButton and differ in the side they
 * fill. The content heights start from the whole screen and subtract the status and title bars as
 * they stand at that moment, so they have to be asked for again after a bar is hidden or shown.
 */
#include "BaseVC.h"

#include "UIApplication.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"

void applyTitleBarImage(UINavigationBar* bar) {
    if (bar) bar->setBackgroundImage_forBarMetrics(UIImage::imageNamed("head_bg.png"), 0);
}

BaseVC::BaseVC() { _h_menu = 50; }

BaseVC::BaseVC(const std::string& nibName) : UIViewController(nibName) { _h_menu = 50; }

BaseVC::~BaseVC() = default;

void BaseVC::viewDidLoad() {
    UIViewController::viewDidLoad();
    // Loading sets the menu height to 50 again, so a derived class that wants another value has to
    // set it after calling this method.
    _h_menu = 50;
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) applyTitleBarImage(nav->navigationBar().get());
}

void BaseVC::backAction() { backAction(true); }

void BaseVC::backAction(bool animated) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(animated);
}

void BaseVC::backToRootVC() {
    if (auto* nav = navigationController()) nav->popToRootViewControllerAnimated(true);
}

// This hides the whole navigation bar, buttons included, and so makes heightOfTitle return 0.
void BaseVC::setTitleHidden(bool hidden) {
    if (auto* nav = navigationController()) nav->setNavigationBarHidden(hidden);
}

void BaseVC::setLBtnHidden(bool) {
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(make<UIButton>(CGRectZero)));
}

void BaseVC::setRBtnHidden(bool) {
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(make<UIButton>(CGRectZero)));
}

// The label takes the place of the plain title. Text wider than its 250 points is shrunk to fit.
void BaseVC::setTitle_withTitleFont(const std::string& text, const Ref<UIFont>& font) {
    auto label = make<UILabel>(CGRectMake(0, 0, 250, 44));
    label->setBackgroundColor(UIColor::clearColor());
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setAdjustsFontSizeToFitWidth(true);
    label->setFont(font);
    label->setTextColor(UIColor::whiteColor());
    label->setText(text);
    navigationItem()->setTitleView(label);
}

Ref<UIButton> BaseVC::makeBarButton(CGRect frame, const std::string& title, const std::string& image,
                                    const std::string& imageSel, BarAction action) {
    auto button = make<UIButton>(frame);
    button->setTitle_forState(title, UIControlStateNormal);
    // An empty image name means no picture for that state, so no image is looked up.
    if (!image.empty()) button->setBackgroundImage_forState(UIImage::imageNamed(image), UIControlStateNormal);
    if (!imageSel.empty()) button->setBackgroundImage_forState(UIImage::imageNamed(imageSel), UIControlStateHighlighted);
    button->setBackgroundColor(UIColor::clearColor());
    button->titleLabel()->setFont(UIFont::fontWithName_size("Helvetica", 15));
    button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    button->addAction_forControlEvents([action](UIControl* sender) { action(sender); }, UIControlEventTouchUpInside);
    return button;
}

// A further call replaces the left item. The button is returned so that the caller can adjust it.
Ref<UIButton> BaseVC::setLBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                           const std::string& imageSel, BarAction action) {
    auto button = makeBarButton(CGRectMake(0, 2, 40, 40), title, image, imageSel, std::move(action));
    navigationItem()->setLeftBarButtonItem(UIBarButtonItem::itemWithCustomView(button));
    return button;
}

Ref<UIButton> BaseVC::setRBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                           const std::string& imageSel, BarAction action) {
    auto button = makeBarButton(CGRectMake(0, 2, 40, 40), title, image, imageSel, std::move(action));
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(button));
    return button;
}

void BaseVC::setBackgroud(const std::string& imageName) {
    // The image view is made once, with the frame the view has at the first call, and sent behind
    // the subviews present then; later calls only swap the picture.
    if (!_backgroud) {
        _backgroud = make<UIImageView>(view()->frame());
        view()->addSubview(_backgroud);
        view()->sendSubviewToBack(_backgroud);
    }
    _backgroud->setImage(UIImage::imageNamed(imageName));
}

// The cast drops any fraction: 568.5 would give 568.
int BaseVC::getMainScreenHeght() { return static_cast<int>(UIScreen::mainScreen()->bounds().size.height); }

int BaseVC::getMainScreenWidth() { return static_cast<int>(UIScreen::mainScreen()->bounds().size.width); }

int BaseVC::widthOfContent() const { return getMainScreenWidth(); }

int BaseVC::heightOfStatusBar() const { return UIApplication::sharedApplication()->isStatusBarHidden() ? 0 : 20; }

int BaseVC::heightOfTitle() const {
    // Without a navigation controller the bar counts as shown.
    auto* nav = navigationController();
    return nav && nav->isNavigationBarHidden() ? 0 : 44;
}

int BaseVC::heightOfContent() const { return getMainScreenHeght() - heightOfStatusBar() - heightOfTitle() - heightOfMenu(); }

// A screen 480 high with both bars showing gives 480 - 20 - 44 = 416; with both hidden it gives
// 480.
int BaseVC::heightOfContentWithOutMenu() const { return getMainScreenHeght() - heightOfStatusBar() - heightOfTitle(); }
