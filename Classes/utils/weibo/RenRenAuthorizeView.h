#pragma once
// The Renren popup: the authorization page (or a Renren web dialog) posted with its
// parameters as a form body and shown in a web view on the popup frame. Only the redirect
// address of the parameters, carrying their state, is taken; a followed link outside the
// dialog opens in the browser (http and https only), never in the popup.
#include "SocialSupport.h"
#include "UIActivityIndicatorView.h"
#include "UIWebView.h"
#include "WeiboPopupFrame.h"

#include <optional>

class RenRenAuthorizeView;

// What the popup leaves in `response`: a root object, or an error.
struct RenrenResponse {
    std::optional<social::Error> error;
    Json root = Json::object();
};

enum RenrenDialogResult { RenrenDialogSucceeded = 0, RenrenDialogFailed = 1, RenrenDialogCancelled = 2 };

class RenRenAuthorizeViewDelegate {
public:
    virtual ~RenRenAuthorizeViewDelegate() = default;
    virtual void renrenLoginDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) {}
    virtual void renrenWidgetDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) {}
};

extern const char* const WebKitErrorDomain;

class RenRenAuthorizeView : public WeiboPopupFrame, public UIWebViewDelegate {
public:
    RenRenAuthorizeView();
    static Ref<RenRenAuthorizeView> initWithAuthParams();

    Ref<RenRenAuthorizeViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<RenRenAuthorizeViewDelegate>& d) { m_delegate = d; }
    const std::string& serverURL() const { return m_serverURL; }
    void setServerURL(const std::string& u) { m_serverURL = u; }
    const social::Params& params() const { return m_params; }
    void setParams(const social::Params& p) { m_params = p; }
    const RenrenResponse& response() const { return m_response; }

    void show();
    void hide() override;
    void load();
    bool isAuthDialog() const;
    void dialogDidSucceed(const std::string& address);
    void dialogDidCancel(const std::optional<std::string>& address);
    void dismissWithError_animated(const social::Error& error, bool animated);
    void updateWebOrientation();

    const Ref<UIWebView>& webView() const { return m_webView; }
    const Ref<UIActivityIndicatorView>& indicatorView() const { return m_indicatorView; }

    void webViewDidFinishLoad(UIWebView*) override;
    void webView_didFailLoadWithError(UIWebView*, const NSError& error) override;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    std::string description() const override { return "<RenRenAuthorizeView>"; }

private:
    void init();
    void done(RenrenDialogResult kind);
    Ref<UIWebView> m_webView;
    Ref<UIActivityIndicatorView> m_indicatorView;
    Weak<RenRenAuthorizeViewDelegate> m_delegate;
    std::string m_serverURL;
    social::Params m_params;
    RenrenResponse m_response;
    bool m_finished = false;
};
