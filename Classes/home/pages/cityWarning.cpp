/*
 * Shows one record as a table whose row 0 is a heading and whose later rows stand for the entries
 * of the record's city list. setData stores the record and may run before or after the view loads;
 * the table callbacks read it afresh on each call. viewDidLoad takes the home screen's menu away
 * and backClick puts it back, so the two belong together. A tap on an entry opens a popup and
 * schedules deselect to clear the highlight.
 */
#include "cityWarning.h"

#include "Globals.h"
#include "MainViewController.h"
#include "NSString.h"
#include "NSTimer.h"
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
#include "warningInfoView.h"

// Before viewDidLoad there is no table yet, so the record is only stored and the table reads it
// once it exists.
void cityWarning::setData(const Ref<warningModel>& data) {
    m_dataSource = data;
    if (m_tableView) m_tableView->reloadData();
}

void cityWarning::viewDidLoad() {
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto home = gMainViewController.lock()) home->removeMeneVC();

    auto item = navigationItem();
    item->setHidesBackButton(true);
    item->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                         selfRef<cityWarning>(), &cityWarning::backClick));
    setTitle("预警信息");

    const CGFloat height = UIScreen::mainScreen()->bounds().size.height;
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, height - 66), selfRef<cityWarning>());
    m_tableView->setShowsHorizontalScrollIndicator(false);
    view()->addSubview(m_tableView);
}

void cityWarning::backClick() {
    if (auto nav = navigationController()) nav->popViewControllerAnimated(true);
    // The home controller is held weakly and may be gone, in which case the menu step is skipped.
    if (auto home = gMainViewController.lock()) home->addMenuVC();
}

void cityWarning::deselect() {
    if (!m_tableView) return;
    if (auto selected = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*selected, true);
}

// The extra row is the heading, which stays even without a record: 3 entries give 4 rows, no
// record gives 1.
long cityWarning::tableView_numberOfRowsInSection(UITableView*, long) {
    return long(m_dataSource ? m_dataSource->dws_city_list().size() : 0) + 1;
}

CGFloat cityWarning::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    return indexPath.row() == 0 ? 35 : 50;
}

Ref<UITableViewCell> cityWarning::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const std::string identifier = stringWithFormat("infoView%d_%d", indexPath.section(), indexPath.row());
    // The identifier contains the row, so a cell found here served this same position. It is
    // detached and a new one is built, which keeps old labels from piling up under new ones.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    auto background = make<UIImageView>(CGRectZero);
    cell->setBackgroundView(background);
    auto content = cell->contentView();

    if (indexPath.row() == 0) {
        background->setImage(UIImage::imageNamed("预警消息背景条-ios.png"));
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
        content->addSubview(ViewFactory::clearLabel(CGRectMake(25, 5, 250, 30),
                                                    m_dataSource ? m_dataSource->dws_city_name() : std::string(),
                                                    UIFont::fontWithName_size("Helvetica-Bold", 18),
                                                    UIColor::yellowColor()));
        return cell;
    }
    if (!m_dataSource) return cell;
    const auto& list = m_dataSource->dws_city_list();
    // Entries are shifted by the heading, so row 2 reads list[1]. An index past the end or a null
    // entry leaves a blank cell.
    const std::size_t i = std::size_t(indexPath.row() - 1);
    if (i >= list.size() || !list[i]) return cell;
    const dwsModel& info = *list[i];
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    background->setImage(UIImage::imageNamed("cellBg2.png"));
    auto icon = make<UIImageView>(CGRectMake(30, 9, 35, 32));
    icon->setImage(UIImage::imageNamed(info.ico() + ".png"));
    content->addSubview(icon);
    content->addSubview(ViewFactory::shadowedLabel(CGRectMake(67, 7, 220, 20), info.desc(),
                                                   UIFont::fontWithName_size("Helvetica", 15), UIColor::whiteColor()));
    content->addSubview(ViewFactory::shadowedLabel(CGRectMake(67, 28, 150, 15), info.pt(),
                                                   UIFont::fontWithName_size("Helvetica", 12), UIColor::whiteColor()));
    return cell;
}

void cityWarning::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    if (indexPath.row() == 0 || !m_dataSource) return;
    // The highlight stays for a tenth of a second. The lambda holds the controller weakly and does
    // nothing if the screen has gone by then.
    performAfterDelay(selfRef<NSObject>(), 0.1, [w = Weak<cityWarning>(selfRef<cityWarning>())] {
        if (auto self = w.lock()) self->deselect();
    });
    const auto& list = m_dataSource->dws_city_list();
    const std::size_t i = std::size_t(indexPath.row() - 1);
    if (i >= list.size()) return;
    auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
    popup->setInfo(list[i]);
    popup->show(true);
}
