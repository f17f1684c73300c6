/*
 * Shows the forecast days as a table whose rows are built on request from m_dataSource. setData
 * may come before or after the view loads, since the table reads the list whenever it asks for
 * rows. Loading the view slides the shared bottom menu off the screen, and backClick pops the
 * screen and slides it back, so the two calls form a pair.
 */
#include "aWeekWeather.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "MenuViewController.h"
#include "ProgressOverlay.h"
#include "UIBarButtonItem.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

namespace {
Ref<UILabel> whiteLabel(CGRect f, const std::string& text, CGFloat size) {
    return ViewFactory::clearLabel(f, text, UIFont::fontWithName_size("Helvetica", size), UIColor::whiteColor(),
                                   NSTextAlignmentCenter);
}
// A code with no name in the table gives null, and the row then has no picture in that place.
Ref<UIImage> iconFor(const std::string& code) {
    std::string name = imageNameInTable(gWeatherIconTable, code);
    return name.empty() ? nullptr : UIImage::imageNamed(name);
}
// The day icon as the row's window shows it: the icon's week art ("week_" and its name), which
// holds the whole glyph where the window falls; the icon itself where there is none.
Ref<UIImage> croppedIconFor(const std::string& code) {
    std::string name = imageNameInTable(gWeatherIconTable, code);
    // Tested before the prefix is added, or the lookup would ask for a bare "week_".
    if (name.empty()) return nullptr;
    if (auto art = UIImage::imageNamed("week_" + name)) return art;
    return UIImage::imageNamed(name);
}
} // namespace

void aWeekWeather::setData(const std::vector<Ref<FcModel>>& days) {
    m_dataSource = days;
    // Before viewDidLoad there is no table yet; the stored list is picked up once it exists.
    if (m_table) m_table->reloadData();
}

void aWeekWeather::viewDidLoad() {
    auto v = view();
    v->setBackgroundColor(UIColor::clearColor());
    hideMenuVC();
    creatNagBar();
    // The table fills the screen's view down to its foot on either screen height (the view
    // takes its height from the navigation controller after loading).
    m_table = ViewFactory::clearTable(CGRectMake(0, 0, 320, v->bounds().size.height), selfRef<aWeekWeather>());
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleHeight);
    m_table->setAllowsSelection(false);
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setEditing(false);
    v->addSubview(m_table);
}

void aWeekWeather::creatNagBar() {
    // The system's back button is hidden so that leaving goes through backClick, which also
    // restores the menu.
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "back.png",
                                                                     selfRef<aWeekWeather>(), &aWeekWeather::backClick));
    auto title = ViewFactory::clearLabel(CGRectMake(80, 0, 160, 44), "一周天气",
                                         UIFont::fontWithName_size("Helvetica-Bold", 20), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    navigationItem()->setTitleView(title);
}

void aWeekWeather::backClick() {
    // The pop may release the last other reference to this screen, and showMenuVC still has to run
    // on it.
    auto keep = selfRef<aWeekWeather>();
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    showMenuVC();
}

void aWeekWeather::slideMenu(double fromY, double toY) {
    auto menu = MenuViewController::sharedMenuVC()->view();
    // The start frame is set outside the animation, so the slide begins at fromY wherever the menu
    // was before.
    menu->setFrame(CGRectMake(0, fromY, 320, 50));
    UIView::animateWithDuration_animations(0.2, [menu, toY] { menu->setFrame(CGRectMake(0, toY, 320, 50)); });
}

void aWeekWeather::hideMenuVC() {
    double H = UIScreen::mainScreen()->bounds().size.height;
    // On a screen 568 points high the menu moves from 518 to 568, just below the visible edge;
    // showMenuVC runs the same way back.
    slideMenu(H - 50, H);
}

void aWeekWeather::showMenuVC() {
    double H = UIScreen::mainScreen()->bounds().size.height;
    slideMenu(H, H - 50);
}

Ref<UITableViewCell> aWeekWeather::tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) {
    // Each row has its own identifier, such as "infoView0_3". A cell found under it is taken off
    // the table and a fresh one built, so old subviews never pile up under new ones.
    std::string identifier = "infoView" + std::to_string(p.section()) + "_" + std::to_string(p.row());
    if (auto old = t->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    // A row past the end of the list, or a null day, gets an empty clear cell instead of being
    // read.
    if (size_t(p.row()) >= m_dataSource.size() || !m_dataSource[size_t(p.row())]) return cell;
    const FcModel& day = *m_dataSource[size_t(p.row())];
    auto bg = make<UIImageView>(CGRectMake(0, 0, 320, 75));
    bg->setImage(UIImage::imageNamed("一周天气背景.png"));
    cell->setBackgroundView(bg);
    auto content = cell->contentView();
    // Only the middle of the large day icon shows.
    auto dayIcon = make<UIView>(CGRectMake(8, 5, 100, 63));
    dayIcon->setClipsToBounds(true);
    dayIcon->setBackgroundColor(UIColor::clearColor());
    // The 100 by 63 window clips this 180 by 180 picture, shifted left 60 and up 90, so what shows
    // is its part from x 60 to 160 and y 90 to 153.
    auto big = make<UIImageView>(CGRectMake(-60, -90, 180, 180));
    big->setImage(croppedIconFor(day.wd_daytime_ico()));
    dayIcon->addSubview(big);
    content->addSubview(dayIcon);
    content->addSubview(whiteLabel(CGRectMake(100, 15, 145, 22), day.gdt() + "(" + day.week() + ")", 16));
    content->addSubview(whiteLabel(CGRectMake(100, 37, 145, 22), day.higt() + "℃  " + day.wd_daytime(), 16));
    auto nightIcon = make<UIImageView>(CGRectMake(263, 3, 30, 30));
    // Night icons stand in the same table under the code with "n" before it, so "1" is looked up
    // as "n1".
    nightIcon->setImage(iconFor("n" + day.wd_night_ico()));
    content->addSubview(nightIcon);
    auto night = whiteLabel(CGRectMake(247, 29, 63, 39), "", 11);
    // Zero lifts the line limit, which the break between temperature and weather needs.
    night->setNumberOfLines(0);
    // Without a low temperature the label stays blank, rather than showing a lone "℃", and the
    // night's weather is left out too.
    if (!day.lowt().empty()) night->setText(day.lowt() + "℃\n" + day.wd_night());
    content->addSubview(night);
    return cell;
}

void aWeekWeather::didFailed(int) {
    // The progress overlay goes first and without animation, so it doesn't linger behind the
    // alert. The flag makes no difference here.
    ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}
