#pragma once
// Sharing against the in-process service's social stand-ins: a key window with a root screen
// that presents the composers, the share settings pointed at the service, the shared Renren
// objects and the cookie store reset, and every log line kept (no token may show in one).
#include "ClientTestSupport.h"
#include "NSHTTPCookieStorage.h"
#include "NSLog.h"
#include "Renren.h"
#include "RenrenDialogs.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "SocialSupport.h"
#include "UIApplication.h"
#include "UIImage.h"
#include "UIOrientation.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "WeiboAccounts.h"
#include "weiboVC.h"

#include <httplib.h>

#include <mutex>

// The first view of the type in the hierarchy, depth first.
template <class T> Ref<T> findViewOfType(const Ref<UIView>& v) {
    if (!v) return nullptr;
    if (auto t = std::dynamic_pointer_cast<T>(v)) return t;
    for (const auto& s : v->subviews())
        if (auto t = findViewOfType<T>(s)) return t;
    return nullptr;
}

// The share settings pointed at the stand-ins of a service on the port.
inline Json socialSettingsFor(int port) {
    const std::string base = "http://127.0.0.1:" + std::to_string(port) + "/social";
    return Json{
        {"SinaRedirectUrl", base + "/sina/callback"},
        {"SinaAuthorizeUrl", base + "/sina/oauth2/authorize"},
        {"SinaAccessTokenUrl", base + "/sina/oauth2/access_token"},
        {"SinaApiUrl", base + "/sina/2/"},
        {"TencentRedirectUrl", base + "/tencent/callback"},
        {"TencentAuthorizeUrl", base + "/tencent/cgi-bin/oauth2/authorize/ios"},
        {"TencentTextPostUrl", base + "/tencent/api/t/add"},
        {"TencentPicturePostUrl", base + "/tencent/api/t/add_pic"},
        {"RenrenAuthHost", base + "/renren/auth"},
        {"RenrenWidgetHost", base + "/renren/widget"},
        {"RenrenApiUrl", base + "/renren/api/restserver.do"},
        {"RenrenPhotoUrl", base + "/renren/api/restserver.do"},
    };
}

class WeiboTest : public ClientTest {
protected:
    WeiboTest() {
        UIScreen::configure(480, 1);
        ServiceHosts::setSettingsForTests(socialSettingsFor(service->port()));
        Renren::resetSharedForTests();
        RenrenDialogs::resetSharedForTests();
        NSHTTPCookieStorage::sharedHTTPCookieStorage()->deleteAllCookies();
        NSLogSetSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(line);
        });
        window = make<UIWindow>(CGRectMake(0, 0, 320, 480));
        presenter = make<UIViewController>("");
        presenter->setView(make<UIView>(CGRectMake(0, 0, 320, 480)));
        window->setRootViewController(presenter);
        window->makeKeyAndVisible();
    }
    ~WeiboTest() override {
        if (presenter->presentedViewController()) presenter->dismissViewControllerAnimated_completion(false, nullptr);
        clock.advance(5);
        RunLoop::main().runUntilIdle();
        window.reset();
        presenter.reset();
        Renren::resetSharedForTests();
        RenrenDialogs::resetSharedForTests();
        UIOrientation::resetForTests();
        NSLogSetSink(nullptr);
    }

    // The screenshot the share sheet leaves in the temporary folder.
    std::string writeShareImage() {
        auto shot = UIViewCaptureImage(window.get(), 1);
        return ShareFun::saveShareImage(shot);
    }
    Ref<weiboVC> presentComposer(int type, const std::string& text, bool picture = true) {
        if (picture) writeShareImage();
        auto vc = make<weiboVC>("weiboVC");
        vc->setShareText(text);
        vc->setShareImage("weiboShare.png");
        vc->setShareType(type);
        presenter->presentViewController_animated_completion(vc, true, nullptr);
        clock.advance(0.5);
        return vc;
    }
    // Runs the loop and the manual clock on in small steps until pred holds; each step waits
    // for the replies on their way first (pumpClock).
    bool pump(const std::function<bool()>& pred, double simulatedLimit = 10) { return pumpClock(pred, simulatedLimit, 0.1); }

    // Stored logins as a finished login leaves them.
    std::string bindSina(double lifetime = 86400) {
        const std::string token = service->social().issueToken("sina", "1900000001", lifetime);
        social::writeLogin("SinaWeiboAuthData", Json{{"AccessTokenKey", token},
                                                     {"ExpirationDateKey", clock.now() + lifetime},
                                                     {"UserIDKey", "1900000001"}});
        return token;
    }
    std::string bindTencent(double lifetime = 604800) {
        const std::string token = service->social().issueToken("tencent", "", lifetime);
        auto client = WeiboAccounts::makeTCWeibo(nullptr);
        client->takeLogin("access_token=" + token + "&expires_in=" + std::to_string(int(lifetime)) + "&openid=0A1B2C3D4E5F");
        return token;
    }
    std::string bindRenren(double lifetime = 2592000) {
        const std::string token = service->social().issueToken("renren", "880001", lifetime);
        social::writeLogin(Renren::kKeychainAccount, Json{{"access_token", token}, {"expires", clock.now() + lifetime},
                                                          {"secret", "s"}, {"session_key", "k"}, {"uid", "880001"}});
        return token;
    }

    // The Location of a stand-in grant or refusal, as the authorization page's link leads.
    std::string standInDecision(const std::string& authorizeAddress, bool grant) {
        httplib::Client cli("127.0.0.1", service->port());
        const auto path = authorizeAddress.substr(authorizeAddress.find("/social/"));
        const auto q = path.find('?');
        auto res = cli.Get((path.substr(0, q) + (grant ? "/grant" : "/deny") + (q == std::string::npos ? "" : path.substr(q))).c_str());
        return res && res->status == 302 ? res->get_header_value("Location") : "";
    }

    template <class T> static Ref<T> findView(const Ref<UIView>& v) { return findViewOfType<T>(v); }
    template <class T> Ref<T> onScreen() { return findView<T>(window); }

    std::vector<std::string> logLines() {
        std::lock_guard<std::mutex> lock(m_logMutex);
        return m_log;
    }
    // No log line holds any of the secrets.
    void expectNotLogged(const std::vector<std::string>& secrets) {
        for (const auto& line : logLines())
            for (const auto& s : secrets)
                if (!s.empty()) {
                    EXPECT_EQ(line.find(s), std::string::npos) << line;
                }
    }
    std::vector<std::string> alertMessages() const {
        std::vector<std::string> out;
        for (const auto& a : panels.alerts) out.push_back(a.message);
        return out;
    }

    Ref<UIWindow> window;
    Ref<UIViewController> presenter;

private:
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};
