/*
 * Builds a small transparent view with a time line on top and, below it, a picture with three
 * labels to its right. The labels start empty, to be filled through the accessors. create makes
 * the view and then runs initWithFrame, which sets the frame and adds the parts as subviews.
 */
#include "HourView.h"

#include "UIColor.h"
#include "UIFont.h"
#include "ViewFactory.h"

namespace {
Ref<UILabel> rowLabel(CGRect frame, const Ref<UIColor>& color) {
    return ViewFactory::shadowedLabel(frame, "", UIFont::fontWithName_size("Helvetica", 13), color);
}
} // namespace

void HourView::initWithFrame(CGRect frame) {
    setFrame(frame);
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    // The parts sit at fixed offsets whatever the frame: the picture spans x 0 to 54, the text
    // columns start at 65 and 110, and the lowest part ends at y 74.
    m_timeLabel = rowLabel(CGRectMake(0, 0, 200, 20), UIColor::colorWithRed_green_blue_alpha(0.9, 0.9, 0.9, 1));
    m_iconView = make<UIImageView>(CGRectMake(0, 20, 54, 54));
    m_weatherLabel = rowLabel(CGRectMake(65, 27, 40, 20), UIColor::whiteColor());
    m_rainfallLabel = rowLabel(CGRectMake(110, 27, 100, 20), UIColor::whiteColor());
    m_tempRangeLabel = rowLabel(CGRectMake(65, 47, 100, 20), UIColor::whiteColor());
    addSubview(m_timeLabel);
    addSubview(m_iconView);
    addSubview(m_weatherLabel);
    addSubview(m_rainfallLabel);
    addSubview(m_tempRangeLabel);
}

Ref<HourView> HourView::create(CGRect frame) {
    auto v = make<HourView>();
    v->initWithFrame(frame);
    return v;
}
