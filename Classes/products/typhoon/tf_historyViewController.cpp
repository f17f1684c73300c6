/*
 * Lists typhoon names in a table and reports the tapped row's index to a delegate. viewDidLoad()
 * builds the table with this object as both its data source and its delegate, so the rows come
 * straight from the stored list. A tap schedules the fading of the highlight, tells the delegate
 * and then goes back, in that order. The toolbar is hidden while the list is open and shown again
 * by backAction().
 */
#include "tf_historyViewController.h"

#include "NSTimer.h"
#include "UIScreen.h"
#include "UIFont.h"
#include "UINavigationController.h"

void tf_historyViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    if (auto* nav = navigationController()) {
        nav->setToolbarHidden_animated(true, false);
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    view()->setBackgroundColor(UIColor::clearColor());
    navigationItem()->setHidesBackButton(true);
    auto self = selfRef<tf_historyViewController>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](tf_historyViewController* s) { s->backAction(); });
    setTitle("台风列表");
    m_tableView = make<UITableView>(CGRectMake(0, 0, 320, heightOfContentWithOutMenu()), UITableViewStyleGrouped);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsHorizontalScrollIndicator(true);
    m_tableView->setShowsVerticalScrollIndicator(true);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    view()->addSubview(m_tableView);
}

void tf_historyViewController::backAction() {
    if (auto* nav = navigationController()) {
        nav->setToolbarHidden_animated(false, true);
        nav->popViewControllerAnimated(true);
    }
}

void tf_historyViewController::deselect() {
    if (!m_tableView) return;
    // The path is empty when no row is selected, so a late or repeated call does nothing.
    if (auto path = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*path, true);
}

Ref<UITableViewCell> tf_historyViewController::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    std::string identifier = std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    // A cell waiting for reuse is taken out of the view tree and dropped; the row always gets a
    // new cell, so no old text or state carries over.
    if (table)
        if (auto old = table->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->textLabel()->setBackgroundColor(UIColor::clearColor());
    cell->textLabel()->setFont(UIFont::systemFontOfSize(15));
    if (size_t(indexPath.row()) < m_tfList.size()) cell->textLabel()->setText(m_tfList[size_t(indexPath.row())]->name());
    return cell;
}

void tf_historyViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    // The delayed call holds only a weak reference, because the screen may have been popped and
    // released before the 0.2 seconds are up.
    Weak<tf_historyViewController> weak = selfRef<tf_historyViewController>();
    performAfterDelay(selfRef<tf_historyViewController>(), 0.2, [weak] {
        if (auto s = weak.lock()) s->deselect();
    });
    // The delegate hears of the choice before the pop starts. If it no longer exists, the screen
    // stays open and the row is merely deselected.
    if (auto d = delegate()) {
        d->didSelectedTf(int(indexPath.row()));
        backAction();
    }
}
