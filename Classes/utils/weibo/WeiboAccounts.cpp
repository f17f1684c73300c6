/*
 * Builds the Sina, Tencent and Renren clients from the packaged settings and moves the Sina login
 * between a client and its stored form. makeSinaWeibo reads what storeSinaWeiboAuthData wrote, so
 * the key names in both must stay the same. The Renren addresses are put together here for the
 * dialogs and the popup.
 */
#include "WeiboAccounts.h"

#include "ServiceHosts.h"
#include "SocialSupport.h"
#include "UIViewController.h"

namespace WeiboAccounts {

const char* const kSinaWeiboAuthData = "SinaWeiboAuthData";

Ref<SinaWeibo> makeSinaWeibo(const Ref<SinaWeiboDelegate>& delegate) {
    auto client = make<SinaWeibo>(ServiceHosts::stringForKey("SinaAppKey"), ServiceHosts::stringForKey("SinaAppSecret"),
                                  ServiceHosts::stringForKey("SinaRedirectUrl"), delegate);
    client->setEndpoints({ServiceHosts::stringForKey("SinaAuthorizeUrl"), ServiceHosts::stringForKey("SinaAccessTokenUrl"),
                          ServiceHosts::stringForKey("SinaApiUrl")});
    const Json data = sinaWeiboAuthData();
    // All three or none: a login stored without its user id, for example, is ignored, and the
    // client starts without a token.
    if (data.contains("AccessTokenKey") && data.contains("ExpirationDateKey") && data.contains("UserIDKey")) {
        client->setAccessToken(social::jsonString(data, "AccessTokenKey"));
        client->setExpirationDate(NSDate::dateWithTimeIntervalSince1970(social::jsonDouble(data, "ExpirationDateKey", 0)));
        client->setUserID(social::jsonString(data, "UserIDKey"));
    }
    return client;
}

Ref<TCWeibo> makeTCWeibo(const Ref<UIViewController>& rootViewController) {
    auto client = make<TCWeibo>(ServiceHosts::stringForKey("TencentAppKey"), ServiceHosts::stringForKey("TencentAppSecret"),
                                ServiceHosts::stringForKey("TencentRedirectUrl"));
    client->setEndpoints({ServiceHosts::stringForKey("TencentAuthorizeUrl"), ServiceHosts::stringForKey("TencentTextPostUrl"),
                          ServiceHosts::stringForKey("TencentPicturePostUrl")});
    client->setRootViewController(rootViewController);
    return client;
}

Ref<Renren> sharedRenren() {
    auto r = Renren::sharedRenren();
    // The client is shared, so each call sets the same object's settings again.
    r->setSettings({ServiceHosts::stringForKey("RenrenAppId"), ServiceHosts::stringForKey("RenrenAppKey"),
                    ServiceHosts::stringForKey("RenrenApiUrl"), ServiceHosts::stringForKey("RenrenPhotoUrl")});
    return r;
}

Json sinaWeiboAuthData() { return social::readLogin(kSinaWeiboAuthData); }

// Builds the dictionary from nothing, without merging what was stored before. The expiry is
// written in seconds since 1970, the unit makeSinaWeibo reads back; a client with no values gives
// an empty dictionary.
void storeSinaWeiboAuthData(const SinaWeibo& client) {
    Json data = Json::object();
    if (!client.accessToken().empty()) data["AccessTokenKey"] = client.accessToken();
    if (client.expirationDate()) data["ExpirationDateKey"] = client.expirationDate()->timeIntervalSince1970();
    if (!client.userID().empty()) data["UserIDKey"] = client.userID();
    if (!client.refreshToken().empty()) data["refresh_token"] = client.refreshToken();
    social::writeLogin(kSinaWeiboAuthData, data);
}

std::string renrenAuthorizationHost() { return ServiceHosts::stringForKey("RenrenAuthHost"); }
std::string renrenWidgetHost() { return ServiceHosts::stringForKey("RenrenWidgetHost"); }
// Joined without a check for slashes, so the host setting must not end in one. RenRenAuthorizeView
// recognises a login by comparing its server address with this exact text, so a login popup must
// be given this value unchanged.
std::string renrenAuthorizeURL() { return renrenAuthorizationHost() + "/oauth/authorize"; }
std::string renrenWidgetCallbackURL() { return renrenWidgetHost() + "/callback.html"; }
std::string renrenWidgetDialogBase() { return renrenWidgetHost() + "/dialog/"; }

} // namespace WeiboAccounts
