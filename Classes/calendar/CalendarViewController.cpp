/*
 * Hosts the month grid and shows the almanac of a tapped day in a dialog. Loading the view hides
 * the bottom menu, fills the navigation bar and creates the grid with this controller as its
 * delegate; destroying the controller brings the menu back. A tapped day arrives in
 * showselectedDate, which asks a fresh LunarDB for its texts and lays them out by fixed
 * coordinates. The dialog is held weakly, so closeDialog does nothing once it is gone.
 */
#include "CalendarViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "LunarDB.h"
#include "NSString.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "huangliViewController.h"

using calendarui::Calendar;

// Counterpart of the hideMenu call in viewDidLoad. The menu returns when the controller is
// destroyed, not when it is popped, so a reference kept elsewhere also keeps the menu hidden.
CalendarViewController::~CalendarViewController() {
    HomeScreen::showMenu();
}

void CalendarViewController::loadView() {
    // Gives a named controller without a layout a plain view of screen size, and leaves a layout
    // that is already registered alone. An empty name is left to the base class.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

void CalendarViewController::viewDidLoad() {
    // Comes before the grid is made, because filling its cells already passes dates to LunarDB,
    // which reports those it refuses.
    huangliViewController::installDateRejectedAlert();
    auto self = selfRef<CalendarViewController>();
    view()->setBackgroundColor(UIColor::colorWithWhite_alpha(0, 0.2));
    HomeScreen::hideMenu();

    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &CalendarViewController::backAction));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "黄历今标.png",
                                                                      self, &CalendarViewController::todayAction));

    m_grid = make<Calendar>(CGRectMake(0, 0, 320, 435));
    m_grid->setCalendarDelegate(self);
    view()->addSubview(m_grid);
}

// Does the work of the grid's resetDate for the grid's own record of today. Setting the current
// date also moves the day, so the chooser opens on today afterwards, and the title is set by hand
// because none of the three grid calls touches it.
void CalendarViewController::todayAction() {
    if (!m_grid) return;
    const calendarui::GregorianDate today = m_grid->m_today();
    m_grid->setM_currentDate(today);
    m_grid->cleanDate();
    m_grid->drawDateGrid(today);
    m_grid->fillInDate(today);
    m_grid->m_dateWords()->setText(stringWithFormat("%d年%d月", int(today.year), int(today.month)));
}

void CalendarViewController::showselectedDate(const NSDate& date) {
    auto engine = make<LunarDB>();
    engine->setSolarDate(date);
    // A refused instant has shown its alert; an engine without a date has nothing to show.
    if (engine->getSolarDate() != std::optional<NSDate>(date)) return;

    // The content covers the whole screen so that a tap anywhere closes the dialog.
    const CGFloat screenHeight = UIScreen::mainScreen()->bounds().size.height;
    auto content = make<UIView>(CGRectMake(0, 0, 320, std::max<CGFloat>(480, screenHeight)));
    content->setBackgroundColor(UIColor::clearColor());
    // Added first and therefore lowest in the content. The images and labels laid over it have
    // user interaction switched off, which lets a tap on them fall through to this button.
    auto closer = UIButton::buttonWithType(UIButtonTypeCustom);
    closer->setFrame(content->bounds());
    closer->setBackgroundColor(UIColor::clearColor());
    closer->addTarget_action_forControlEvents(selfRef<CalendarViewController>(), &CalendarViewController::closeDialog,
                                              UIControlEventTouchUpInside);
    content->addSubview(closer);

    auto image = [&](CGRect frame, const char* name) {
        auto v = make<UIImageView>(frame);
        v->setImage(UIImage::imageNamed(name));
        v->setUserInteractionEnabled(false);
        content->addSubview(v);
    };
    auto f14 = UIFont::fontWithName_size("Helvetica", 14);
    auto label = [&](CGRect frame, const std::string& text, const Ref<UIFont>& font, bool centred) {
        auto l = make<UILabel>(frame);
        l->setBackgroundColor(UIColor::clearColor());
        l->setFont(font);
        l->setText(text);
        if (centred) l->setTextAlignment(NSTextAlignmentCenter);
        l->setUserInteractionEnabled(false);
        content->addSubview(l);
        return l;
    };
    image(CGRectMake(38, 110, 244, 259), "下拉框弹出背景.png");
    image(CGRectMake(42, 115, 234, 30), "下拉框背景.png");
    label(CGRectMake(42, 115, 234, 30), "黄历", UIFont::fontWithName_size("Helvetica-Bold", 18), true);
    image(CGRectMake(42, 150, 234, 3), "下拉框弹出分割线.png");
    const char* icons[] = {"almanac_yi.png", "almanac_ji.png", "almanac_chong.png"};
    // Paired by index with the icons above, so both lists have to keep the same order; the
    // captions and values further down are paired likewise.
    const std::string texts[] = {engine->GetDayYi(), engine->GetDayJi(), engine->GetShengxiaoChong()};
    for (int i = 0; i < 3; ++i) {
        image(CGRectMake(68, 160 + 28 * i, 25, 25), icons[i]);
        label(CGRectMake(113, 160 + 28 * i, 160, 25), texts[i], f14, false);
    }
    const char* captions[] = {"值 神", "彭祖百忌", "星宿位方", "胎神占方"};
    const std::string values[] = {engine->GetDayRijian(), engine->GetPengZuBaiJi(), engine->ChineseConstellation(),
                                  engine->GetTaiSheng()};
    auto tile = UIColor::colorWithPatternImage(UIImage::imageNamed("almanac_yellow.png"));
    // Rows are 20 points apart, starting just below the three icon rows, which end at 216 + 25 =
    // 241. The last row ends at 304 + 18 = 322, exactly where the logo begins, so another row
    // would need the frames below and the background enlarged.
    for (int i = 0; i < 4; ++i) {
        label(CGRectMake(48, 244 + 20 * i, 65, 18), captions[i], f14, true)->setBackgroundColor(tile);
        label(CGRectMake(123, 244 + 20 * i, 150, 18), values[i], f14, false);
    }
    image(CGRectMake(155, 322, 114, 42), "widget_logo.png");

    auto dialog = make<JIXDialog>(CGRectMake(0, 0, 320, screenHeight));
    // A weak reference: the local one keeps the dialog alive up to show, and after that its
    // lifetime is not tied to this controller.
    m_dialog = dialog;
    dialog->setDialogView(content);
    dialog->show();
}

void CalendarViewController::closeDialog() {
    if (auto d = m_dialog.lock()) d->close();
}

void CalendarViewController::backAction() {
    // Without a navigation controller there is nothing to pop and the tap has no effect.
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}
