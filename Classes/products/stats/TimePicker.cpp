/*
 * Shows a popup list of texts and reports the picked row together with the caller's tag. After
 * construction the owner calls setDataArray_tag_tableFrame(), sets a delegate and adds the picker
 * to a view. The table reads m_data through this object, which is wired up as its data source and
 * delegate once a reference to it exists. The delegate is held weakly.
 */
#include "TimePicker.h"

#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UILabel.h"

TimePicker::TimePicker(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
    // The parts are placed in this view's own coordinates, so the frame's origin is left out.
    const CGRect whole = CGRectMake(0, 0, frame.size.width, frame.size.height);
    auto cover = make<UIView>(whole);
    cover->setBackgroundColor(UIColor::clearColor());
    m_bgImageView = make<UIImageView>(whole);
    m_bgImageView->setImage(UIImage::imageNamed("rain_pop_bg.png"));
    cover->addSubview(m_bgImageView);
    addSubview(cover);
    m_tableView = make<UITableView>(whole, UITableViewStylePlain);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    addSubview(m_tableView);
}

// The list's data source and delegate are this view, which a constructor cannot hand out.
void TimePicker::attachParts() {
    // Called from two places, whichever comes first; a data source already set means the work is
    // done.
    if (m_tableView->dataSource()) return;
    m_tableView->setDataSource(selfRef<TimePicker>());
    m_tableView->setDelegate(selfRef<TimePicker>());
}

void TimePicker::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    attachParts();
}

void TimePicker::setDataArray_tag_tableFrame(const std::vector<std::string>& list, int tag, CGRect frame) {
    attachParts();
    m_data = list;
    m_tag = tag;
    m_bgImageView->setFrame(frame);
    // The list is inset to stay within the picture: a frame at (20, 100) of 100 × 150 gives a list
    // at (20, 115) of 99 × 134.
    m_tableView->setFrame(CGRectMake(frame.origin.x, frame.origin.y + 15, frame.size.width - 1, frame.size.height - 16));
    m_tableView->reloadData();
}

Ref<UITableViewCell> TimePicker::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    auto label = make<UILabel>(CGRectMake(5, 0, 90, 30));
    label->setTextAlignment(NSTextAlignmentCenter);
    label->setBackgroundColor(UIColor::clearColor());
    label->setFont(UIFont::fontWithName_size("Helvetica", 14));
    if (p.row() >= 0 && p.row() < static_cast<long>(m_data.size())) label->setText(m_data[static_cast<std::size_t>(p.row())]);
    cell->contentView()->addSubview(label);
    return cell;
}

void TimePicker::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    auto delegate = m_delegate.lock();
    // Without a delegate a tap does nothing and the picker stays on screen.
    if (!delegate) return;
    // Removing itself may drop the last reference held by the parent: stay alive until the
    // delegate has heard.
    auto keep = selfRef<TimePicker>();
    removeFromSuperview();
    delegate->selectTable_type(static_cast<int>(p.row()), m_tag);
}
