#pragma once
// The almanac day page "中国黄历": the Gregorian date and weekday, the day in large type, the
// lunar and stem-branch dates and the seven almanac entries of one day, all read from the
// page's own engine. A swipe moves a day, the date block opens the date chooser, the right
// bar button returns to today. The bottom menu is hidden while the page lives.
#include "LunarDB.h"
#include "UIGestureRecognizer.h"
#include "UILabel.h"
#include "UIViewController.h"
#include "datePickView.h"

#include <optional>

class huangliViewController : public UIViewController, public datePickViewDelegate {
public:
    // The chooser's and the swipes' bounds: local midnights of these days.
    static constexpr const char* kFirstDay = "1900-01-31";
    static constexpr const char* kLastDay = "2049-12-31";

    huangliViewController() : UIViewController("huangliViewController") {}
    explicit huangliViewController(const std::string& nibName) : UIViewController(nibName) {}
    ~huangliViewController() override;

    // Lets the engine's rejected dates show the system alert ("晴屿", "超出可转换的日期！",
    // "确定"); done once for all the calendar screens.
    static void installDateRejectedAlert();

    void loadView() override;
    void viewDidLoad() override;

    // Shows the date. A date the engine refuses leaves the page as it was (after the alert).
    void updateView(const NSDate& date);
    void todayAction();
    void pickDate();
    void didSelectDate_withDate(datePickView* picker, const NSDate& date) override;
    // The same time of day n calendar days later (earlier for negative n), device's zone.
    NSDate getPriousDateFromDate_withDay(const NSDate& date, int n) const;
    void swipeGestureHandler(UIGestureRecognizer* recognizer);
    // The day before (right) or after (left), unless its date lies outside the bounds.
    void swipe(UISwipeGestureRecognizerDirection direction);
    void backAction();

    const std::optional<NSDate>& m_currentDate() const { return m_current; }
    const Ref<LunarDB>& m_lunarDB() const { return m_engine; }
    const Ref<UILabel>& m_dateAndWeek() const { return m_labels[0]; }
    const Ref<UILabel>& m_day() const { return m_labels[1]; }
    const Ref<UILabel>& m_chineseDate() const { return m_labels[2]; }
    const Ref<UILabel>& m_ganzhiDate() const { return m_labels[3]; }
    const Ref<UILabel>& m_dayYi() const { return m_labels[4]; }
    const Ref<UILabel>& m_dayJi() const { return m_labels[5]; }
    const Ref<UILabel>& m_dayChong() const { return m_labels[6]; }
    const Ref<UILabel>& m_zhishen() const { return m_labels[7]; }
    const Ref<UILabel>& m_pengZuBaiJi() const { return m_labels[8]; }
    const Ref<UILabel>& m_xingxiu() const { return m_labels[9]; }
    const Ref<UILabel>& m_taishen() const { return m_labels[10]; }

    std::string description() const override { return "<huangliViewController>"; }

private:
    Ref<LunarDB> m_engine;
    std::optional<NSDate> m_current;
    Ref<UILabel> m_labels[11];
};
