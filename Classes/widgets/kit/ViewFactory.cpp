/*
 * Builds UIKit-style views with preset looks so that screens need only fill in text, pictures and
 * places. The makers hold no state: each builds a view, applies the presets and hands it back, and
 * the shorter label makers pass their arguments on to a fuller one. Delegates and owners arrive as
 * plain NSObject references and are cast here to the protocol that the view asks for. Presets are
 * applied before the view is returned, so a caller can override any of them afterwards.
 */
#include "ViewFactory.h"

#include "UIStringDrawing.h"

// The font and text colour stay at UILabel's own defaults; only the background is changed.
Ref<UILabel> ViewFactory::label(const std::string& text) {
    auto l = make<UILabel>(CGRectMake(0, 0, 100, 30));
    l->setText(text);
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

// The other clear and shadowed labels are built through this one, so a change here reaches them
// too.
Ref<UILabel> ViewFactory::clearLabel(CGRect frame, const std::string& text, const Ref<UIFont>& font,
                                     const Ref<UIColor>& color, NSTextAlignment alignment) {
    auto l = make<UILabel>(frame);
    l->setBackgroundColor(UIColor::clearColor());
    l->setText(text);
    l->setFont(font);
    l->setTextColor(color);
    l->setTextAlignment(alignment);
    return l;
}

Ref<UILabel> ViewFactory::clearLabel(CGRect frame, const std::string& text, const char* fontName, CGFloat size,
                                     const Ref<UIColor>& color) {
    // No alignment is passed on, so these labels take the left alignment declared as the default.
    return clearLabel(frame, text, UIFont::fontWithName_size(fontName, size), color);
}

Ref<UILabel> ViewFactory::shadowedLabel(CGRect frame, const std::string& text, const Ref<UIFont>& font,
                                        const Ref<UIColor>& color, NSTextAlignment alignment) {
    auto l = clearLabel(frame, text, font, color, alignment);
    // A UILabel draws its shadow only once it has a shadow colour, so the offset alone would show
    // nothing.
    l->setShadowColor(UIColor::blackColor());
    l->setShadowOffset(CGSizeMake(1, 1));
    return l;
}

Ref<UILabel> ViewFactory::labelAuto_width(const std::string& text, CGFloat width) {
    return labelAuto_width_fontSize(text, width, 14);
}

// Measures first, then sizes the label from the result: a text that measures 180 × 34 gives the
// frame (5, 0, 170, 44). The font and the wrapping mode must be the same in the measuring and in
// the label, or the height would no longer fit the lines.
Ref<UILabel> ViewFactory::labelAuto_width_fontSize(const std::string& text, CGFloat width, CGFloat fontSize) {
    auto font = UIFont::systemFontOfSize(fontSize);
    // The height of 10000 is only a ceiling that lets the text wrap freely; the width is what
    // limits it. An empty text is not measured and counts as 0 × 0.
    CGSize s = text.empty() ? CGSizeZero
                            : sizeWithFont_constrainedToSize_lineBreakMode(text, font.get(), CGSizeMake(width, 10000),
                                                                           NSLineBreakByWordWrapping);
    auto l = make<UILabel>(CGRectMake(5, 0, s.width - 10, s.height + 10));
    l->setFont(font);
    l->setText(text);
    l->setBackgroundColor(UIColor::clearColor());
    // Zero lifts the line limit; UILabel's default of one line would cut off a wrapped text.
    l->setNumberOfLines(0);
    l->setLineBreakMode(NSLineBreakByWordWrapping);
    return l;
}

Ref<UIButton> ViewFactory::imageButton(CGRect frame, const std::string& imageName) {
    auto button = UIButton::buttonWithType(UIButtonTypeCustom);
    button->setFrame(frame);
    button->setBackgroundColor(UIColor::clearColor());
    // Only the normal state gets a picture; UIButton falls back to it in the states that have
    // none.
    button->setImage_forState(UIImage::imageNamed(imageName), UIControlStateNormal);
    return button;
}

Ref<UIButton> ViewFactory::button_imgNormal_imgHightlight_imgSelected(const std::string& title, const std::string& normal,
                                                                      const std::string& highlighted,
                                                                      const std::string& selected) {
    auto b = make<UIButton>(CGRectMake(0, 0, 100, 30), UIButtonTypeCustom);
    b->setTitle_forState(title, UIControlStateNormal);
    b->titleLabel()->setFont(UIFont::systemFontOfSize(16));
    // Background pictures lie under the title, whereas setImage_forState would place the picture
    // beside it.
    b->setBackgroundImage_forState(UIImage::imageNamed(normal), UIControlStateNormal);
    b->setBackgroundImage_forState(UIImage::imageNamed(highlighted), UIControlStateHighlighted);
    b->setBackgroundImage_forState(UIImage::imageNamed(selected), UIControlStateSelected);
    b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentCenter);
    return b;
}

Ref<UIImageView> ViewFactory::imageView(const std::string& imageName) {
    auto v = make<UIImageView>(CGRectMake(0, 0, 100, 30));
    v->setImage(UIImage::imageNamed(imageName));
    return v;
}

Ref<UIImageView> ViewFactory::imageView(CGRect frame, const std::string& imageName) {
    auto v = make<UIImageView>(frame);
    v->setImage(UIImage::imageNamed(imageName));
    return v;
}

Ref<UITextField> ViewFactory::textField_text_placeHolder(const Ref<NSObject>& delegate, const std::string& text,
                                                         const std::string& placeholder) {
    auto f = make<UITextField>(CGRectMake(0, 0, 100, 30));
    // The cast goes sideways from NSObject to an unrelated protocol class, so it has to be
    // dynamic; it gives null for a null object or one without the protocol.
    f->setDelegate(std::dynamic_pointer_cast<UITextFieldDelegate>(delegate));
    f->setText(text);
    f->setPlaceholder(placeholder);
    return f;
}

Ref<UITableView> ViewFactory::tableView(const Ref<NSObject>& delegate) {
    auto t = make<UITableView>(CGRectMake(0, 0, 320, 300), UITableViewStylePlain);
    // The two roles are cast separately: an object with only one of the protocols fills that role
    // and leaves the other null.
    t->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(delegate));
    t->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(delegate));
    t->setBackgroundColor(UIColor::clearColor());
    t->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    t->setAutoresizesSubviews(true);
    t->setShowsVerticalScrollIndicator(true);
    t->setShowsHorizontalScrollIndicator(false);
    return t;
}

Ref<UITableView> ViewFactory::clearTable(CGRect frame, const Ref<NSObject>& owner, UITableViewStyle style) {
    auto t = make<UITableView>(frame, style);
    t->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    t->setBackgroundColor(UIColor::clearColor());
    // A grouped table brings its own background view, which would cover the clear colour.
    t->setBackgroundView(nullptr);
    t->setShowsVerticalScrollIndicator(false);
    t->setDelegate(std::dynamic_pointer_cast<UITableViewDelegate>(owner));
    t->setDataSource(std::dynamic_pointer_cast<UITableViewDataSource>(owner));
    return t;
}

void ViewFactory::setUpPictureScroll(UIScrollView& scroll, const Ref<NSObject>& owner) {
    scroll.setShowsHorizontalScrollIndicator(false);
    scroll.setShowsVerticalScrollIndicator(false);
    scroll.setMinimumZoomScale(0.5);
    scroll.setMaximumZoomScale(4.0);
    scroll.setBounces(true);
    // Bouncing in both directions is forced so that a picture smaller than the view can still be
    // dragged.
    scroll.setAlwaysBounceVertical(true);
    scroll.setAlwaysBounceHorizontal(true);
    // UIScrollView zooms only if its delegate names the view to zoom, so the zoom limits have no
    // effect without a fitting owner.
    scroll.setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(owner));
}

Ref<UIScrollView> ViewFactory::scrollView(const Ref<NSObject>& delegate) {
    auto s = make<UIScrollView>(CGRectMake(0, 0, 300, 200));
    s->setDelegate(std::dynamic_pointer_cast<UIScrollViewDelegate>(delegate));
    s->setBackgroundColor(UIColor::clearColor());
    // The content is as large as the frame, so there is nothing to scroll until the caller sets a
    // larger size.
    s->setContentSize(CGSizeMake(300, 200));
    s->setBounces(true);
    s->setUserInteractionEnabled(true);
    s->setShowsVerticalScrollIndicator(false);
    s->setShowsHorizontalScrollIndicator(false);
    return s;
}

Ref<UITableViewCell> ViewFactory::freshClearCell(UITableView* table, const NSIndexPath& indexPath) {
    // The underscore keeps rows apart: section 1, row 11 gives "1_11" and section 11, row 1 gives
    // "11_1", where bare digits would give "111" for both.
    std::string identifier = std::to_string(indexPath.section()) + "_" + std::to_string(indexPath.row());
    if (table)
        if (auto old = table->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    return cell;
}
