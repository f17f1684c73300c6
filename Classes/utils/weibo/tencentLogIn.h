#pragma once
// The Tencent Weibo login: the authorization page of the client's app key in the program's
// own popup, with a fresh state; the delegate's success action runs once the client holds the
// login, its failure action with the error. Closing the popup tells nobody.
#include "TCWeibo.h"
#include "tcWeiboauthorizeView.h"

#include <functional>

// The popup shown (the caller need not keep it).
Ref<tcWeiboauthorizeView> tencentLogIn(const Ref<TCWeibo>& client, std::function<void()> onSuccess,
                                       std::function<void(const NSError&)> onFailure);

template <class T>
Ref<tcWeiboauthorizeView> tencentLogIn(const Ref<TCWeibo>& client, const Ref<T>& delegate, void (T::*success)(),
                                       void (T::*failure)(const NSError&)) {
    Weak<T> weak = delegate;
    return tencentLogIn(
        client,
        [weak, success] {
            if (auto d = weak.lock()) (d.get()->*success)();
        },
        [weak, failure](const NSError& e) {
            if (auto d = weak.lock()) (d.get()->*failure)(e);
        });
}
