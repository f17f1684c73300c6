#pragma once
// The client's network failure alert ("晴屿", "请检查网络连接！", "确定"), shown once at a time:
// while the last one is on screen or waiting in the alert queue, another failure adds no
// second alert behind it. A screen keeps its own, or shares the client's one.
#include "UIAlertView.h"

class FailureAlert {
public:
    void show() {
        if (m_alert && m_alert->isPending()) return;
        m_alert = make<UIAlertView>("晴屿", "请检查网络连接！", nullptr, "确定");
        m_alert->show();
    }
    // The one shared by screens that keep none of their own.
    static void showShared() {
        static FailureAlert* const shared = new FailureAlert;
        shared->show();
    }

private:
    Ref<UIAlertView> m_alert;
};
