/*
 * Builds a transparent view that stacks a date label, a picture and two more labels in one centred
 * column. The labels start empty, and create runs initWithFrame on a newly made view.
 */
#include "dayView.h"

#include "UIColor.h"
#include "UIFont.h"
#include "ViewFactory.h"

namespace {
Ref<UILabel> dayLabel(CGRect frame) {
    return ViewFactory::shadowedLabel(frame, "", UIFont::fontWithName_size("Helvetica", 13), UIColor::whiteColor(),
                                      NSTextAlignmentCenter);
}
} // namespace

void dayView::initWithFrame(CGRect frame) {
    setFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    m_dateLabel = dayLabel(CGRectMake(0, 0, 100, 20));
    // The picture is centred in the 100-wide column: 23 on the left, 54 of picture, 23 on the
    // right.
    m_iconView = make<UIImageView>(CGRectMake(23, 20, 54, 54));
    m_weatherLabel = dayLabel(CGRectMake(0, 74, 100, 20));
    m_rangeLabel = dayLabel(CGRectMake(0, 94, 100, 20));
    addSubview(m_dateLabel);
    addSubview(m_iconView);
    addSubview(m_weatherLabel);
    addSubview(m_rangeLabel);
}

Ref<dayView> dayView::create(CGRect frame) {
    auto v = make<dayView>();
    v->initWithFrame(frame);
    return v;
}
