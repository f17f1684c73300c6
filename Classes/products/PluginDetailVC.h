#pragma once
// A modal web-page screen (layout "PluginDetailVC"): a header with a back button that
// dismisses it and a title label, a page-loading spinner and a web view that scales pages to
// fit and starts transparent. It hides the bottom menu when its view loads and restores it
// when it is destroyed. Links tapped in the page are not followed here: http and https
// addresses open in the system browser, others nothing. Only http and https pages load. A
// failed load stops the spinner and shows the error in an alert.
#include "UIActivityIndicatorView.h"
#include "UILabel.h"
#include "UIViewController.h"
#include "UIWebView.h"

class PluginDetailVC : public UIViewController, public UIWebViewDelegate {
public:
    PluginDetailVC() : UIViewController("PluginDetailVC") {}
    explicit PluginDetailVC(const std::string& nibName) : UIViewController(nibName) {}
    ~PluginDetailVC() override;

    void viewDidLoad() override;
    // The layout supplies only the root view: a plain view of the screen's size.
    void loadView() override;
    void backAction();
    // Writes into the screen's own title label (exists once the view has loaded).
    void setTitle(const std::string& text);
    // Loads an http or https address in the web view (the view must have loaded); any other
    // address loads nothing.
    void loadWebPage(const std::string& address);
    // Loads a file of the Documents folder by its plain name (no "/" and no "..").
    bool loadLocalPage(const std::string& name);
    // The address last given to loadWebPage.
    const std::string& loadedAddress() const { return m_address; }
    const Ref<UILabel>& titleLabel() const { return m_titleLabel; }
    const Ref<UIActivityIndicatorView>& spinner() const { return m_spinner; }

    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView* webView, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView* webView) override;
    void webViewDidFinishLoad(UIWebView* webView) override;
    void webView_didFailLoadWithError(UIWebView* webView, const NSError& error) override;

    // The page; exists once the screen's view has loaded.
    Ref<UIWebView> m_webView;

    std::string description() const override { return "<PluginDetailVC>"; }

private:
    Ref<UILabel> m_titleLabel;
    Ref<UIActivityIndicatorView> m_spinner;
    std::string m_address;
};
