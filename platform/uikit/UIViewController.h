#pragma once
// Screens: a controller owns its view (loaded on first use, plain or from a named layout),
// gets the appearance callbacks in the platform's order and presents other screens modally.
//
// Release: a popped or dismissed controller is kept until its transition ends (at once
// without animation, then released when the current run-loop pass is over), so a screen may
// pop or dismiss itself from its own action.
#include "UIView.h"

#include <functional>
#include <map>

class UINavigationController;
class UINavigationItem;

class UIViewController : public UIResponder {
public:
    UIViewController() = default;
    // From a named interface layout: the registered factory builds the root view and the
    // named subviews (a name without a factory gives a plain view).
    explicit UIViewController(const std::string& nibName) : m_nibName(nibName) {}
    ~UIViewController() override;

    using LayoutFactory = std::function<Ref<UIView>(UIViewController* owner)>;
    static void registerLayout(const std::string& name, LayoutFactory factory);
    static bool hasLayout(const std::string& name);
    const std::string& nibName() const { return m_nibName; }

    Ref<UIView> view();
    void setView(const Ref<UIView>& v);
    bool isViewLoaded() const { return bool(m_view); }
    // Builds the view; the default uses the layout or makes a plain view of the screen.
    virtual void loadView();
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) {}
    virtual void viewDidAppear(bool animated) {}
    virtual void viewWillDisappear(bool animated) {}
    virtual void viewDidDisappear(bool animated) {}
    virtual void viewWillLayoutSubviews() {}
    virtual void viewDidLayoutSubviews() {}
    virtual void didReceiveMemoryWarning() {}

    const std::string& title() const { return m_title; }
    void setTitle(const std::string& t);
    Ref<UINavigationItem> navigationItem();
    UINavigationController* navigationController() const;
    Ref<UIViewController> parentViewController() const { return m_parent.lock(); }
    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBar; }
    void setHidesBottomBarWhenPushed(bool h) { m_hidesBottomBar = h; }
    bool wantsFullScreenLayout() const { return m_fullScreen; }
    void setWantsFullScreenLayout(bool f) { m_fullScreen = f; }

    // Modal screens cover the window; animated ones slide up (and down when dismissed).
    void presentViewController_animated_completion(const Ref<UIViewController>& vc, bool animated,
                                                   std::function<void()> completion);
    void presentModalViewController_animated(const Ref<UIViewController>& vc, bool animated) {
        presentViewController_animated_completion(vc, animated, nullptr);
    }
    void dismissViewControllerAnimated_completion(bool animated, std::function<void()> completion);
    void dismissModalViewControllerAnimated(bool animated) { dismissViewControllerAnimated_completion(animated, nullptr); }
    Ref<UIViewController> presentedViewController() const { return m_presented; }
    Ref<UIViewController> modalViewController() const { return m_presented; }
    Ref<UIViewController> presentingViewController() const { return m_presenting.lock(); }

    UIResponder* nextResponder() const override;
    std::string description() const override { return "<UIViewController " + m_nibName + ">"; }

    // Appearance as the platform drives it (containers forward it to their visible child).
    virtual void beginAppearanceTransition(bool appearing, bool animated);
    virtual void endAppearanceTransition(bool animated);
    bool isAppeared() const { return m_appeared; }
    void setParentInternal(const Ref<UIViewController>& p) { m_parent = p; }
    // A view for a layout factory's named outlets.
    void setOutlet(const std::string& name, const Ref<UIView>& v) { m_outlets[name] = v; }
    Ref<UIView> outlet(const std::string& name) const;

protected:
    Ref<UIView> m_view;
    std::string m_nibName;

private:
    std::string m_title;
    Ref<UINavigationItem> m_navigationItem;
    Weak<UIViewController> m_parent;
    Ref<UIViewController> m_presented;
    Weak<UIViewController> m_presenting;
    std::map<std::string, Ref<UIView>> m_outlets;
    bool m_hidesBottomBar = false;
    bool m_fullScreen = false;
    bool m_appeared = false;
    bool m_appearing = false;
};
