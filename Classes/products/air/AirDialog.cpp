/*
 * Builds the popup's fixed parts once and then puts either a scrolling text or a pick list into
 * them, by the kind it is filled with. Filling stores the rows before the table reloads, because
 * the table asks this same object for its row count and cells. The kind also decides how a row is
 * split into columns and goes back to the delegate with a pick.
 */
#include "AirDialog.h"

#include "NSString.h"
#include "UIButton.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "ViewFactory.h"

Ref<UILabel> airDialogRowLabel(const std::string& text, CGRect frame) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica", 14), UIColor::blackColor());
}

AirDialog::AirDialog(CGRect frame) : UIView(frame) {
    setBackgroundColor(UIColor::clearColor());
}

// Reached from both the fill and the layout, whichever comes first; m_built turns later calls into
// no-ops, so a filled table or label is not replaced by a new one. The table and the text scroller
// are made here but not added: the fill chooses which of them is shown.
void AirDialog::build() {
    if (m_built) return;
    m_built = true;
    auto container = make<UIView>(bounds());
    container->setBackgroundColor(UIColor::clearColor());
    auto panel = make<UIImageView>(CGRectMake(50, 20, 235, 350));
    panel->setImage(UIImage::imageNamed("弹窗.png"));
    container->addSubview(panel);
    addSubview(container);

    _tableView = make<UITableView>(CGRectMake(60, 70, 220, 295), UITableViewStylePlain);
    _tableView->setBackgroundColor(UIColor::clearColor());
    _tableView->setBackgroundView(nullptr);
    _tableView->setAutoresizesSubviews(true);
    _tableView->setDelegate(selfRef<AirDialog>());
    _tableView->setDataSource(selfRef<AirDialog>());

    _bgscrollview = make<UIScrollView>(CGRectMake(60, 66, 220, 300));
    _bgscrollview->setBackgroundColor(UIColor::clearColor());
    _label = make<UILabel>(CGRectMake(0, 0, 220, 350));
    _label->setTextAlignment(NSTextAlignmentLeft);
    _label->setBackgroundColor(UIColor::clearColor());
    _label->setFont(UIFont::fontWithName_size("Helvetica", 14));
    _label->setTextColor(UIColor::blackColor());
    _label->setLineBreakMode(NSLineBreakByWordWrapping);
    _label->setNumberOfLines(0);
    _bgscrollview->addSubview(_label);
}

void AirDialog::layoutSubviews() {
    UIView::layoutSubviews();
    build();
}

void AirDialog::initWithArray_Value_labelString_flag(const std::vector<std::string>& rows,
                                                     const std::vector<std::string>& values, const std::string& text,
                                                     int kind) {
    build();
    _tableData = rows;
    _value = values;
    // Both are taken off first, so filling again with another kind does not leave the earlier
    // content showing underneath.
    _tableView->removeFromSuperview();
    _bgscrollview->removeFromSuperview();
    if (kind != 0) {
        addSubview(_tableView);
        _tableView->reloadData();
    } else {
        addSubview(_bgscrollview);
        // The height the label's own word wrapping gives the text, so no line is cut.
        CGFloat h = 0;
        // An empty text skips the measuring and leaves h at 0, so the label is 5 points high. A
        // text measured at 340 gives label and content a height of 345, more than the 300 visible,
        // so it scrolls.
        if (!text.empty()) {
            _label->setText(text);
            h = _label->sizeThatFits(CGSizeMake(220, 100000)).height;
        }
        _label->setFrame(CGRectMake(0, 0, 220, h + 5));
        _bgscrollview->setContentSize(CGSizeMake(220, h + 5));
        _label->setText(text);
    }
    _type = kind;
    // Tag 100 marks the close button; a repeated fill finds it and does not add a second one.
    if (!viewWithTag(100)) {
        auto close = UIButton::buttonWithType(UIButtonTypeCustom);
        close->setFrame(CGRectMake(62, 30, 30, 30));
        close->setBackgroundImage_forState(UIImage::imageNamed("btn_back1.png"), UIControlStateNormal);
        close->setTag(100);
        close->addTarget_action_forControlEvents(selfRef<AirDialog>(), &AirDialog::buttonClick, UIControlEventTouchUpInside);
        addSubview(close);
    }
}

void AirDialog::buttonClick(UIControl*) {
    // Leaving the superview may drop the last reference to the popup, so this one holds it until
    // the handler is done.
    auto keep = selfRef<AirDialog>();
    removeFromSuperview();
}

Ref<UITableViewCell> AirDialog::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault,
                                      stringWithFormat("%ld_%ld", indexPath.section(), indexPath.row()));
    cell->setBackgroundColor(UIColor::clearColor());
    const std::size_t row = std::size_t(indexPath.row());
    // A row beyond the data gives a blank cell instead of an out-of-range read.
    const std::string text = row < _tableData.size() ? _tableData[row] : "";
    if (_type == 1) {
        // "广东,深圳" puts 广东 in the 50-point first column and 深圳 at x 50; parts after the second are
        // not shown, and a text without a comma fills the first column only.
        const auto parts = componentsSeparatedByString(text, ",");
        cell->contentView()->addSubview(airDialogRowLabel(parts.empty() ? "" : parts[0], CGRectMake(0, 0, 50, 30)));
        if (parts.size() > 1) cell->contentView()->addSubview(airDialogRowLabel(parts[1], CGRectMake(50, 0, 100, 30)));
    } else {
        cell->contentView()->addSubview(airDialogRowLabel(text, CGRectMake(0, 0, 200, 30)));
    }
    return cell;
}

void AirDialog::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    auto d = delegate();
    if (!d) return;
    auto keep = selfRef<AirDialog>(); // alive until this handler returns
    d->selectTable_type(indexPath.row(), _type);
    removeFromSuperview();
}
