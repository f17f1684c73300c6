/*
 * Holds one login session for the whole program and sends API calls with its token. The members
 * mirror a keychain item: load() replaces them from it, saveUserSessionInfo() writes them to it
 * and logout() clears both, so a change that is not saved is lost at the next load(). Requests go
 * through send(), which builds the social::Error for a failed one and ends the session itself when
 * the reply's code says it is no longer good. Callbacks hold the client weakly, so a reply that
 * comes after it is gone is dropped.
 */
#include "Renren.h"

#include "NSLog.h"
#include "NSString.h"
#include "SharedInstance.h"
#include "UIImage.h"

const char* const RenrenErrorDomain = "RenrenErrorDomain";

namespace {
// The reply codes that say the session is no longer good.
bool isSessionError(int code) { return code == 450 || code == 451 || code == 452 || code == 453 || code == 2002; }
} // namespace

Ref<Renren> Renren::sharedRenren() {
    Ref<Renren> r = SharedInstance<Renren, SharedExit::Destroyed>::get();
    r->load();
    return r;
}

void Renren::resetSharedForTests() { SharedInstance<Renren, SharedExit::Destroyed>::reset(); }

void Renren::load() {
    const Json item = social::readLogin(kKeychainAccount);
    m_accessToken = social::jsonString(item, "access_token");
    m_secret = social::jsonString(item, "secret");
    m_sessionKey = social::jsonString(item, "session_key");
    m_userID = social::jsonString(item, "uid");
    // An item without an expiry clears the date left from an earlier session, and isSessionValid()
    // then answers false.
    if (item.contains("expires")) m_expirationDate = NSDate::dateWithTimeIntervalSince1970(social::jsonDouble(item, "expires", 0));
    else m_expirationDate.reset();
}

bool Renren::isSessionValid() {
    load();
    return !m_accessToken.empty() && m_expirationDate && NSDate::date() < *m_expirationDate;
}

void Renren::takeSession(const std::string& token, const std::optional<NSDate>& expiry) {
    m_accessToken = token;
    m_expirationDate = expiry;
    // A token reads "<app id>|<session key>|<signature>"; the secret is the part after the
    // last "|" (the whole token when it has no parts).
    const auto parts = componentsSeparatedByString(token, "|");
    // With "12|ab|cd" the session key is "ab" and the secret "cd"; "12|ab" gives "ab" for both,
    // and "abc" gives "abc" for both.
    m_sessionKey = parts.size() >= 2 ? parts[1] : token;
    m_secret = parts.back();
    // An earlier user's id must not be saved beside the new token, so it stays empty until the
    // reply below brings the new one.
    m_userID.clear();
    // Saved before the request goes out, because sharedRenren() and isSessionValid() reload the
    // members from the item and would otherwise bring back the old session.
    saveUserSessionInfo();
    Weak<Renren> weak = selfRef<Renren>();
    send(social::formRequest(m_settings.apiURL, {{"method", "users.getLoggedInUser"}, {"access_token", m_accessToken},
                                                 {"format", "JSON"}, {"v", "1.0"}}),
         [weak](const Json& reply) {
             auto self = weak.lock();
             if (!self) return;
             self->m_userID = social::jsonString(reply, "uid");
             // Saved again with the id, before the delegate is told, so that a reload from its
             // callback does not lose the id.
             self->saveUserSessionInfo();
             NSLog("Renren: logged in");
             if (auto d = self->delegate()) d->renrenDidLogin(self.get());
         },
         [weak](const social::Error& e) {
             auto self = weak.lock();
             if (!self) return;
             if (auto d = self->delegate()) d->renren_loginFailWithError(self.get(), e);
         });
}

void Renren::saveUserSessionInfo() {
    Json item = Json::object();
    if (!m_accessToken.empty()) {
        item = {{"access_token", m_accessToken}, {"secret", m_secret}, {"session_key", m_sessionKey}};
        // The key is left out when there is no date, since load() goes by its presence.
        if (m_expirationDate) item["expires"] = m_expirationDate->timeIntervalSince1970();
        if (!m_userID.empty()) item["uid"] = m_userID;
    }
    social::writeLogin(kKeychainAccount, item);
}

void Renren::logout(const Ref<RenrenDelegate>& delegate) {
    m_accessToken.clear();
    m_secret.clear();
    m_sessionKey.clear();
    m_userID.clear();
    m_expirationDate.reset();
    social::deleteLogin(kKeychainAccount);
    if (delegate) delegate->renrenDidLogout(this);
}

void Renren::requestWithParams_andDelegate(const Json& params, const Ref<RenrenDelegate>& delegate) {
    // The caller's params are laid over these defaults, so one named "v" replaces "1.0". Strings
    // go out as they are, other values as JSON text (the number 5 as "5"), and params that are not
    // an object add nothing.
    social::Params form{{"access_token", m_accessToken}, {"format", "JSON"}, {"v", "1.0"}};
    if (params.is_object())
        for (const auto& [k, v] : params.items()) form[k] = v.is_string() ? v.get<std::string>() : JSONWrite(v);
    sendToDelegate(social::formRequest(m_settings.apiURL, form), delegate);
}

void Renren::publishPhotoSimplyWithImage_caption(const Ref<UIImage>& image, const std::string& caption,
                                                 const Ref<RenrenDelegate>& delegate) {
    std::vector<social::Part> parts{{"method", "photos.upload", "", ""},
                                    {"access_token", m_accessToken, "", ""},
                                    {"format", "JSON", "", ""},
                                    {"v", "1.0", "", ""},
                                    {"caption", caption, "", ""},
                                    {"upload", UIImageJPEGRepresentation(image.get(), 1.0), "upload.jpg", "image/jpeg"}};
    sendToDelegate(social::multipartRequest(m_settings.photoURL, parts), delegate);
}

void Renren::send(const NSURLRequest& request, std::function<void(const Json&)> onSuccess,
                  std::function<void(const social::Error&)> onFailure) {
    social::sendForJson(
        m_connections, selfRef<Renren>(), "Renren", request,
        [](const Json& reply) { return !reply.contains("error_code"); },
        [](Renren& self, const NSHTTPURLResponse& response, const std::optional<Json>& parsed,
           const std::optional<NSError>& failure) {
            // Starts from the HTTP status and is refined below. A reply
            // {"error_code":452,"error_msg":"x"} with status 200 ends as code 452, message "x",
            // status 200; an empty object with status 500 keeps code 500 and "HTTP 500".
            social::Error e{RenrenErrorDomain, response.statusCode, "HTTP " + std::to_string(response.statusCode),
                            response.statusCode, nullptr};
            if (failure) {
                e.domain = failure->domain;
                e.code = failure->code;
                e.message = failure->description;
            } else if (parsed && parsed->is_object()) {
                e.reply = *parsed;
                e.code = social::jsonInt(*parsed, "error_code", e.code);
                if (!social::jsonString(*parsed, "error_msg").empty()) e.message = social::jsonString(*parsed, "error_msg");
                // No delegate is passed, so renrenDidLogout is not sent; the requester learns of
                // it from the returned error, by which time the session is already cleared.
                if (isSessionError(e.code)) self.logout(nullptr);
            }
            return e;
        },
        std::move(onSuccess), std::move(onFailure));
}

void Renren::sendToDelegate(const NSURLRequest& request, const Ref<RenrenDelegate>& delegate) {
    Weak<Renren> weak = selfRef<Renren>();
    // The delegate is not kept alive by its request; if it is gone when the reply comes, the
    // outcome is dropped.
    Weak<RenrenDelegate> wd = delegate;
    send(request,
         [weak, wd](const Json& reply) {
             auto self = weak.lock();
             if (auto d = wd.lock(); self && d) d->renren_requestDidReturnResponse(self.get(), reply);
         },
         [weak, wd](const social::Error& e) {
             auto self = weak.lock();
             if (auto d = wd.lock(); self && d) d->renren_requestFailWithError(self.get(), e);
         });
}
