#pragma once
// The whole client launched through its application delegate against the in-process service
// (the production address of the settings points at it), on the manual clock.
#include "ClientTestSupport.h"
#include "FuvNewAppDelegate.h"
#include "Globals.h"
#include "LocalNotificationCenter.h"
#include "LogoVC.h"
#include "MainViewController.h"
#include "NSLog.h"
#include "RootViewController.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "UIApplication.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "setting.h"

#include <mutex>

class ShellTest : public ClientTest {
protected:
    ShellTest() {
        ServiceHosts::setSettingsForTests(Json{{"ProductionServiceUrl", service.url()}});
        PushCenter::shared()->clearRegistrationFailure();
        LogoVC::setTokenWaitSeconds(5);
        NSLogSetSink([this](const std::string& line) {
            std::lock_guard<std::mutex> lock(m_logMutex);
            m_log.push_back(line);
        });
    }
    ~ShellTest() override {
        NSLogSetSink(nullptr);
        PushCenter::shared()->clearRegistrationFailure();
        LogoVC::setTokenWaitSeconds(5);
    }

    Ref<FuvNewAppDelegate> launch(const Json& options = Json::object()) {
        app = make<FuvNewAppDelegate>();
        UIApplication::sharedApplication()->setDelegate(app);
        UIApplication::sharedApplication()->launchWithOptions(options);
        return app;
    }
    Ref<RootViewController> root() const { return gRootViewController.lock(); }
    Ref<LogoVC> logo() const { return root() ? root()->logoVC() : nullptr; }

    // Runs the loop and moves the manual clock on in small steps until pred holds; each step
    // waits for the replies on their way first (pumpClock).
    bool pump(const std::function<bool()>& pred, double simulatedLimit = 60) { return pumpClock(pred, simulatedLimit, 0.25); }
    bool homePushed() const { return root() && root()->mainVC(); }
    // The start screen's loading thread waits for the push token in real time, and posts on.
    bool clientThreadsBusy() const override { return logo() && logo()->isLoadingThreadBusy(); }
    int count(const std::string& name) { return service->requestCount(name); }

    bool logged(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        for (const auto& line : m_log)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    int loggedCount(const std::string& text) {
        std::lock_guard<std::mutex> lock(m_logMutex);
        int n = 0;
        for (const auto& line : m_log)
            if (line.find(text) != std::string::npos) ++n;
        return n;
    }

    Ref<FuvNewAppDelegate> app;

private:
    std::mutex m_logMutex;
    std::vector<std::string> m_log;
};
