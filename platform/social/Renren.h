#pragma once
// A small Renren client: the one shared client with its session (token, expiry, the secret
// and session key derived from the token, the user id) kept in its own keychain item, the
// general API request, the photo upload and the logout. The login page is shown by the
// program's own popup, which hands the client the token it took (takeSession).
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"
#include "NSURLConnection.h"
#include "SocialSupport.h"

#include <functional>
#include <optional>
#include <vector>

class Renren;
class UIImage;

extern const char* const RenrenErrorDomain;

class RenrenDelegate {
public:
    virtual ~RenrenDelegate() = default;
    virtual void renrenDidLogin(Renren*) {}
    virtual void renren_loginFailWithError(Renren*, const social::Error&) {}
    virtual void renrenDialogDidCancel(Renren*) {}
    virtual void renren_requestDidReturnResponse(Renren*, const Json& response) {}
    virtual void renren_requestFailWithError(Renren*, const social::Error&) {}
    virtual void renrenDidLogout(Renren*) {}
};

struct RenrenSettings {
    std::string appId, appKey;
    std::string apiURL;      // the general API (method=...)
    std::string photoURL;    // photo uploads
};

class Renren : public NSObject {
public:
    static Ref<Renren> sharedRenren();
    // Tests: a new shared client at the next use.
    static void resetSharedForTests();

    void setSettings(const RenrenSettings& s) { m_settings = s; }
    const RenrenSettings& settings() const { return m_settings; }

    Ref<RenrenDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<RenrenDelegate>& d) { m_delegate = d; }
    const std::vector<std::string>& permissions() const { return m_permissions; }
    void setPermissions(const std::vector<std::string>& p) { m_permissions = p; }

    // A token that has not expired (the keychain item is read again, so every screen sees
    // the same login).
    bool isSessionValid();
    const std::string& accessToken() const { return m_accessToken; }
    const std::optional<NSDate>& expirationDate() const { return m_expirationDate; }
    const std::string& secret() const { return m_secret; }
    const std::string& sessionKey() const { return m_sessionKey; }
    const std::string& userID() const { return m_userID; }

    // Keeps the token, derives the secret and session key, saves the session, asks the
    // network for the user id, then tells the delegate renrenDidLogin (or the failure).
    void takeSession(const std::string& token, const std::optional<NSDate>& expiry);
    void saveUserSessionInfo();
    // Forgets the session and deletes its item; the delegate hears renrenDidLogout.
    void logout(const Ref<RenrenDelegate>& delegate);

    // The general API: a form post of the parameters with the token; the reply goes to the
    // delegate. An error code in the reply (or a non-2xx status) is a failure.
    void requestWithParams_andDelegate(const Json& params, const Ref<RenrenDelegate>& delegate);
    // A photo upload (JPEG) with its caption.
    void publishPhotoSimplyWithImage_caption(const Ref<UIImage>& image, const std::string& caption,
                                             const Ref<RenrenDelegate>& delegate);

    static constexpr const char* kKeychainAccount = "RenrenSession";
    std::string description() const override { return "<Renren>"; }

private:
    void load();
    void send(const NSURLRequest& request, std::function<void(const Json&)> onSuccess,
              std::function<void(const social::Error&)> onFailure);
    // Sends the request with its reply or error handed to the delegate.
    void sendToDelegate(const NSURLRequest& request, const Ref<RenrenDelegate>& delegate);
    RenrenSettings m_settings;
    Weak<RenrenDelegate> m_delegate;
    std::vector<std::string> m_permissions;
    std::string m_accessToken, m_secret, m_sessionKey, m_userID;
    std::optional<NSDate> m_expirationDate;
    social::KeptConnections m_connections;
};
