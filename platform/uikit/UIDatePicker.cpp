#include "UIDatePicker.h"

#include "CGContext.h"
#include "NSString.h"
#include "UIStringDrawing.h"

#include <algorithm>

UIDatePicker::UIDatePicker(CGRect frame)
    : UIControl(CGRectMake(frame.origin.x, frame.origin.y, frame.size.width > 0 ? frame.size.width : 320, kHeight)),
      m_date(NSDate::date()) {
    setBackgroundColor(UIColor::whiteColor());
}

void UIDatePicker::setFrame(CGRect f) {
    f.size.height = kHeight;
    UIControl::setFrame(f);
}

NSDate UIDatePicker::clamp(NSDate d) const {
    if (m_min && d < *m_min) d = *m_min;
    if (m_max && d > *m_max) d = *m_max;
    return d;
}

void UIDatePicker::setDate_animated(const NSDate& d, bool) {
    m_date = clamp(d);
    setNeedsDisplay();
}

std::vector<std::string> UIDatePicker::units() const {
    switch (m_mode) {
    case UIDatePickerModeTime: return {"hour", "minute"};
    case UIDatePickerModeDate: return {"year", "month", "day"};
    case UIDatePickerModeDateAndTime: return {"day", "hour", "minute"};
    case UIDatePickerModeCountDownTimer: return {"hour", "minute"};
    }
    return {};
}

void UIDatePicker::userStep(const std::string& unit, int steps) {
    auto zone = m_zone ? m_zone : NSTimeZone::defaultTimeZone();
    NSDate d = m_date;
    if (unit == "year") d = NSCalendar::dateByAddingMonths(d, 12 * steps, zone);
    else if (unit == "month") d = NSCalendar::dateByAddingMonths(d, steps, zone);
    else if (unit == "day") d = NSCalendar::dateByAddingDays(d, steps, zone);
    else if (unit == "hour") d = d.dateByAddingTimeInterval(3600.0 * steps);
    else if (unit == "minute") d = d.dateByAddingTimeInterval(60.0 * m_minuteInterval * steps);
    else return;
    d = clamp(d);
    if (d == m_date) return;
    m_date = d;
    setNeedsDisplay();
    auto self = selfRef<UIDatePicker>();
    sendActionsForControlEvents(UIControlEventValueChanged);
}

void UIDatePicker::touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) {
    if (touches.empty()) return;
    auto t = *touches.begin();
    CGPoint p = t->locationInView(this), s = t->m_start;
    CGPoint s0 = convertPointFromScreen(s);
    auto u = units();
    long c = std::clamp<long>(long(p.x / std::max<CGFloat>(1, bounds().size.width) * u.size()), 0, long(u.size()) - 1);
    CGFloat dy = p.y - s0.y;
    int steps = std::abs(dy) >= 20 ? -int(std::lround(dy / 40)) : int(std::lround((p.y - kHeight / 2) / 40));
    if (steps) userStep(u[c], steps);
}

std::string UIDatePicker::visibleText() const {
    auto c = NSCalendar::components(m_date, m_zone ? m_zone : NSTimeZone::defaultTimeZone());
    switch (m_mode) {
    case UIDatePickerModeDate: return stringWithFormat("%d年%d月%d日", c.year, c.month, c.day);
    case UIDatePickerModeDateAndTime: return stringWithFormat("%d月%d日 %02d:%02d", c.month, c.day, c.hour, c.minute);
    default: return stringWithFormat("%02d:%02d", c.hour, c.minute);
    }
}

void UIDatePicker::drawRect(CGRect) {
    auto* ctx = UIGraphicsGetCurrentContext();
    if (!ctx) return;
    CGRect b = bounds();
    ctx->setFillColorWithColor(UIColor::colorWithHex(0x2B2F3A));
    ctx->fillRect(b);
    CGRect r = CGRectInset(b, 10, 8);
    ctx->saveGState();
    ctx->clipToRect(r);
    ctx->drawLinearGradient({UIColor::colorWithWhite_alpha(0.75, 1), UIColor::whiteColor(), UIColor::colorWithWhite_alpha(0.75, 1)}, {},
                            CGPointMake(0, r.origin.y), CGPointMake(0, r.origin.y + r.size.height));
    ctx->restoreGState();
    auto font = UIFont::boldSystemFontOfSize(22);
    ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(0.45, 0.55, 0.85, 0.3));
    ctx->fillRect(CGRectMake(6, kHeight / 2 - 20, b.size.width - 12, 40));
    ctx->setFillColorWithColor(UIColor::blackColor());
    CGFloat lh = font->lineHeight();
    drawInRect_withFont_lineBreakMode_alignment(visibleText(), CGRectMake(10, kHeight / 2 - lh / 2, b.size.width - 20, lh), font.get(),
                                                NSLineBreakByClipping, NSTextAlignmentCenter, 1);
}
