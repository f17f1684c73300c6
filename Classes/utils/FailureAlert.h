#pragma once
// A screen's network failure alert ("晴屿", "请检查网络连接！", "确定"), shown once at a time: while
// the last one is on screen or waiting in the alert queue, another failure of the same screen
// adds no second alert behind it.
#include "UIAlertView.h"

class FailureAlert {
public:
    void show() {
        if (m_alert && m_alert->isPending()) return;
        m_alert = make<UIAlertView>("晴屿", "请检查网络连接！", nullptr, "确定");
        m_alert->show();
    }

private:
    Ref<UIAlertView> m_alert;
};
