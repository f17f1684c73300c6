#pragma once
// The calendar screen "日历": one month grid, a bar button back to the current month, and a
// tapped day's almanac (宜, 忌, 冲, 值神, 彭祖百忌, 星宿, 胎神) in a dialog that slides down and
// closes at any tap. The bottom menu is hidden while the screen lives.
#include "Calendar.h"
#include "JIXDialog.h"
#include "UIViewController.h"

class CalendarViewController : public UIViewController, public calendarui::CalendarDelegate {
public:
    CalendarViewController() : UIViewController("CalendarViewController") {}
    explicit CalendarViewController(const std::string& nibName) : UIViewController(nibName) {}
    ~CalendarViewController() override;

    void loadView() override;
    void viewDidLoad() override;
    void todayAction();
    // Opens the almanac dialog of the instant's day; nothing when the engine refuses it.
    void showselectedDate(const NSDate& date) override;
    void closeDialog();
    void backAction();

    const Ref<calendarui::Calendar>& m_calendar() const { return m_grid; }
    // The almanac dialog while it is on screen (in the mask window).
    Ref<JIXDialog> t_dialog() const {
        auto d = m_dialog.lock();
        return d && d->superview() ? d : nullptr;
    }

    std::string description() const override { return "<CalendarViewController>"; }

private:
    Ref<calendarui::Calendar> m_grid;
    Weak<JIXDialog> m_dialog;
};
