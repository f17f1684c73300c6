/*
 * Runs a login in a web view and ends it at a redirect address that carries a token. The creator
 * passes the page address and delegate, then the expected redirect and state, and only then calls
 * show, which loads the page. From there the load callback decides for each requested address
 * whether to load it, ignore it, succeed or fail. Success and failure both hide the popup first
 * and then tell the delegate, which is held weakly.
 */
#include "tcWeiboauthorizeView.h"

#include "NSLog.h"
#include "NSString.h"
#include "SocialSupport.h"
#include "UIApplication.h"
#include "UIOrientation.h"

tcWeiboauthorizeView::tcWeiboauthorizeView() = default;

void tcWeiboauthorizeView::init() { buildWebFrame(m_webView, m_indicatorView, selfRef<tcWeiboauthorizeView>()); }

Ref<tcWeiboauthorizeView> tcWeiboauthorizeView::initWithURLString_delegate(const std::string& url,
                                                                          const Ref<tcWeiboauthorizeViewDelegate>& delegate) {
    auto v = make<tcWeiboauthorizeView>();
    v->init();
    v->m_URLString = url;
    v->m_delegate = delegate;
    return v;
}

// Must run before show: while m_state is empty, every token address at the expected redirect ends
// in failure.
void tcWeiboauthorizeView::setExpectedRedirect_state(const std::string& redirect, const std::string& state) {
    m_redirect = redirect;
    m_state = state;
}

void tcWeiboauthorizeView::load() { m_webView->loadRequest(NSURLRequest(m_URLString)); }

void tcWeiboauthorizeView::show() {
    load();
    sizeToFitOrientation(false);
    layoutFrameContent(m_webView);
    showWebView();
    showIndicator();
    addObservers();
}

void tcWeiboauthorizeView::hide() {
    m_webView->stopLoading();
    WeiboPopupFrame::hide();
}

// Centres on the web view's current frame, so show calls this only after layoutFrameContent has
// placed that view.
void tcWeiboauthorizeView::showIndicator() {
    m_indicatorView->sizeToFit();
    m_indicatorView->startAnimating();
    m_indicatorView->setCenter(m_webView->center());
}

void tcWeiboauthorizeView::hideIndicator() { m_indicatorView->stopAnimating(); }

void tcWeiboauthorizeView::updateWebOrientation() {
    if (UIInterfaceOrientationIsLandscape(UIOrientation::statusBarOrientation()))
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.setAttribute('orientation', 90);");
    else
        m_webView->stringByEvaluatingJavaScriptFromString("document.body.removeAttribute('orientation');");
}

void tcWeiboauthorizeView::webViewDidFinishLoad(UIWebView*) { hideIndicator(); }

// A failed page load does not end the login: the error is kept, the popup stays open and the
// delegate hears nothing.
void tcWeiboauthorizeView::webView_didFailLoadWithError(UIWebView*, const NSError& error) {
    hideIndicator();
    m_err = error;
}

void tcWeiboauthorizeView::fail() {
    NSError e = m_err.value_or(NSError{TCWeiboErrorDomain, 101, std::string(TCWeiboErrorCodeKey) + "=203"});
    // Hiding the popup or the delegate's reaction may drop the last outside reference, so this one
    // keeps the object alive until the method returns.
    auto keep = selfRef<tcWeiboauthorizeView>();
    hide();
    if (auto d = delegate()) d->authorize_didFailuredWithError(this, e);
}

bool tcWeiboauthorizeView::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                             UIWebViewNavigationType) {
    const std::string& url = request.URL();
    // Ordinary pages of the login load normally. The search covers the whole address, so a token
    // before the "#" stops the load as well.
    if (url.find("access_token=") == std::string::npos) return true;
    // An address with a token is never loaded; only the expected redirect is taken.
    if (!social::isRedirectTo(url, m_redirect)) {
        NSLog("tcWeiboauthorizeView: a token address at %s was ignored", social::loggableAddress(url).c_str());
        return false;
    }
    const auto hash = url.find('#');
    const auto params = social::allAddressParams(url);
    const auto state = params.find("state");
    // The login counts only if the address has a "#" part and returns the state that was sent.
    // With m_state "S1", an address with state "S2", or with no state at all, fails the login.
    if (hash == std::string::npos || m_state.empty() || state == params.end() || state->second != m_state) {
        m_err.reset(); // the page's own load errors do not describe this
        fail();
        return false;
    }
    // Takes all the text after "#", not just the token's value: "...#access_token=T&state=S1"
    // yields "access_token=T&state=S1", which the delegate has to take apart.
    const std::string token = url.substr(hash + 1);
    auto keep = selfRef<tcWeiboauthorizeView>();
    hide();
    if (auto d = delegate()) d->authorize_didSucceedWithAccessToken(this, token);
    return false;
}
