#pragma once
// The share accounts' clients made from the packaged settings (app keys, secrets, redirect
// addresses, endpoints), and the Sina Weibo login kept as one keychain item in the
// `SinaWeiboAuthData` form: {"AccessTokenKey", "ExpirationDateKey" (seconds since 1970),
// "UserIDKey", "refresh_token"}, a key without a value left out.
#include "Json.h"
#include "Renren.h"
#include "SinaWeibo.h"
#include "TCWeibo.h"

class UIViewController;

namespace WeiboAccounts {

// A Sina Weibo client; it takes token, expiry and user id from the stored login when all
// three are there (the refresh token is not restored).
Ref<SinaWeibo> makeSinaWeibo(const Ref<SinaWeiboDelegate>& delegate);
// A Tencent Weibo client that may present its screens on the given screen.
Ref<TCWeibo> makeTCWeibo(const Ref<UIViewController>& rootViewController);
// The shared Renren client with the packaged settings.
Ref<Renren> sharedRenren();

// The stored Sina Weibo login ({} when there is none).
Json sinaWeiboAuthData();
// Writes the client's login (an empty dictionary deletes the item).
void storeSinaWeiboAuthData(const SinaWeibo& client);
extern const char* const kSinaWeiboAuthData;

// The Renren addresses of the settings.
std::string renrenAuthorizeURL();    // authorization host + "/oauth/authorize"
std::string renrenWidgetCallbackURL(); // widget host + "/callback.html"
std::string renrenWidgetDialogBase();  // widget host + "/dialog/"
std::string renrenAuthorizationHost();
std::string renrenWidgetHost();

} // namespace WeiboAccounts
