#pragma once
// A web view that stays transparent until its page has loaded, then tells the page its size
// through page scripts (getTest(), setWidth('320'), setHeigth('460')) and fades in 0.2 s
// later. It is its own web-view delegate; a failed load shows the error in an alert.
#include "UIWebView.h"

class CustomWebViewDelegate {
public:
    virtual ~CustomWebViewDelegate() = default;
    // Optional: the page has loaded and is fading in. Return true when answered.
    virtual bool loadUrlDone() { return false; }
};

class CustomWebView : public UIWebView, public UIWebViewDelegate {
public:
    explicit CustomWebView(CGRect frame);
    CustomWebView() : CustomWebView(CGRectZero) {}

    void loadUrl(const std::string& address);
    // Documents/<name>.
    void loadLocalUrl(const std::string& name);
    void setHeight(int h);
    void setWidth(int w);
    void getTest();
    // Fades in over 0.5 s, then tells the delegate when it answers loadUrlDone.
    void done();

    Ref<CustomWebViewDelegate> customWebViewDelegate() const { return m_customDelegate.lock(); }
    void setCustomWebViewDelegate(const Ref<CustomWebViewDelegate>& d) { m_customDelegate = d; }

    // UIWebViewDelegate
    void webViewDidStartLoad(UIWebView*) override {}
    void webViewDidFinishLoad(UIWebView*) override;
    void webView_didFailLoadWithError(UIWebView*, const NSError& error) override;

    void didMoveToSuperview() override { adoptDelegate(); }
    std::string description() const override { return "<CustomWebView " + request().URL() + ">"; }

private:
    // Itself as the web-view delegate, once it is owned.
    void adoptDelegate();
    Weak<CustomWebViewDelegate> m_customDelegate;
};
