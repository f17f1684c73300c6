#pragma once
// The base of every product screen: layout metrics (status bar, title bar, bottom menu and
// content heights), the title view, the left and right bar buttons, a background picture and
// the back actions. Every navigation bar a product screen appears under paints "head_bg.png".
#include "UIBarButtonItem.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "UIViewController.h"

#include <functional>
#include <string>

class BaseVC : public UIViewController {
public:
    // What a bar button's touch-up-inside runs: the target is held weakly.
    using BarAction = TargetAction<UIControl*>;
    template <class T, class F> static BarAction barAction(const Ref<T>& target, F action) {
        return BarAction(target, [action](T* t, UIControl* sender) { invokeTargetAction<UIControl>(action, t, sender); });
    }

    BaseVC();
    explicit BaseVC(const std::string& nibName);
    ~BaseVC() override;

    void viewDidLoad() override;

    // Pops this screen, animated.
    virtual void backAction();
    void backAction(bool animated);
    void backToRootVC();

    void setTitleHidden(bool hidden);
    // Both replace the bar item with an empty one (a zero-sized button) whatever the flag.
    void setLBtnHidden(bool hidden);
    void setRBtnHidden(bool hidden);
    // A white, centred 250 × 44 title view in the given font, shrunk to fit.
    void setTitle_withTitleFont(const std::string& text, const Ref<UIFont>& font);

    // The left bar button: 40 × 40 at (0, 2), title, normal and highlighted background images
    // by name ("" for none), "Helvetica" 15. Returns the button.
    virtual Ref<UIButton> setLBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                               const std::string& imageSel, BarAction action);
    template <class T, class F>
    Ref<UIButton> setLBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                       const std::string& imageSel, const Ref<T>& target, F action) {
        return setLBtn_image_imageSel_target_action(title, image, imageSel, barAction(target, action));
    }
    // The same button as the right bar item.
    Ref<UIButton> setRBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                       const std::string& imageSel, BarAction action);
    template <class T, class F>
    Ref<UIButton> setRBtn_image_imageSel_target_action(const std::string& title, const std::string& image,
                                                       const std::string& imageSel, const Ref<T>& target, F action) {
        return setRBtn_image_imageSel_target_action(title, image, imageSel, barAction(target, action));
    }

    // A picture behind the content: one image view, made on first use with the view's frame.
    void setBackgroud(const std::string& imageName);
    const Ref<UIImageView>& backgroud() const { return _backgroud; }

    // Metrics in whole points.
    int widthOfContent() const;
    int heightOfStatusBar() const;
    int heightOfTitle() const;
    int heightOfMenu() const { return _h_menu; }
    int heightOfContent() const;
    int heightOfContentWithOutMenu() const;
    static int getMainScreenHeght();
    static int getMainScreenWidth();
    int h_menu() const { return _h_menu; }
    void setH_menu(int h) { _h_menu = h; }

    std::string description() const override { return "<BaseVC>"; }

protected:
    // Makes a bar button as the left and right items use it.
    static Ref<UIButton> makeBarButton(CGRect frame, const std::string& title, const std::string& image,
                                       const std::string& imageSel, BarAction action);

    Ref<UIImageView> _backgroud;
    int _h_menu = 50;
};

// Paints the title-bar picture "head_bg.png" on a navigation bar.
void applyTitleBarImage(UINavigationBar* bar);
