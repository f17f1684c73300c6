#pragma once
// A modal web-page screen (layout "PluginDetailVC"): a title label, a back button that
// dismisses it, and a web view. It hides the bottom menu when its view loads and restores it
// when it is destroyed. Not built yet beyond that interface: the web view area stays empty
// and a loaded address is only remembered.
#include "UILabel.h"
#include "UIViewController.h"

class PluginDetailVC : public UIViewController {
public:
    PluginDetailVC() : UIViewController("PluginDetailVC") {}
    explicit PluginDetailVC(const std::string& nibName) : UIViewController(nibName) {}
    ~PluginDetailVC() override;

    void viewDidLoad() override;
    void backAction();
    // Writes into the screen's own title label (exists once the view has loaded).
    void setTitle(const std::string& text);
    void loadWebPage(const std::string& address);
    const std::string& loadedAddress() const { return m_address; }
    const Ref<UILabel>& titleLabel() const { return m_titleLabel; }

    // The page area; exists once the view has loaded.
    Ref<UIView> m_webView;

    std::string description() const override { return "<PluginDetailVC>"; }

private:
    Ref<UILabel> m_titleLabel;
    std::string m_address;
};
