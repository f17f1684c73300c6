/*
 * Builds the almanac day page in code and refills it whenever the day changes. viewDidLoad lays
 * out the controls, makes the engine and shows the current moment; after that the today button,
 * the date chooser and the swipes all lead to updateView, which sets the engine's date and copies
 * eleven strings into the labels. Two pieces of state go together: the engine's own date and
 * m_current, the day a swipe counts from. A label's position in m_labels decides which string it
 * gets.
 */
#include "huangliViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "NSDateFormatter.h"
#include "NSLog.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

namespace {

// A "yyyy-MM-dd" day as its local midnight.
NSDate localMidnight(const std::string& day) {
    // A text that fails to parse yields a default-constructed NSDate, not an error, so kFirstDay
    // and kLastDay must keep to this pattern.
    NSDateFormatter f("yyyy-MM-dd");
    return f.dateFromString(day).value_or(NSDate());
}

// Reduces a moment to a whole day number by dropping the time of day, so that two moments of one
// calendar day compare equal: 00:00 and 15:00 on 2049-12-31 give the same value.
std::int32_t civilDayOf(const NSDate& date) {
    const NSDateComponents c = NSCalendar::components(date);
    return lunarcal::dayNumber(c.year, c.month, c.day);
}

Ref<UILabel> makeLabel(CGRect frame, const Ref<UIColor>& color, const Ref<UIFont>& font, bool centred) {
    return ViewFactory::clearLabel(frame, "", font, color, centred ? NSTextAlignmentCenter : NSTextAlignmentLeft);
}

Ref<UIColor> almanacGreen() { return UIColor::colorWithRed_green_blue_alpha(0.16, 0.6, 0.2, 1); }

} // namespace

void huangliViewController::installDateRejectedAlert() {
    // The handler is set on the LunarDB class, not on one engine, so later page loads need not set
    // it again.
    static bool installed = false;
    if (installed) return;
    installed = true;
    LunarDB::setDateRejectedHandler([](const std::string& title, const std::string& message, const std::string& button) {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle(title, message, button, "");
    });
}

// Undoes the hideMenu of viewDidLoad. It runs when the last reference to the page goes, so
// whatever holds the page longer also delays the menu's return.
huangliViewController::~huangliViewController() {
    HomeScreen::showMenu();
}

void huangliViewController::loadView() {
    // A name with no layout yet gets a plain screen-sized view, registered before the base
    // loadView runs. An empty name is passed on to the base class unregistered.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

void huangliViewController::viewDidLoad() {
    // Comes before the updateView at the end, so that a date refused on the first load already
    // brings up the alert.
    installDateRejectedAlert();
    auto self = selfRef<huangliViewController>();
    view()->setBackgroundColor(UIColor::clearColor());
    HomeScreen::hideMenu();

    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &huangliViewController::backAction));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "黄历今标.png",
                                                                      self, &huangliViewController::todayAction));

    // One recognizer per direction, both with the same handler, which reads the direction back
    // from the recognizer that fired.
    for (UISwipeGestureRecognizerDirection d : {UISwipeGestureRecognizerDirectionRight, UISwipeGestureRecognizerDirectionLeft}) {
        auto swipe = make<UISwipeGestureRecognizer>(self, &huangliViewController::swipeGestureHandler);
        swipe->setDirection(d);
        view()->addGestureRecognizer(swipe);
    }

    auto bg = make<UIImageView>(CGRectMake(0, 0, 320, 380));
    bg->setImage(UIImage::imageNamed("日历背景.png"));
    view()->addSubview(bg);

    auto f15 = UIFont::fontWithName_size("Helvetica", 15);
    auto f14 = UIFont::fontWithName_size("Helvetica", 14);
    m_labels[0] = makeLabel(CGRectMake(50, 20, 220, 20), almanacGreen(), f15, true);
    m_labels[1] = makeLabel(CGRectMake(50, 40, 220, 80), almanacGreen(), UIFont::fontWithName_size("Helvetica-Bold", 75), true);
    m_labels[2] = makeLabel(CGRectMake(50, 120, 220, 20), UIColor::blackColor(), f15, true);
    m_labels[3] = makeLabel(CGRectMake(50, 140, 220, 20), UIColor::blackColor(), f15, true);
    for (int i = 0; i < 4; ++i) view()->addSubview(m_labels[i]);

    // A clear button over the four date labels takes the taps. It is added after them so that it
    // lies on top, and it spans x 40 to 280 against their 50 to 270.
    auto block = UIButton::buttonWithType(UIButtonTypeCustom);
    block->setFrame(CGRectMake(40, 20, 240, 140));
    block->setBackgroundColor(UIColor::clearColor());
    block->addTarget_action_forControlEvents(self, &huangliViewController::pickDate, UIControlEventTouchUpInside);
    view()->addSubview(block);

    // 宜, 忌 and 冲 with their icons.
    const char* icons[] = {"almanac_yi.png", "almanac_ji.png", "almanac_chong.png"};
    // Rows at y 190, 218 and 246 fill slots 4, 5 and 6.
    for (int i = 0; i < 3; ++i) {
        const CGFloat y = 190 + 28 * i;
        auto icon = make<UIImageView>(CGRectMake(60, y, 25, 25));
        icon->setImage(UIImage::imageNamed(icons[i]));
        view()->addSubview(icon);
        m_labels[4 + i] = makeLabel(CGRectMake(115, y, 160, 25), UIColor::blackColor(), f14, false);
        view()->addSubview(m_labels[4 + i]);
    }
    // The four captioned rows.
    const char* captions[] = {"值 神", "彭祖百忌", "星宿位方", "胎神占方"};
    auto tile = UIColor::colorWithPatternImage(UIImage::imageNamed("almanac_yellow.png"));
    // Rows at y 274, 294, 314 and 334 fill slots 7 to 10. The index picks both caption and slot,
    // so the captions must keep the order of the last four texts in updateView.
    for (int i = 0; i < 4; ++i) {
        const CGFloat y = 274 + 20 * i;
        auto caption = makeLabel(CGRectMake(40, y, 65, 18), UIColor::blackColor(), f14, true);
        caption->setBackgroundColor(tile);
        caption->setText(captions[i]);
        view()->addSubview(caption);
        m_labels[7 + i] = makeLabel(CGRectMake(115, y, 160, 18), UIColor::blackColor(), f14, false);
        view()->addSubview(m_labels[7 + i]);
    }

    // The engine and the first update come last, because updateView returns at once without an
    // engine and skips labels that do not exist yet.
    m_engine = make<LunarDB>();
    updateView(NSDate::date());
}

void huangliViewController::updateView(const NSDate& date) {
    if (!m_engine) return;
    m_engine->setSolarDate(date);
    // A refused date leaves the engine on its previous date (the alert has been shown): the
    // page keeps what it showed.
    if (m_engine->getSolarDate() != std::optional<NSDate>(date)) return;
    // Only an accepted date becomes the base for swipes. If the very first one is refused,
    // m_current stays empty and swipe does nothing until a date is accepted.
    m_current = date;
    const LunarDB& e = *m_engine;
    // The order here is the order of m_labels: 0 to 3 the date block, 4 to 6 the icon rows, 7 to
    // 10 the captioned rows. Move an entry only together with its label.
    const std::string texts[11] = {e.SolorDateString() + " " + e.SolorWeekDayString(),
                                   e.SolorDayString(),
                                   e.ChineseDateString(),
                                   e.GanZhiDateString(),
                                   e.GetDayYi(),
                                   e.GetDayJi(),
                                   e.GetShengxiaoChong(),
                                   e.GetDayRijian(),
                                   e.GetPengZuBaiJi(),
                                   e.ChineseConstellation(),
                                   e.GetTaiSheng()};
    for (int i = 0; i < 11; ++i)
        if (m_labels[i]) m_labels[i]->setText(texts[i]);
}

void huangliViewController::todayAction() { updateView(NSDate::date()); }

void huangliViewController::pickDate() {
    auto picker = make<datePickView>(CGRectMake(0, 0, 320, 260));
    picker->setDelegate(selfRef<huangliViewController>());
    picker->setMinDate_andMaxDate(localMidnight(kFirstDay), localMidnight(kLastDay));
    // Without a shown date (the clock outside the engine's years) the chooser starts from
    // now, kept within its bounds.
    picker->setDate(m_engine && m_engine->getSolarDate() ? *m_engine->getSolarDate() : NSDate::date());
    // The local reference ends with this method; from here the dialog keeps the chooser alive as
    // its content.
    picker->showDatePickDlg();
}

void huangliViewController::didSelectDate_withDate(datePickView*, const NSDate& date) { updateView(date); }

NSDate huangliViewController::getPriousDateFromDate_withDay(const NSDate& date, int n) const {
    return NSCalendar::dateByAddingDays(date, n);
}

void huangliViewController::swipeGestureHandler(UIGestureRecognizer* recognizer) {
    auto* swipeRecognizer = dynamic_cast<UISwipeGestureRecognizer*>(recognizer);
    if (swipeRecognizer) swipe(swipeRecognizer->direction());
}

// Moves m_current by one calendar day and checks the result before the engine sees it, so a swipe
// past either end is ignored without an alert. From 2049-12-31 15:00 a left swipe gives
// 2050-01-01, one day above the upper bound, and the page stays. From 2049-12-30 15:00 it gives
// 2049-12-31 15:00, which is later than the bound's midnight but has the same day number, so it is
// shown.
void huangliViewController::swipe(UISwipeGestureRecognizerDirection direction) {
    if (!m_current) return;
    const int n = direction == UISwipeGestureRecognizerDirectionRight ? -1 : 1;
    const NSDate next = getPriousDateFromDate_withDay(*m_current, n);
    // Bounds by the civil date, so the last and first days are reached at any time of day.
    const std::int32_t day = civilDayOf(next);
    if (day < civilDayOf(localMidnight(kFirstDay)) || day > civilDayOf(localMidnight(kLastDay))) return;
    updateView(next);
}

void huangliViewController::backAction() {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
