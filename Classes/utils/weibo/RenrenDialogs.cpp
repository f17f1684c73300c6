/*
 * Opens the Renren login and web dialogs for the shared client and passes their results to that
 * client's delegate. Each start builds the parameters, stores the delegate in the client and shows
 * a popup; the popup later calls one of the two result handlers here. The delegate belongs to the
 * client and not to a popup, so starting another operation also redirects the result of one still
 * open. The popup refers to this object only weakly, so the shared object must still exist when
 * the result arrives.
 */
#include "RenrenDialogs.h"

#include "NSHTTPCookieStorage.h"
#include "NSString.h"
#include "SharedInstance.h"
#include "WeiboAccounts.h"

Ref<RenrenDialogs> RenrenDialogs::shared() {
    return SharedInstance<RenrenDialogs, SharedExit::Destroyed>::get();
}

void RenrenDialogs::resetSharedForTests() { SharedInstance<RenrenDialogs, SharedExit::Destroyed>::reset(); }

Ref<RenRenAuthorizeView> RenrenDialogs::renrenLogIn(const std::vector<std::string>& permissions,
                                                    const Ref<RenrenDelegate>& delegate) {
    auto cookies = NSHTTPCookieStorage::sharedHTTPCookieStorage();
    cookies->deleteCookiesForHost(WeiboAccounts::renrenAuthorizationHost());
    cookies->deleteCookiesForHost(WeiboAccounts::renrenWidgetHost());
    auto renren = WeiboAccounts::sharedRenren();
    // The client's delegate and permissions stay unchanged on this path, and the given delegate is
    // not called.
    if (renren->isSessionValid()) return nullptr;
    renren->setDelegate(delegate);
    renren->setPermissions(permissions);
    // The state is new for each login; the popup compares it with the one in the reply and refuses
    // a result that differs.
    social::Params params{{"client_id", renren->settings().appKey},
                          {"redirect_uri", WeiboAccounts::renrenWidgetCallbackURL()},
                          {"response_type", "token"},
                          {"display", "touch"},
                          {"state", social::randomState()}};
    // Permissions "a" and "b" become the scope "a,b"; with none, the key is left out.
    if (!permissions.empty()) params["scope"] = componentsJoinedByString(permissions, ",");
    auto popup = RenRenAuthorizeView::initWithAuthParams();
    // These setters must come before show(), which posts the request at once.
    popup->setDelegate(selfRef<RenrenDialogs>());
    popup->setParams(params);
    popup->setServerURL(WeiboAccounts::renrenAuthorizeURL());
    popup->show();
    return popup;
}

Ref<RenRenAuthorizeView> RenrenDialogs::renrenWebDialog(const std::string& dialog, const social::Params& given,
                                                        const Ref<RenrenDelegate>& delegate) {
    auto renren = WeiboAccounts::sharedRenren();
    // "app_id" and "display" replace the caller's values, while a given "redirect_uri" or "state"
    // is kept. A given state must not be empty, or the popup refuses the result.
    social::Params params = given;
    params["app_id"] = renren->settings().appId;
    params["display"] = "touch";
    if (!params.count("redirect_uri")) params["redirect_uri"] = WeiboAccounts::renrenWidgetCallbackURL();
    if (!params.count("state")) params["state"] = social::randomState();
    // Replaces an access_token given by the caller; without a valid session the caller's value, if
    // there is one, is sent unchanged.
    if (renren->isSessionValid()) params["access_token"] = percentDecode(renren->accessToken());
    renren->setDelegate(delegate);
    auto popup = RenRenAuthorizeView::initWithAuthParams();
    popup->setDelegate(selfRef<RenrenDialogs>());
    popup->setParams(params);
    // The dialog name is appended as it is: "feed" gives an address ending in "/dialog/feed".
    popup->setServerURL(WeiboAccounts::renrenWidgetDialogBase() + dialog);
    popup->show();
    return popup;
}

// A success goes to the client's takeSession and needs no delegate; failure and cancel are only
// reported, so without a delegate they have no effect. A null popup is treated as an empty
// response.
void RenrenDialogs::renrenLoginDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) {
    auto renren = WeiboAccounts::sharedRenren();
    auto d = renren->delegate();
    const RenrenResponse response = popup ? popup->response() : RenrenResponse{};
    if (kind == RenrenDialogFailed) {
        if (d) d->renren_loginFailWithError(renren.get(), response.error.value_or(social::Error{RenrenErrorDomain, 0, "", 0, nullptr}));
    } else if (kind == RenrenDialogSucceeded) {
        // Stays empty when the reply had no expires_in, so takeSession can tell "no expiry given"
        // from a date.
        std::optional<NSDate> expiry;
        if (response.root.contains("expirationDate"))
            expiry = NSDate::dateWithTimeIntervalSince1970(social::jsonDouble(response.root, "expirationDate", 0));
        renren->takeSession(social::jsonString(response.root, "token"), expiry);
    } else if (d) {
        d->renrenDialogDidCancel(renren.get());
    }
}

void RenrenDialogs::renrenWidgetDialogDone(RenRenAuthorizeView* popup, RenrenDialogResult kind) {
    auto renren = WeiboAccounts::sharedRenren();
    auto d = renren->delegate();
    // A web dialog's result is not stored anywhere here, so without a delegate there is nothing to
    // do.
    if (!d) return;
    const RenrenResponse response = popup ? popup->response() : RenrenResponse{};
    if (kind == RenrenDialogFailed)
        d->renren_requestFailWithError(renren.get(), response.error.value_or(social::Error{RenrenErrorDomain, 0, "", 0, nullptr}));
    else if (kind == RenrenDialogSucceeded) d->renren_requestDidReturnResponse(renren.get(), response.root);
    else d->renrenDialogDidCancel(renren.get());
}
