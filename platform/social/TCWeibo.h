#pragma once
// A small Tencent Weibo client: the login it takes from the text of an authorization
// redirect's fragment, kept in its own keychain item, and text and picture posts. The login
// page itself is shown by whoever starts the login (the program's own popup), which reports
// back through tcWeiboauthorizeViewDelegate.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"
#include "NSURLConnection.h"
#include "SocialSupport.h"

#include <functional>
#include <optional>

class UIView;
class UIViewController;

// What a login popup reports: the text after "#" of the address that carried the token, or
// an error.
class tcWeiboauthorizeViewDelegate {
public:
    virtual ~tcWeiboauthorizeViewDelegate() = default;
    virtual void authorize_didSucceedWithAccessToken(UIView* popup, const std::string& tokenText) = 0;
    virtual void authorize_didFailuredWithError(UIView* popup, const NSError& error) = 0;
};

extern const char* const TCWeiboErrorDomain;
extern const char* const TCWeiboErrorCodeKey; // the details entry of the library's error code

struct TCWeiboEndpoints {
    std::string authorizeURL;  // the authorization page
    std::string textPostURL;   // text posts
    std::string picturePostURL; // picture posts
};

class TCWeibo : public NSObject, public tcWeiboauthorizeViewDelegate {
public:
    using Success = std::function<void(const Json& result)>;
    using Failure = std::function<void(const NSError& error)>;

    TCWeibo(std::string appKey, std::string appSecret, std::string redirectURI);
    ~TCWeibo() override;

    void setEndpoints(const TCWeiboEndpoints& e) { m_endpoints = e; }
    const TCWeiboEndpoints& endpoints() const { return m_endpoints; }
    const std::string& appKey() const { return m_appKey; }
    const std::string& redirectURI() const { return m_redirectURI; }
    void setRedirectURI(const std::string& r) { m_redirectURI = r; }
    Ref<UIViewController> rootViewController() const { return m_rootViewController.lock(); }
    void setRootViewController(const Ref<UIViewController>& vc) { m_rootViewController = vc; }

    // The login of the keychain item, until it expires ("" then, and the item is gone).
    std::string openid();
    const std::string& accessToken() const { return m_login.accessToken; }
    const std::string& name() const { return m_login.name; }

    // The login handlers of the next popup outcome (set by whoever starts the login).
    void setLoginHandlers(std::function<void()> onSuccess, std::function<void(const NSError&)> onFailure);
    // Takes the login from the fragment text ("access_token=...&expires_in=...&openid=...").
    // False when the text holds no token and open id.
    bool takeLogin(const std::string& tokenText);
    // Forgets the login and deletes its item.
    void logOut();

    // Posts. The callbacks run on the main thread; a post fails on a non-2xx status or a
    // non-zero "ret" in the reply; an expired-token reply forgets the login.
    void postTextTweetWithFormat_content_clientIP_longitude_latitude_parReserved_delegate_onSucess_onFailure(
        const std::string& format, const std::string& content, const std::string& clientIP,
        const std::optional<double>& longitude, const std::optional<double>& latitude, const Json& reserved,
        Success onSuccess, Failure onFailure);
    void postPictureTweetWithFormat_content_clientIP_pic_compatibleFlag_longitude_latitude_parReserved_delegate_onSucess_onFailure(
        const std::string& format, const std::string& content, const std::string& clientIP, const std::string& jpegBytes,
        const std::string& compatibleFlag, const std::optional<double>& longitude, const std::optional<double>& latitude,
        const Json& reserved, Success onSuccess, Failure onFailure);

    // tcWeiboauthorizeViewDelegate
    void authorize_didSucceedWithAccessToken(UIView* popup, const std::string& tokenText) override;
    void authorize_didFailuredWithError(UIView* popup, const NSError& error) override;

    static constexpr const char* kKeychainAccount = "TencentWeiboAuthData";
    std::string description() const override { return "<TCWeibo>"; }

private:
    struct Login {
        std::string accessToken, openid, openkey, name, refreshToken;
        double expires = 0; // seconds since 1970
    };
    void load();
    void send(const NSURLRequest& request, Success onSuccess, Failure onFailure);
    social::Params common(const std::string& format, const std::string& content, const std::string& clientIP,
                          const std::optional<double>& lon, const std::optional<double>& lat, const Json& reserved) const;
    std::string m_appKey, m_appSecret, m_redirectURI;
    TCWeiboEndpoints m_endpoints;
    Weak<UIViewController> m_rootViewController;
    Login m_login;
    std::function<void()> m_onLoginSuccess;
    std::function<void(const NSError&)> m_onLoginFailure;
    social::KeptConnections m_connections;
};
