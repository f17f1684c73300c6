/*
 * Shows one Renren page in a web view on the popup frame and turns the address it ends on into a
 * result. The caller sets the parameters, the server address and the delegate, then calls show(),
 * which posts the form. Later navigations are judged in
 * webView_shouldStartLoadWithRequest_navigationType, which lets them load, drops them or ends the
 * dialog. A success or failure is written to m_response before done() calls the delegate, since
 * the delegate reads it from response(). m_finished marks the end: afterwards navigations are
 * refused and load failures are not reported.
 */
#include "RenRenAuthorizeView.h"

#include "NSLog.h"
#include "Renren.h"
#include "NSString.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIApplication.h"
#include "UIOrientation.h"
#include "WeiboAccounts.h"

const char* const WebKitErrorDomain = "WebKitErrorDomain";

RenRenAuthorizeView::RenRenAuthorizeView() = default;

void RenRenAuthorizeView::init() { buildWebFrame(m_webView, m_indicatorView, selfRef<RenRenAuthorizeView>()); }

Ref<RenRenAuthorizeView> RenRenAuthorizeView::initWithAuthParams() {
    auto v = make<RenRenAuthorizeView>();
    // Called after make has returned, so selfRef works on an object that already has an owner.
    v->init();
    return v;
}

void RenRenAuthorizeView::load() {
    // Stored in m_params itself, so params() also contains "ua" once a load has begun.
    m_params["ua"] = ServiceHosts::stringForKey("RenrenUA");
    // The parameters go in the body, so no token of a dialog shows in an address.
    NSURLRequest request = social::formRequest(m_serverURL, m_params);
    NSLog("RenRenAuthorizeView: POST %s", social::loggableAddress(m_serverURL).c_str());
    m_webView->loadRequest(request);
}

// The order matters: sizeToFitOrientation sets the bounds that layoutFrameContent reads, and the
// indicator takes its centre from the web view once that has its frame. The transform is left
// alone (false) because showWebView sets its own.
void RenRenAuthorizeView::show() {
    load();
    sizeToFitOrientation(false);
    layoutFrameContent(m_webView);
    showWebView();
    m_indicatorView->sizeToFit();
    m_indicatorView->startAnimating();
    m_indicatorView->setCenter(m_webView->center());
    addObservers();
}

void RenRenAuthorizeView::hide() {
    m_webView->stopLoading();
    WeiboPopupFrame::hide();
}

// An exact comparison of the address. It decides both which delegate method is called and how a
// result address is read.
bool RenRenAuthorizeView::isAuthDialog() const { return m_serverURL == WeiboAccounts::renrenAuthorizeURL(); }

void RenRenAuthorizeView::updateWebOrientation() {
    if (UIInterfaceOrientationIsLandscape(UIOrientation::statusBarOrientation()))
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

// The common end for success, failure and cancel. The popup holds itself through `keep`, because
// the delegate may drop the last other reference before hide() runs. m_finished is set first, so a
// navigation started during the delegate call is already refused.
void RenRenAuthorizeView::done(RenrenDialogResult kind) {
    auto keep = selfRef<RenRenAuthorizeView>();
    m_finished = true;
    if (auto d = delegate()) {
        if (isAuthDialog()) d->renrenLoginDialogDone(this, kind);
        else d->renrenWidgetDialogDone(this, kind);
    }
    hide();
}

void RenRenAuthorizeView::dismissWithError_animated(const social::Error& error, bool) {
    m_response = {error, Json::object()};
    done(RenrenDialogFailed);
}

// The address is not used, and m_response stays as it was.
void RenRenAuthorizeView::dialogDidCancel(const std::optional<std::string>&) { done(RenrenDialogCancelled); }

void RenRenAuthorizeView::dialogDidSucceed(const std::string& address) {
    const auto p = social::addressParams(address);
    auto value = [&](const char* k) { auto it = p.find(k); return it == p.end() ? std::string() : it->second; };
    // Login: access_token abc with expires_in 3600 gives "token": "abc" and an "expirationDate" of
    // now plus the lifetime worked out from 3600, in seconds since 1970. A missing value leaves
    // its key out.
    if (isAuthDialog()) {
        const std::string token = value("access_token");
        Json root = Json::object();
        if (!token.empty()) root["token"] = token;
        if (!value("expires_in").empty())
            root["expirationDate"] = NSDate::dateWithTimeIntervalSinceNow(social::tokenLifetime(value("expires_in"))).timeIntervalSince1970();
        m_response = {std::nullopt, root};
        // The text "(null)" counts as no token, and both cases end as a cancel.
        if (!token.empty() && token != "(null)") done(RenrenDialogSucceeded);
        else dialogDidCancel(address);
        return;
    }
    // Web dialog: the parameters of the address are copied into the root as texts, the flag
    // included.
    if (value("flag") == "success") {
        Json root = Json::object();
        for (const auto& [k, v] : p) root[k] = v;
        m_response = {std::nullopt, root};
        done(RenrenDialogSucceeded);
        return;
    }
    // A web dialog's address without flag=success, for example one with only an access_token,
    // closes the popup without a call to the delegate.
    auto keep = selfRef<RenRenAuthorizeView>();
    m_finished = true;
    hide();
}

void RenRenAuthorizeView::webViewDidFinishLoad(UIWebView*) { m_indicatorView->stopAnimating(); }

void RenRenAuthorizeView::webView_didFailLoadWithError(UIWebView*, const NSError& error) {
    m_indicatorView->stopAnimating();
    if (m_finished) return;
    if (error.domain == WebKitErrorDomain && error.code == 102) return; // an interrupted frame load
    dismissWithError_animated({error.domain, error.code, error.description, 0, nullptr}, true);
}

// Returning false keeps the address from loading. The checks run in order: error, result, followed
// link; what passes them loads in the popup.
bool RenRenAuthorizeView::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                            UIWebViewNavigationType type) {
    if (m_finished) return false;
    const std::string& url = request.URL();
    const auto p = social::addressParams(url);
    // Tested before the result, so an address with both "error" and "access_token" ends as a
    // cancel.
    if (p.count("error")) {
        dialogDidCancel(std::nullopt);
        return false;
    }
    const bool token = url.find("access_token=") != std::string::npos;
    const bool flag = p.count("flag") && p.at("flag") == "success";
    if (token || flag) {
        // Never loaded; taken only on the redirect address with this dialog's state.
        const auto redirect = m_params.find("redirect_uri");
        // An address other than the redirect one is only dropped: the popup stays open and can
        // still receive its result.
        if (redirect == m_params.end() || !social::isRedirectTo(url, redirect->second)) {
            NSLog("RenRenAuthorizeView: a result address at %s was ignored", social::loggableAddress(url).c_str());
            return false;
        }
        const auto all = social::allAddressParams(url);
        const auto state = m_params.find("state");
        // An empty or absent state on either side counts as a mismatch, so parameters set without
        // a state can never give a success.
        const bool stateOK = state != m_params.end() && !state->second.empty() && all.count("state") &&
                             all.at("state") == state->second;
        // A token is taken only from an address with a '#' part. Unlike a wrong address above, a
        // refusal here ends the dialog as failed.
        if (!stateOK || (token && url.find('#') == std::string::npos)) {
            dismissWithError_animated({RenrenErrorDomain, 0, "the authorization reply was refused", 0, nullptr}, true);
            return false;
        }
        dialogDidSucceed(url);
        return false;
    }
    // Followed links never load here: those that begin with the dialog's own address are dropped,
    // the others are handed to openUrl.
    if (type == UIWebViewNavigationTypeLinkClicked) {
        if (!hasPrefix(url, m_serverURL)) ShareFun::openUrl(url);
        return false;
    }
    return true;
}
