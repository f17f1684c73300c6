/*
 * Shows a spot's picture and text inside a table with a single row, so that long text can scroll.
 * One text view and one image view are created with the table and moved into whichever cell is
 * made. updateView_withImage stores the text and reloads the table; the height callback also fills
 * and sizes the text view.
 */
#include "travelDetailView.h"

#include "ShareFun.h"
#include "ScreenHelpers.h"
#include "UIFont.h"
#include "UIScreen.h"
#include "ViewFactory.h"

travelDetailView::travelDetailView(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::clearColor()); }

void travelDetailView::build() {
    // m_tableView doubles as the built flag; without this check each call would add another panel
    // and table.
    if (m_tableView) return;
    auto self = selfRef<travelDetailView>();
    auto panel = make<UIImageView>(CGRectMake(0, 0, 320, screenHeight() - 60));
    panel->setBackgroundColor(UIColor::whiteColor());
    panel->setAlpha(0.5);
    addSubview(panel);
    m_des = make<UITextView>(CGRectMake(0, 200, 300, 10));
    m_img = make<UIImageView>(CGRectMake(10, 10, 280, 190));
    m_tableView = make<UITableView>(CGRectMake(10, 5, 300, screenHeight() - 95), UITableViewStylePlain);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setOpaque(false);
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setShowsHorizontalScrollIndicator(true);
    m_tableView->setShowsVerticalScrollIndicator(true);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    addSubview(m_tableView);
}

Ref<UITableView> travelDetailView::tableView() {
    build();
    return m_tableView;
}

void travelDetailView::updateView_withImage(const std::optional<std::string>& des,
                                            const std::optional<std::string>& imagePath) {
    build();
    m_str = des;
    m_strImg = imagePath;
    if (imagePath && !imagePath->empty()) m_img->setImageWithURL_placeholderImage(ShareFun::makeImageUrl(*imagePath), nullptr);
    m_tableView->reloadData();
}

CGFloat travelDetailView::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) {
    // Without a description the row is 10 points high and blank, as the cell then gets neither
    // view.
    if (!m_str) return 10;
    m_des->setBackgroundColor(UIColor::clearColor());
    m_des->setUserInteractionEnabled(false);
    m_des->setFont(UIFont::systemFontOfSize(15));
    m_des->setTextColor(UIColor::blackColor());
    m_des->setTextAlignment(NSTextAlignmentLeft);
    double h = ShareFun::heightForTextView_WithText(m_des.get(), m_str);
    m_des->setFrame(CGRectMake(0, 200, 300, h + 40));
    m_des->setText(*m_str);
    // The 200 is the text's top edge, where the picture ends (10 + 190). Text measured at 100
    // gives a frame 140 high and, if it measures the same again, a row of 300.
    return ShareFun::heightForTextView_WithText(m_des.get(), m_str) + 200;
}

Ref<UITableViewCell> travelDetailView::tableView_cellForRowAtIndexPath(UITableView* table,
                                                                       const NSIndexPath& indexPath) {
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    build();
    if (m_str) {
        cell->contentView()->addSubview(m_des);
        cell->contentView()->addSubview(m_img);
    }
    return cell;
}
