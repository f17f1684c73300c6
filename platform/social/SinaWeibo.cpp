/*
 * Logs a user in through a web page laid over the window and makes API requests with the token
 * this yields. logIn() shows the page with a fresh state value; the view asks
 * authorizeView_shouldLoad() about each address, and the redirect address is caught there, its
 * state checked and its code passed to exchangeCode(), which trades it for the token. Requests
 * stay in m_requests until their callback has run. The session is held in members only, and a
 * token error in a reply clears it. Callbacks lock weak references first, so a late reply to a
 * destroyed client does nothing.
 */
#include "SinaWeibo.h"

#include "NSLog.h"
#include "NSString.h"
#include "UIApplication.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIScreen.h"
#include "UIWindow.h"

namespace {

const char* const kSinaDomain = "SinaWeiboErrorDomain";

// Codes 21314 to 21319, both ends included, and the two single ones make a failed request drop the
// session; 21320, for example, leaves it as it is.
bool isTokenError(int code) { return (code >= 21314 && code <= 21319) || code == 21327 || code == 21332; }

// A connection failure is returned at once with its own domain and code, without reading the body.
// Otherwise the JSON body supplies both: status 400 with {"error_code":21327,"error":"x"} gives
// code 21327, message "x" and status 400.
social::Error errorFrom(const NSHTTPURLResponse& response, const std::string& body, const std::optional<NSError>& failure) {
    social::Error e;
    e.domain = kSinaDomain;
    e.status = response.statusCode;
    if (failure) {
        e.domain = failure->domain;
        e.code = failure->code;
        e.message = failure->description;
        return e;
    }
    auto parsed = JSONParse(body);
    if (parsed && parsed->is_object()) {
        e.reply = *parsed;
        e.code = social::jsonInt(*parsed, "error_code", 0);
        e.message = social::jsonString(*parsed, "error");
    }
    // Reached for a body that is not a JSON object, or one without an "error" text, so that the
    // message is not left empty: a plain text reply with status 502 reads "HTTP 502".
    if (e.message.empty()) e.message = "HTTP " + std::to_string(response.statusCode);
    return e;
}

// A reply is good when its status is 2xx and it is a JSON object without an error code.
bool goodReply(const NSHTTPURLResponse& response, const std::string& body, Json* result) {
    if (response.statusCode < 200 || response.statusCode >= 300) return false;
    auto parsed = JSONParse(body);
    // The mere presence of "error_code" fails the reply, even with the value 0, and so does a JSON
    // array. The caller's result is written only after these checks.
    if (!parsed || !parsed->is_object() || parsed->contains("error_code")) return false;
    *result = *parsed;
    return true;
}

} // namespace

void SinaWeiboRequest::cancel() {
    if (m_connection) m_connection->cancel();
    // Dropping the connection makes a second cancel() do nothing.
    m_connection.reset();
}

SinaWeibo::SinaWeibo(std::string appKey, std::string appSecret, std::string redirectURI,
                     const Ref<SinaWeiboDelegate>& delegate)
    : m_appKey(std::move(appKey)), m_appSecret(std::move(appSecret)), m_redirectURI(std::move(redirectURI)),
      m_delegate(delegate) {}

// Cancels the token exchange and the pending requests and takes the login page off the screen, so
// that none of them runs on without its client. The view is held weakly and may be gone already.
SinaWeibo::~SinaWeibo() {
    if (m_tokenConnection) m_tokenConnection->cancel();
    for (auto& r : m_requests) r->cancel();
    if (auto v = m_authorizeView.lock()) v->hide();
}

bool SinaWeibo::isAuthorizeExpired() const {
    // A missing date counts as expired, and so does the very moment of expiry, because of the >=.
    return !m_expirationDate || NSDate::date() >= *m_expirationDate;
}

void SinaWeibo::logIn() {
    // A second logIn() replaces the page still shown. hide() tells the client nothing, so the
    // delegate gets no cancel message for the old page.
    if (auto old = m_authorizeView.lock()) old->hide();
    // Must be set before the address is built from it. Replacing it also makes a redirect that
    // belongs to an earlier login fail the comparison in authorizeView_shouldLoad().
    m_state = social::randomState();
    const std::string url = social::addressWithQuery(m_endpoints.authorizeURL, {{"client_id", m_appKey},
                                                                                {"redirect_uri", m_redirectURI},
                                                                                {"display", "mobile"},
                                                                                {"response_type", "code"},
                                                                                {"state", m_state}});
    auto view = make<SinaWeiboAuthorizeView>(selfRef<SinaWeibo>());
    m_authorizeView = view;
    NSLog("SinaWeibo: login at %s", social::loggableAddress(url).c_str());
    view->showWithRequest(NSURLRequest(url));
}

// Clears the session without telling the delegate, so that logOut() and the token error path can
// each send their own message.
void SinaWeibo::forget() {
    m_accessToken.clear();
    m_userID.clear();
    m_refreshToken.clear();
    m_expirationDate.reset();
}

void SinaWeibo::logOut() {
    forget();
    if (auto d = delegate()) d->sinaweiboDidLogOut(this);
}

// Returns true for ordinary pages, which the web view then loads, and false for the redirect
// address, whose parameters end the login in one of four ways: refused, code exchange, cancelled
// or failed.
bool SinaWeibo::authorizeView_shouldLoad(SinaWeiboAuthorizeView* view, const std::string& address) {
    if (!social::isRedirectTo(address, m_redirectURI)) return true;
    // The redirect address is never loaded: it carries the outcome.
    const auto params = social::allAddressParams(address);
    // The delegate may let go of the client in its callback; this reference keeps it alive until
    // the method returns.
    auto keep = selfRef<SinaWeibo>();
    if (view) view->hide();
    auto value = [&](const char* k) { auto it = params.find(k); return it == params.end() ? std::string() : it->second; };
    // The test for an empty m_state matters: with no login under way, a redirect without a state
    // parameter would otherwise compare equal, empty to empty.
    if (m_state.empty() || value("state") != m_state) {
        m_state.clear();
        NSLog("SinaWeibo: a redirect without this login's state was refused");
        social::Error e{kSinaDomain, 21330, "state mismatch", 0, nullptr};
        if (auto d = delegate()) d->sinaweibo_logInDidFailWithError(this, e);
        return false;
    }
    // A state is good for one redirect. With m_state "k7", a redirect with state=k7 and code=c1
    // calls exchangeCode("c1"); the same address a second time finds m_state empty and is refused
    // with 21330.
    m_state.clear();
    if (!value("code").empty()) {
        exchangeCode(value("code"));
    } else if (value("error") == "access_denied" || value("error_code") == "21330") {
        if (auto d = delegate()) d->sinaweiboLogInDidCancel(this);
    } else {
        social::Error e{kSinaDomain, intValue(value("error_code")), value("error"), 0, nullptr};
        if (auto d = delegate()) d->sinaweibo_logInDidFailWithError(this, e);
    }
    return false;
}

void SinaWeibo::authorizeViewDidCancel(SinaWeiboAuthorizeView*) {
    // With the state gone, a redirect that still arrives after the cancel is refused.
    m_state.clear();
    if (auto d = delegate()) d->sinaweiboLogInDidCancel(this);
}

// Posts the code with the app's key and secret and fills in the session from the reply. The
// delegate hears either sinaweiboDidLogIn, once the session members are set, or the failure.
void SinaWeibo::exchangeCode(const std::string& code) {
    auto request = social::formRequest(m_endpoints.accessTokenURL, {{"client_id", m_appKey},
                                                                   {"client_secret", m_appSecret},
                                                                   {"grant_type", "authorization_code"},
                                                                   {"code", code},
                                                                   {"redirect_uri", m_redirectURI}});
    request.setTimeoutInterval(30);
    Weak<SinaWeibo> weak = selfRef<SinaWeibo>();
    // Kept in a member so that the destructor can cancel the exchange; the callback resets it
    // first, since the connection has then ended.
    m_tokenConnection = NSURLConnection::sendAsynchronousRequest(
        request, [weak](const NSHTTPURLResponse& response, const std::string& body, const std::optional<NSError>& failure) {
            auto self = weak.lock();
            if (!self) return;
            self->m_tokenConnection.reset();
            Json reply;
            // Both the token and the uid are required. A 200 reply that has only the token falls
            // through to errorFrom(), which gives code 0 and, with no "error" text, the message
            // "HTTP 200"; the old session members stay untouched.
            if (!failure && goodReply(response, body, &reply) && !social::jsonString(reply, "access_token").empty() &&
                !social::jsonString(reply, "uid").empty()) {
                self->m_accessToken = social::jsonString(reply, "access_token");
                self->m_userID = social::jsonString(reply, "uid");
                self->m_expirationDate = NSDate::dateWithTimeIntervalSinceNow(social::tokenLifetime(reply, "expires_in"));
                self->m_refreshToken = social::jsonString(reply, "refresh_token");
                NSLog("SinaWeibo: logged in");
                if (auto d = self->delegate()) d->sinaweiboDidLogIn(self.get());
                return;
            }
            const social::Error e = errorFrom(response, body, failure);
            NSLog("SinaWeibo: the token exchange at %s failed (HTTP %d, code %d)",
                  social::loggableAddress(self->m_endpoints.accessTokenURL).c_str(), response.statusCode, e.code);
            if (auto d = self->delegate()) d->sinaweibo_logInDidFailWithError(self.get(), e);
        });
}

Ref<SinaWeiboRequest> SinaWeibo::requestWithURL_httpMethod_params_delegate(const std::string& path, const std::string& method,
                                                                           const Json& params,
                                                                           const Ref<SinaWeiboRequestDelegate>& delegate) {
    auto req = make<SinaWeiboRequest>();
    // A path containing "://" is used whole; another is joined to the base with no slash put
    // between. The parameters of a GET are not added to m_url, so the log line for a failure does
    // not carry the token from them.
    req->m_url = path.find("://") != std::string::npos ? path : m_endpoints.apiBaseURL + path;
    req->m_params = params;
    bool files = false;
    // A single binary value turns the whole request into a multipart upload, whatever method was
    // asked for.
    for (const auto& [k, v] : params.items())
        if (v.is_binary()) files = true;
    NSURLRequest request;
    if (files) {
        std::vector<social::Part> parts{{"access_token", m_accessToken, "", ""}};
        for (const auto& [k, v] : params.items()) {
            if (v.is_binary()) {
                const auto& bytes = v.get_binary();
                parts.push_back({k, std::string(bytes.begin(), bytes.end()), "file.png", "image/png"});
            } else {
                parts.push_back({k, v.is_string() ? v.get<std::string>() : JSONWrite(v), "", ""});
            }
        }
        request = social::multipartRequest(req->m_url, parts);
    } else {
        // As form is filled by key, a caller's own "access_token" replaces the client's here.
        social::Params form{{"access_token", m_accessToken}};
        for (const auto& [k, v] : params.items()) form[k] = v.is_string() ? v.get<std::string>() : JSONWrite(v);
        // Only the exact text "GET" puts the parameters in the address; any other method is sent
        // as a form post.
        if (method == "GET") {
            request = NSURLRequest(social::addressWithQuery(req->m_url, form));
        } else {
            request = social::formRequest(req->m_url, form);
        }
    }
    request.setTimeoutInterval(30);
    Weak<SinaWeibo> weak = selfRef<SinaWeibo>();
    Weak<SinaWeiboRequest> weakReq = req;
    Weak<SinaWeiboRequestDelegate> weakDelegate = delegate;
    // This list keeps the request alive when the caller ignores the returned reference; without it
    // weakReq could not be locked and the reply would be lost.
    m_requests.push_back(req);
    req->m_connection = NSURLConnection::sendAsynchronousRequest(
        request, [weak, weakReq, weakDelegate](const NSHTTPURLResponse& response, const std::string& body,
                                               const std::optional<NSError>& failure) {
            auto self = weak.lock();
            auto r = weakReq.lock();
            if (!self || !r) return;
            // The local r still holds the request after it leaves the list, so it can be passed to
            // the delegates below.
            std::erase(self->m_requests, r);
            r->m_connection.reset();
            Json result;
            if (!failure && goodReply(response, body, &result)) {
                if (auto d = weakDelegate.lock()) d->request_didFinishLoadingWithResult(r.get(), result);
                return;
            }
            const social::Error e = errorFrom(response, body, failure);
            NSLog("SinaWeibo: %s failed (HTTP %d, code %d)", social::loggableAddress(r->m_url).c_str(), response.statusCode, e.code);
            // The reply is wrapped under "error", giving {"error":{"error_code":21315}} for
            // instance; a connection failure or a body that is not a JSON object gives an empty
            // object.
            const Json userInfo = e.reply.is_object() ? Json{{"error", e.reply}} : Json::object();
            // The codes of a connection failure belong to another domain, so they are not tested.
            // On a token error the session is cleared first, then the client's delegate is told,
            // and after it the request's own delegate as well.
            if (!failure && isTokenError(e.code)) {
                self->forget();
                if (auto d = self->delegate()) d->sinaweibo_accessTokenInvalidOrExpired(self.get(), e);
            }
            if (auto d = weakDelegate.lock()) d->request_didFailWithError(r.get(), e, userInfo);
        });
    return req;
}

// ---- the login view

SinaWeiboAuthorizeView::SinaWeiboAuthorizeView(const Ref<SinaWeibo>& client)
    : UIView(UIScreen::mainScreen()->bounds()), m_client(client) {}

// Covers the key window, or the first window when none is key, and with no window takes the
// screen's size.
void SinaWeiboAuthorizeView::showWithRequest(const NSURLRequest& request) {
    auto app = UIApplication::sharedApplication();
    Ref<UIWindow> window = app->keyWindow();
    if (!window && !app->windows().empty()) window = app->windows().front();
    CGRect b = window ? window->bounds() : UIScreen::mainScreen()->bounds();
    setFrame(b);
    // Dark enough that the screen under the login page cannot be read through it.
    setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.85));
    // Below the status bar, so the close button is seen and reached.
    const CGFloat top = UIScreen::mainScreen()->applicationFrame().origin.y;
    // On a 320 by 480 window with top 20 this is x 10, y 50, 300 wide and 420 high, which leaves
    // 10 points below. The close button then spans y 22 to 48, just above the page.
    m_webView = make<UIWebView>(CGRectMake(10, top + 30, b.size.width - 20, b.size.height - top - 40));
    m_webView->setDelegate(selfRef<SinaWeiboAuthorizeView>());
    m_webView->setBackgroundColor(UIColor::whiteColor());
    addSubview(m_webView);
    auto close = UIButton::buttonWithType(UIButtonTypeCustom);
    close->setFrame(CGRectMake(b.size.width - 60, top + 2, 56, 26));
    close->setTitle_forState("关闭", UIControlStateNormal);
    close->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
    close->addTarget_action_forControlEvents(selfRef<SinaWeiboAuthorizeView>(), &SinaWeiboAuthorizeView::cancel,
                                             UIControlEventTouchUpInside);
    addSubview(close);
    if (window) window->addSubview(selfRef<UIView>());
    // Loaded last, when the delegate is set, so that the very first address already passes through
    // the client's check.
    m_webView->loadRequest(request);
}

// Takes the page down without a word to the client. The web view is null until showWithRequest()
// has run, hence the test, and clearing its delegate stops further callbacks from it.
void SinaWeiboAuthorizeView::hide() {
    if (m_webView) {
        m_webView->stopLoading();
        m_webView->setDelegate(nullptr);
    }
    removeFromSuperview();
}

void SinaWeiboAuthorizeView::cancel() {
    // Leaving the window may release the last other reference to this view, which is still used
    // after hide().
    auto keep = selfRef<SinaWeiboAuthorizeView>();
    hide();
    if (auto c = m_client.lock()) c->authorizeViewDidCancel(this);
}

bool SinaWeiboAuthorizeView::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                               UIWebViewNavigationType) {
    // The client hides this view when it meets the redirect address, so the view must be held
    // until the call returns. With the client gone, nothing more is loaded.
    auto keep = selfRef<SinaWeiboAuthorizeView>();
    auto c = m_client.lock();
    if (!c) return false;
    return c->authorizeView_shouldLoad(this, request.URL());
}
