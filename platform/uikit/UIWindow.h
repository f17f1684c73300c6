#pragma once
// Windows: views placed on the screen at their frames, drawn in level order; the key window
// gets typing. A window shows once made visible and disappears when released or hidden.
#include "UIView.h"

class UIViewController;

class UIWindow : public UIView {
public:
    UIWindow();
    explicit UIWindow(CGRect frame);
    ~UIWindow() override;

    UIWindowLevel windowLevel() const { return m_level; }
    void setWindowLevel(UIWindowLevel l) {
        m_level = l;
        UIScreenSetNeedsFullRedraw();
    }
    void makeKeyAndVisible();
    void makeKeyWindow();
    bool isKeyWindow() const;
    void setHidden(bool h) override;
    virtual void becomeKeyWindow() {}
    virtual void resignKeyWindow() {}

    // The root controller's view fills the window (less the status bar on system 6).
    Ref<UIViewController> rootViewController() const { return m_root; }
    void setRootViewController(const Ref<UIViewController>& vc);

    UIResponder* nextResponder() const override;
    std::string description() const override { return "<UIWindow>"; }

    // Order in which windows of one level were made visible (later ones are in front).
    unsigned long visibleOrder() const { return m_order; }
    void setVisibleOrderInternal(unsigned long o) { m_order = o; }

private:
    UIWindowLevel m_level = UIWindowLevelNormal;
    Ref<UIViewController> m_root;
    unsigned long m_order = 0;
};
