#pragma once
// A stack of screens under a navigation bar: push, pop, pop to a screen or to the root; the
// delegate hears will-show and did-show after every change.
#include "UINavigationBar.h"
#include "UIViewController.h"

class UINavigationController;

class UINavigationControllerDelegate {
public:
    virtual ~UINavigationControllerDelegate() = default;
    virtual void navigationController_willShowViewController_animated(UINavigationController*, UIViewController*, bool) {}
    virtual void navigationController_didShowViewController_animated(UINavigationController*, UIViewController*, bool) {}
};

class UINavigationController : public UIViewController, public UINavigationBarDelegate {
public:
    UINavigationController();
    // initWithRootViewController:
    explicit UINavigationController(const Ref<UIViewController>& root);
    static Ref<UINavigationController> withRootViewController(const Ref<UIViewController>& root);

    const std::vector<Ref<UIViewController>>& viewControllers() const { return m_stack; }
    void setViewControllers_animated(const std::vector<Ref<UIViewController>>& vcs, bool animated);
    Ref<UIViewController> topViewController() const { return m_stack.empty() ? nullptr : m_stack.back(); }
    Ref<UIViewController> visibleViewController() const;

    void pushViewController_animated(const Ref<UIViewController>& vc, bool animated);
    // The popped screen (null at the root).
    Ref<UIViewController> popViewControllerAnimated(bool animated);
    std::vector<Ref<UIViewController>> popToViewController_animated(const Ref<UIViewController>& vc, bool animated);
    std::vector<Ref<UIViewController>> popToRootViewControllerAnimated(bool animated);

    const Ref<UINavigationBar>& navigationBar() const { return m_bar; }
    bool isNavigationBarHidden() const { return m_barHidden; }
    void setNavigationBarHidden(bool h) { setNavigationBarHidden_animated(h, false); }
    void setNavigationBarHidden_animated(bool h, bool animated);
    const Ref<UIToolbar>& toolbar() const { return m_toolbar; }
    bool isToolbarHidden() const { return m_toolbarHidden; }
    void setToolbarHidden_animated(bool h, bool animated);

    Ref<UINavigationControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UINavigationControllerDelegate>& d) { m_delegate = d; }
    bool isTransitioning() const { return bool(m_finish); }

    void loadView() override;
    void beginAppearanceTransition(bool appearing, bool animated) override;
    void endAppearanceTransition(bool animated) override;
    void navigationBarDidTapBack(UINavigationBar*) override;
    // Lays the bar, the top screen's view and the toolbar out in the controller's view.
    void layoutContent();
    CGRect contentFrame() const;
    // Whether the view starts at the top of the screen with the status bar shown over it.
    bool underStatusBar() const;

private:
    void transition(const Ref<UIViewController>& from, const Ref<UIViewController>& to, bool animated, bool push,
                    std::vector<Ref<UIViewController>> released);
    void updateBar();
    void finishNow();
    std::vector<Ref<UIViewController>> m_stack;
    Ref<UINavigationBar> m_bar;
    Ref<UIToolbar> m_toolbar;
    bool m_barHidden = false, m_toolbarHidden = true;
    Weak<UINavigationControllerDelegate> m_delegate;
    std::function<void()> m_finish; // the running transition's end
};
