/*
 * Starts a login by giving the client its result handlers, building the authorization address and
 * showing the popup with the client as its delegate. A null client returns null, and neither
 * handler is called.
 */
#include "tencentLogIn.h"

#include "NSLog.h"
#include "ServiceHosts.h"
#include "SocialSupport.h"

Ref<tcWeiboauthorizeView> tencentLogIn(const Ref<TCWeibo>& client, std::function<void()> onSuccess,
                                       std::function<void(const NSError&)> onFailure) {
    if (!client) return nullptr;
    client->setLoginHandlers(std::move(onSuccess), std::move(onFailure));
    // Has to be settled before the address is built, because the same redirect goes into the query
    // and into the popup's check.
    if (client->redirectURI().empty()) client->setRedirectURI(ServiceHosts::stringForKey("TencentRedirectUrl"));
    const std::string state = social::randomState();
    const std::string url = social::addressWithQuery(client->endpoints().authorizeURL, {{"client_id", client->appKey()},
                                                                                        {"response_type", "token"},
                                                                                        {"redirect_uri", client->redirectURI()},
                                                                                        {"appfrom", "ios"},
                                                                                        {"htmlVersion", "1"},
                                                                                        {"state", state}});
    // The popup refers to its delegate only weakly, so something else must keep the client alive
    // until the login ends.
    auto popup = tcWeiboauthorizeView::initWithURLString_delegate(url, client);
    // This must be the very state placed in the query and must be set before show, or the
    // returning redirect would be rejected.
    popup->setExpectedRedirect_state(client->redirectURI(), state);
    NSLog("tencentLogIn: authorization at %s", social::loggableAddress(url).c_str());
    popup->show();
    return popup;
}
