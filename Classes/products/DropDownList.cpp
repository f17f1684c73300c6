/*
 * Folds and unfolds a list of texts under a button by switching the control between two frames and
 * fading the table in or out. The constructor builds the parts, attachParts hooks them up once the
 * control is owned, and setList sizes the unfolded frame for its rows. The button's touch, a
 * picked row and deselect all go through setShowList, the one place that changes showList.
 */
#include "DropDownList.h"

#include "NSLog.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"

DropDownList::DropDownList(CGRect frame) : UIView(frame) {
    // The folded frame is set here and nowhere else, so each fold or unfold through setShowList
    // puts the control back at the origin it was made with.
    m_oldFrame = frame;
    m_newFrame = frame;
    m_newFrame.size.height = frame.size.height * 4.5;
    m_lineColor = UIColor::lightGrayColor();
    m_listBgColor = UIColor::whiteColor();
    setBackgroundColor(UIColor::clearColor());
    drawView();
}

void DropDownList::drawView() {
    const double w = m_oldFrame.size.width, h = m_oldFrame.size.height;
    m_button = make<UIButton>(CGRectMake(0, 0, w, h));
    m_button->setBackgroundColor(UIColor::clearColor());
    m_button->setTitle_forState("无", UIControlStateNormal);
    m_button->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    m_button->titleLabel()->setFont(UIFont::systemFontOfSize(14));
    m_button->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
    // The background picture's arrow takes the button's last 20 points: a long title stops
    // before it instead of running under it, its font made smaller down to 10 points (then
    // shortened in the middle).
    m_button->setContentEdgeInsets(UIEdgeInsetsMake(0, 10, 0, 24));
    m_button->titleLabel()->setAdjustsFontSizeToFitWidth(true);
    m_button->titleLabel()->setMinimumFontSize(10);
    m_button->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_150w.png"), UIControlStateNormal);
    m_button->setBackgroundImage_forState(UIImage::imageNamed("spinner_bar_150.png"), UIControlStateHighlighted);

    m_listView = make<UITableView>(CGRectMake(m_lineWidth, h, w - 2 * m_lineWidth, h * double(m_list.size())));
    m_listView->setBackgroundColor(m_listBgColor);
    m_listView->setAlpha(0);
    m_listView->setSeparatorStyle(UITableViewCellSeparatorStyleSingleLine);
    m_listView->setSeparatorColor(m_lineColor);
    m_listView->setShowsVerticalScrollIndicator(true);
    m_listView->setAlwaysBounceVertical(true);
    m_listView->layer()->setBorderWidth(1);
    m_listView->layer()->setBorderColor(UIColor::colorWithWhite_alpha(0, 0.5));
}

// Subviews, targets and the table's data source need the control owned: this runs on first use.
void DropDownList::attachParts() {
    // A button already inside this view means the hooks are in place; without the test each layout
    // would add the target again.
    if (!isOwned() || m_button->superview().get() == this) return;
    auto self = selfRef<DropDownList>();
    m_button->addTarget_action_forControlEvents(self, &DropDownList::dropdown, UIControlEventTouchUpInside);
    m_listView->setDataSource(self);
    m_listView->setDelegate(self);
    addSubview(m_button);
    addSubview(m_listView);
}

void DropDownList::didMoveToSuperview() { attachParts(); }

void DropDownList::layoutSubviews() { attachParts(); }

// With rows 30 high, 10 rows give a table of 300 and 11 rows one of 285, where the half row cut
// off at the bottom hints at more.
double DropDownList::visibleRows() const { return m_list.size() > 10 ? 9.5 : double(m_list.size()); }

CGRect DropDownList::tableFrame() const {
    const double w = m_oldFrame.size.width, h = m_oldFrame.size.height;
    return CGRectMake(m_lineWidth, h, w - 2 * m_lineWidth, visibleRows() * h);
}

void DropDownList::setList(const std::vector<std::string>& list) {
    m_list = list;
    m_newFrame = m_oldFrame;
    // The extra row is the button itself, which stays visible above the open list.
    m_newFrame.size.height = m_oldFrame.size.height * (visibleRows() + 1);
    m_listView->setFrame(tableFrame());
}

void DropDownList::dropdown() {
    attachParts();
    // Worked out again because setLineWidth only stores its value, and the table's inset depends
    // on it.
    m_listView->setFrame(tableFrame());
    if (showList) {
        setShowList(false);
    } else {
        // The open list hangs over whatever lies below the control, so siblings added later would
        // otherwise cover it.
        if (auto parent = superview()) parent->bringSubviewToFront(selfRef<UIView>());
        setShowList(true);
    }
}

void DropDownList::setShowList(bool show) {
    if (show == showList) return;
    attachParts();
    showList = show;
    NSLog("showlist is set ");
    // Rows are reloaded on each change of state, which is how a list given to setList reaches the
    // table.
    m_listView->reloadData();
    auto table = m_listView;
    if (show) {
        table->setAlpha(0);
        // The control itself must grow, since touches outside a view's bounds don't reach its
        // subviews; folding gives the space back to the views below.
        setFrame(m_newFrame);
        UIView::animateWithDuration_animations(0.3, [table] { table->setAlpha(1); });
    } else {
        table->setAlpha(1);
        setFrame(m_oldFrame);
        UIView::animateWithDuration_animations(0.3, [table] { table->setAlpha(0); });
    }
}

void DropDownList::deselect() {
    if (auto selected = m_listView->indexPathForSelectedRow()) m_listView->deselectRowAtIndexPath_animated(*selected, true);
    setShowList(false);
}

long DropDownList::tableView_numberOfRowsInSection(UITableView*, long) { return long(m_list.size()); }

CGFloat DropDownList::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) { return m_oldFrame.size.height; }

Ref<UITableViewCell> DropDownList::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    auto cell = table->dequeueReusableCellWithIdentifier("listviewid");
    if (!cell) cell = make<UITableViewCell>(UITableViewCellStyleDefault, "listviewid");
    const long row = indexPath.row();
    cell->textLabel()->setText(row >= 0 && row < long(m_list.size()) ? m_list[size_t(row)] : "");
    cell->textLabel()->setFont(UIFont::systemFontOfSize(14));
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    return cell;
}

void DropDownList::tableView_didSelectRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    table->deselectRowAtIndexPath_animated(indexPath, true);
    // Folded before the delegate is called, which therefore already finds getShowList() false.
    setShowList(false);
    if (auto d = delegate()) d->didSelectDropListItem_withIndex(this, int(indexPath.row()));
}
