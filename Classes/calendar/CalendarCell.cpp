/*
 * Stacks a background image, up to two labels and a clear button, the button last so that it lies
 * on top and takes the touches. A tap reads the day back from the number label and sends it with
 * the month and year stored by the grid to a weakly held delegate.
 */
#include "CalendarCell.h"

#include "NSString.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"

namespace calendarui {

CalendarCell::CalendarCell(int type, CGRect frame) : UIView(frame), m_kind(type) {
    const CGFloat w = frame.size.width, h = frame.size.height;
    m_bg = make<UIImageView>(CGRectMake(0, 0, w, h));
    addSubview(m_bg);
    auto label = [](CGRect f, const Ref<UIFont>& font) {
        return ViewFactory::clearLabel(f, "", font, UIColor::whiteColor(), NSTextAlignmentCenter);
    };
    if (type == 1) {
        // The two label frames overlap on purpose of space: in a 45.7 point cell the number spans
        // about 4.6 to 29.6 and the almanac text 20.1 to 45.1, which just fits.
        m_dateLabel = label(CGRectMake(0, 3 * h / 8 - 12.5, w, 25), UIFont::fontWithName_size("Helvetica-Bold", 18));
        m_almanacLabel = label(CGRectMake(0, 3 * h / 8 + 3, w, 25), UIFont::fontWithName_size("Helvetica", 12));
        addSubview(m_dateLabel);
        addSubview(m_almanacLabel);
    } else if (type == 0) {
        m_dateLabel = label(CGRectMake(0, h / 2 - 12.5, w, 25), UIFont::systemFontOfSize(17));
        addSubview(m_dateLabel);
    }
    m_button = UIButton::buttonWithType(UIButtonTypeCustom);
    m_button->setFrame(CGRectMake(0, 0, w, h));
    m_button->setBackgroundColor(UIColor::clearColor());
    m_button->setBackgroundImage_forState(UIImage::imageNamed("按钮遮罩.png"), UIControlStateHighlighted);
    addSubview(m_button);
}

// The button's target is this cell, which needs a reference to itself: wired once the cell
// is owned (it always is by the time it is placed in the grid).
void CalendarCell::build() {
    // The flag keeps a later move to another parent from adding the action a second time, which
    // could report one tap twice.
    if (m_built || !isOwned()) return;
    m_built = true;
    m_button->addTarget_action_forControlEvents(selfRef<CalendarCell>(), &CalendarCell::buttonPressed,
                                                UIControlEventTouchUpInside);
}

void CalendarCell::didMoveToSuperview() {
    UIView::didMoveToSuperview();
    build();
}

void CalendarCell::buttonPressed() {
    // The number label is the source of the day, so its text has to remain a plain number, a
    // leading blank included. A cell without labels reports day 0.
    const int day = m_dateLabel ? intValue(m_dateLabel->text()) : 0;
    if (auto d = delegate()) d->selectedCell_setDay_setMonth_setYear(this, day, m_monthValue, m_yearValue);
}

} // namespace calendarui
