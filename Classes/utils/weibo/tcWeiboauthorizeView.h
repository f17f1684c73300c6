#pragma once
// The Tencent Weibo login popup: the authorization page in a web view on the popup frame. It
// takes only the redirect address it was told to expect, carrying this login's state; the
// text after "#" of that address goes to the delegate, and the address is never loaded.
#include "TCWeibo.h"
#include "UIActivityIndicatorView.h"
#include "UIWebView.h"
#include "WeiboPopupFrame.h"

#include <optional>

class tcWeiboauthorizeView : public WeiboPopupFrame, public UIWebViewDelegate {
public:
    tcWeiboauthorizeView();
    static Ref<tcWeiboauthorizeView> initWithURLString_delegate(const std::string& url,
                                                                const Ref<tcWeiboauthorizeViewDelegate>& delegate);
    // The redirect address (scheme, host, port and path) and the state a login sent.
    void setExpectedRedirect_state(const std::string& redirect, const std::string& state);

    void show();
    void hide() override;
    void load();
    void showIndicator();
    void hideIndicator();
    // Marks the page's body as turned (landscape) or not.
    void updateWebOrientation();

    Ref<tcWeiboauthorizeViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<tcWeiboauthorizeViewDelegate>& d) { m_delegate = d; }
    const Ref<UIWebView>& webView() const { return m_webView; }
    const Ref<UIActivityIndicatorView>& indicatorView() const { return m_indicatorView; }
    const std::string& URLString() const { return m_URLString; }
    const std::optional<NSError>& err() const { return m_err; }

    void webViewDidFinishLoad(UIWebView*) override;
    void webView_didFailLoadWithError(UIWebView*, const NSError& error) override;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    std::string description() const override { return "<tcWeiboauthorizeView>"; }

private:
    void init();
    void fail();
    Ref<UIWebView> m_webView;
    Ref<UIActivityIndicatorView> m_indicatorView;
    std::string m_URLString;
    std::optional<NSError> m_err;
    Weak<tcWeiboauthorizeViewDelegate> m_delegate;
    std::string m_redirect, m_state;
};
