/*
 * Shows a column of texts over the whole screen and reports the row that is tapped. The view
 * serves as data source and delegate of its own table, which needs an owning reference, so the
 * link is made in didMoveToSuperview or setM_dataSource, whichever first finds the list owned.
 * show() presents the mask window, lays a screen-wide button in it and then adds the list; a tap
 * on the button or on a row ends in close().
 */
#include "popList.h"

#include "MaskWindow.h"
#include "NSTimer.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"

popList::popList(CGRect frame) : UIView(frame) {
    m_table = make<UITableView>(CGRectMake(0, 0, frame.size.width, frame.size.height), UITableViewStylePlain);
    m_table->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(232 / 255.0, 246 / 255.0, 210 / 255.0, 0.9));
    m_table->layer()->setCornerRadius(10);
    m_table->setClipsToBounds(true);
    m_table->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_table->setShowsVerticalScrollIndicator(false);
    m_table->setShowsHorizontalScrollIndicator(false);
    m_table->setAutoresizingMask(UIViewAutoresizingFlexibleWidth | UIViewAutoresizingFlexibleHeight);
    setAutoresizesSubviews(true);
    addSubview(m_table);
}

// The table's delegate and data source are this view, which is owned only after construction.
void popList::didMoveToSuperview() {
    if (!isOwned() || m_table->dataSource()) return;
    auto self = selfRef<popList>();
    m_table->setDelegate(self);
    m_table->setDataSource(self);
}

void popList::setM_dataSource(const std::vector<std::string>& texts) {
    m_texts = texts;
    // The texts may be set before the list is put on screen, so the table is linked here too;
    // otherwise the reload would have no source to ask.
    if (isOwned() && !m_table->dataSource()) {
        auto self = selfRef<popList>();
        m_table->setDelegate(self);
        m_table->setDataSource(self);
    }
    m_table->reloadData();
}

void popList::setSelectIndex(long index) {
    // The sign is tested first because a negative index cast to size_t would become a huge number.
    if (index < 0 || size_t(index) >= m_texts.size()) return;
    m_table->scrollToRowAtIndexPath_atScrollPosition_animated(NSIndexPath::indexPathForRow_inSection(index, 0),
                                                              UITableViewScrollPositionMiddle, false);
}

Ref<UITableViewCell> popList::tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) {
    std::string identifier = "popList cell " + std::to_string(p.section()) + "_" + std::to_string(p.row());
    // Names are unique to a row, so a cell found here is this row's earlier one; it is taken out
    // before its replacement is built.
    if (auto old = t->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    if (size_t(p.row()) >= m_texts.size()) return cell;
    // Rows are 30 high, so a label 28 high at y = 1 leaves one point above and below. A list 200
    // wide gets labels 190 wide.
    auto label = ViewFactory::clearLabel(CGRectMake(5, 1, frame().size.width - 10, 28), m_texts[size_t(p.row())],
                                         UIFont::fontWithName_size("Helvetica", 12), UIColor::blackColor(),
                                         NSTextAlignmentCenter);
    cell->contentView()->addSubview(label);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    return cell;
}

void popList::tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) {
    // Keeps the list alive to the end of the method, since the delegate or close() may drop the
    // last other reference.
    auto keep = selfRef<popList>();
    // Held weakly, so the pending deselection does not keep the table alive after the list is
    // gone.
    Weak<UITableView> table = m_table;
    performAfterDelay(m_table, 0.2, [table, p] {
        if (auto tv = table.lock()) tv->deselectRowAtIndexPath_animated(p, true);
    });
    if (auto d = delegate()) d->didSelectPopListIndex_withIndex(this, p.row());
    close();
}

void popList::maskWindowAddDlgView(const Ref<UIView>& view) { mask().add(view); }
void popList::maskWindowRemovedlgView(const Ref<UIView>& view) { mask().remove(view); }

void popList::show() {
    if (!isOwned()) return;
    maskWindowPresent();
    // Showing a list that is already up reuses its button instead of stacking a second one. The
    // member is weak; the mask window's view tree is what holds the button.
    if (!m_closeButton.lock()) {
        auto button = make<UIButton>(UIScreen::mainScreen()->bounds(), UIButtonTypeCustom);
        button->setBackgroundColor(UIColor::clearColor());
        button->setTag(1000);
        button->addTarget_action_forControlEvents(selfRef<popList>(), &popList::close, UIControlEventTouchUpInside);
        mask().window()->addSubview(button);
        m_closeButton = button;
    }
    maskWindowAddDlgView(selfRef<UIView>());
}

void popList::close() {
    auto keep = isOwned() ? selfRef<UIView>() : nullptr; // the mask window may hold the last reference
    // Only this list's own button and itself leave; the window goes with the last list.
    if (auto button = m_closeButton.lock()) button->removeFromSuperview();
    m_closeButton.reset();
    if (keep) maskWindowRemovedlgView(keep);
    mask().dismissIfEmpty();
}
