/*
 * Draws a dark rounded panel with a title and a rule, and lays a table of options over it. Showing
 * the view links the table to it, adds it to the parent and optionally fades it in. A chosen row
 * or a touch outside the table is reported to the delegate first and then starts the fade-out,
 * whose completion takes the view out of its parent. The numbers in the constructor and in
 * drawRect belong together and have to change together.
 */
#include "PopListView.h"

#include "CGContext.h"
#include "UIScreen.h"
#include "UIStringDrawing.h"
#include "UITouch.h"

PopListViewCell::PopListViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier)
    : UITableViewCell(style, reuseIdentifier) {
    setBackgroundColor(UIColor::clearColor());
    textLabel()->setTextColor(UIColor::whiteColor());
    textLabel()->setFont(UIFont::fontWithName_size("Helvetica", 15));
}

void PopListViewCell::layoutSubviews() {
    // The base class places the image and text first; the 6 points are then added to those fresh
    // positions.
    UITableViewCell::layoutSubviews();
    for (Ref<UIView> v : {std::static_pointer_cast<UIView>(imageView()), std::static_pointer_cast<UIView>(textLabel())}) {
        CGRect f = v->frame();
        f.origin.x += 6;
        v->setFrame(f);
    }
}

PopListView::PopListView(const std::string& title, const std::vector<std::string>& options)
    : UIView(UIScreen::mainScreen()->applicationFrame()), _title(title), _options(options) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    CGSize s = bounds().size;
    // At 320 × 460 the table is 240 × 325 and ends at y = 415, 5 points above the panel's lower
    // edge at 420. Its top at 90 meets the lower edge of the blue rule.
    _tableView = make<UITableView>(CGRectMake(40, 90, s.width - 80, s.height - 135), UITableViewStylePlain);
    _tableView->setBackgroundColor(UIColor::clearColor());
    _tableView->setSeparatorColor(UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.2));
    addSubview(_tableView);
}

// The list's delegate and data source are this view, once it is owned.
void PopListView::attachTable() {
    // Both showInView_animated and didMoveToSuperview come here; the data source test makes the
    // second call do nothing.
    if (!isOwned() || _tableView->dataSource()) return;
    auto self = selfRef<PopListView>();
    _tableView->setDelegate(self);
    _tableView->setDataSource(self);
}

void PopListView::showInView_animated(const Ref<UIView>& view, bool animated) {
    attachTable();
    if (view) view->addSubview(selfRef<UIView>());
    if (animated) fadeIn();
}

void PopListView::fadeIn() {
    // Set outside the animation, so that the fade starts from enlarged and transparent.
    setTransform(CGAffineTransformMakeScale(1.3, 1.3));
    setAlpha(0);
    UIView::animateWithDuration_animations(0.35, [this] {
        setAlpha(1);
        setTransform(CGAffineTransformIdentity);
    });
}

void PopListView::fadeOut() {
    Weak<PopListView> weak = isOwned() ? selfRef<PopListView>() : nullptr;
    UIView::animateWithDuration_animations_completion(
        0.35,
        [this] {
            setTransform(CGAffineTransformMakeScale(1.3, 1.3));
            setAlpha(0);
        },
        [weak](bool finished) {
            // An interrupted fade-out leaves the view in its parent; only a completed one removes
            // it.
            if (!finished) return;
            if (auto self = weak.lock()) self->removeFromSuperview();
        });
}

Ref<UITableViewCell> PopListView::tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) {
    static const std::string identifier = "PopListViewCell";
    auto cell = std::dynamic_pointer_cast<PopListViewCell>(t->dequeueReusableCellWithIdentifier(identifier));
    if (!cell) cell = make<PopListViewCell>(UITableViewCellStyleDefault, identifier);
    // A reused cell still carries its former row's text, so the text is set for new and reused
    // cells alike.
    if (size_t(p.row()) < _options.size()) cell->textLabel()->setText(_options[size_t(p.row())]);
    cell->setBackgroundColor(UIColor::clearColor());
    return cell;
}

void PopListView::tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) {
    // The delegate may let go of the last outside reference to this view, so one is held here
    // until fadeOut has been called.
    auto keep = selfRef<PopListView>();
    t->deselectRowAtIndexPath_animated(p, true);
    if (auto d = delegate()) d->PopListView_didSelectedIndex(this, p.row());
    fadeOut();
}

void PopListView::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent*) {
    if (touches.empty()) return;
    // Touches on the list go to the list; this view hears those around it.
    CGPoint p = (*touches.rbegin())->locationInView(this);
    // The title area counts as outside: with the table starting at y = 90, a touch at (100, 60)
    // cancels.
    if (CGRectContainsPoint(_tableView->frame(), p)) return;
    auto keep = selfRef<PopListView>();
    if (auto d = delegate()) d->PopListViewDidCancel();
    fadeOut();
}

void PopListView::drawRect(CGRect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGSize s = bounds().size;
    auto panel = UIColor::colorWithRed_green_blue_alpha(0, 0, 0, 0.75);
    // The saved state confines the panel's soft shadow to this fill, so the title and rule below
    // get their own.
    ctx->saveGState();
    ctx->setShadowWithColor(CGSizeMake(0, 0), 6, panel);
    ctx->setFillColorWithColor(panel);
    ctx->beginPath();
    ctx->addRoundedRect(CGRectMake(40, 40, s.width - 80, s.height - 80), 5);
    ctx->fillPath();
    ctx->restoreGState();
    auto blue = UIColor::colorWithRed_green_blue_alpha(0.02, 0.549, 0.961, 1);
    ctx->saveGState();
    ctx->setShadowWithColor(CGSizeMake(0, 1), 0.5, UIColor::blackColor());
    ctx->setFillColorWithColor(blue);
    if (!_title.empty()) {
        auto font = UIFont::systemFontOfSize(16);
        drawInRect_withFont_lineBreakMode_alignment(_title, CGRectMake(50, 55, s.width - 100, 30), font.get(),
                                                    NSLineBreakByTruncatingTail, NSTextAlignmentLeft);
    }
    ctx->fillRect(CGRectMake(40, 88, s.width - 80, 2));
    ctx->restoreGState();
}
