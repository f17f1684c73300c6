#pragma once
// A small Sina Weibo client: the login (the network's authorization page in a web view of its
// own over the key window; the code that comes back on the redirect address is exchanged for
// a token), the token it keeps in memory, and API requests (form posts, multipart when a
// parameter holds bytes). Keeping the login between launches is the caller's business.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"
#include "NSURLConnection.h"
#include "SocialSupport.h"
#include "UIWebView.h"

#include <optional>

class SinaWeibo;
class SinaWeiboRequest;
class SinaWeiboAuthorizeView;

class SinaWeiboDelegate {
public:
    virtual ~SinaWeiboDelegate() = default;
    virtual void sinaweiboDidLogIn(SinaWeibo*) {}
    virtual void sinaweiboDidLogOut(SinaWeibo*) {}
    virtual void sinaweiboLogInDidCancel(SinaWeibo*) {}
    virtual void sinaweibo_logInDidFailWithError(SinaWeibo*, const social::Error&) {}
    // The network refused the token (expired or revoked); the client has forgotten it.
    virtual void sinaweibo_accessTokenInvalidOrExpired(SinaWeibo*, const social::Error&) {}
};

class SinaWeiboRequestDelegate {
public:
    virtual ~SinaWeiboRequestDelegate() = default;
    virtual void request_didFinishLoadingWithResult(SinaWeiboRequest*, const Json& result) {}
    // userInfo holds {"error": the network's reply} when the reply was a JSON object.
    virtual void request_didFailWithError(SinaWeiboRequest*, const social::Error& error, const Json& userInfo) {}
};

struct SinaWeiboEndpoints {
    std::string authorizeURL;   // the authorization page
    std::string accessTokenURL; // the code-for-token exchange
    std::string apiBaseURL;     // "statuses/update.json" and the like are relative to it
};

class SinaWeiboRequest : public NSObject {
public:
    const std::string& url() const { return m_url; }
    const Json& params() const { return m_params; }
    void cancel();
    std::string description() const override { return "<SinaWeiboRequest " + social::loggableAddress(m_url) + ">"; }

private:
    friend class SinaWeibo;
    std::string m_url;
    Json m_params;
    Ref<NSURLConnection> m_connection;
};

class SinaWeibo : public NSObject {
public:
    SinaWeibo(std::string appKey, std::string appSecret, std::string redirectURI, const Ref<SinaWeiboDelegate>& delegate);
    ~SinaWeibo() override;

    void setEndpoints(const SinaWeiboEndpoints& e) { m_endpoints = e; }
    const SinaWeiboEndpoints& endpoints() const { return m_endpoints; }
    Ref<SinaWeiboDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<SinaWeiboDelegate>& d) { m_delegate = d; }

    const std::string& accessToken() const { return m_accessToken; }
    void setAccessToken(const std::string& t) { m_accessToken = t; }
    const std::optional<NSDate>& expirationDate() const { return m_expirationDate; }
    void setExpirationDate(const std::optional<NSDate>& d) { m_expirationDate = d; }
    const std::string& userID() const { return m_userID; }
    void setUserID(const std::string& u) { m_userID = u; }
    const std::string& refreshToken() const { return m_refreshToken; }

    bool isLoggedIn() const { return !m_accessToken.empty() && !m_userID.empty() && m_expirationDate.has_value(); }
    bool isAuthorizeExpired() const;
    // Logged in and not expired.
    bool isAuthValid() const { return isLoggedIn() && !isAuthorizeExpired(); }

    // Shows the authorization page; the delegate hears of the outcome.
    void logIn();
    // Forgets the token and tells the delegate.
    void logOut();

    // A request of `path` under the API base (or a full address). Parameters with binary
    // values make a multipart body (files), else a form. The token is added.
    Ref<SinaWeiboRequest> requestWithURL_httpMethod_params_delegate(const std::string& path, const std::string& method,
                                                                    const Json& params,
                                                                    const Ref<SinaWeiboRequestDelegate>& delegate);

    // The login view showing, if any (tests).
    Ref<SinaWeiboAuthorizeView> authorizeView() const { return m_authorizeView.lock(); }

    // Called by the login view.
    bool authorizeView_shouldLoad(SinaWeiboAuthorizeView* view, const std::string& address);
    void authorizeViewDidCancel(SinaWeiboAuthorizeView* view);

    std::string description() const override { return "<SinaWeibo>"; }

private:
    void exchangeCode(const std::string& code);
    void forget();
    std::string m_appKey, m_appSecret, m_redirectURI;
    SinaWeiboEndpoints m_endpoints;
    Weak<SinaWeiboDelegate> m_delegate;
    std::string m_accessToken, m_userID, m_refreshToken;
    std::optional<NSDate> m_expirationDate;
    std::string m_state;
    Weak<SinaWeiboAuthorizeView> m_authorizeView;
    Ref<NSURLConnection> m_tokenConnection;
    std::vector<Ref<SinaWeiboRequest>> m_requests;
};

// The login page: a web view over the whole key window with a close button.
class SinaWeiboAuthorizeView : public UIView, public UIWebViewDelegate {
public:
    explicit SinaWeiboAuthorizeView(const Ref<SinaWeibo>& client);
    void showWithRequest(const NSURLRequest& request);
    void hide();
    void cancel();
    const Ref<UIWebView>& webView() const { return m_webView; }

    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    std::string description() const override { return "<SinaWeiboAuthorizeView>"; }

private:
    Weak<SinaWeibo> m_client;
    Ref<UIWebView> m_webView;
};
