#include "datePickView.h"

#include "NSTimer.h"
#include "UIApplication.h"
#include "UIColor.h"
#include "UIImage.h"
#include "UIImageView.h"

namespace {
const char* const kReleaseDialog = "releaseDialog";
constexpr CGFloat kStatusBarHeight = 20;
}

datePickView::datePickView(CGRect frame) : UIView(frame) {}

// The parts need a reference to this view (the button's target, the dialog's content), so
// they are made on first use rather than in the constructor.
void datePickView::build() {
    if (m_built || !isOwned()) return;
    m_built = true;
    const CGRect f = frame();
    _dlg = make<JIXDialog>(CGRectMake(0, 0, 320, 200));
    _dlg->setDialogView(selfRef<UIView>());
    // The panel comes down to the status bar's lower edge, so that the clock and battery stay
    // readable above it.
    if (!UIApplication::sharedApplication()->isStatusBarHidden()) _dlg->setShownY(kStatusBarHeight);

    auto bg = make<UIImageView>(f);
    bg->setImage(UIImage::imageNamed("对话框背景.png"));
    addSubview(bg);

    _datePicker = make<UIDatePicker>(f);
    _datePicker->setBackgroundColor(UIColor::whiteColor());
    _datePicker->setDatePickerMode(UIDatePickerModeDate);
    addSubview(_datePicker);

    const CGFloat pickerHeight = _datePicker->frame().size.height;
    _buttonPress = UIButton::buttonWithType(UIButtonTypeCustom);
    _buttonPress->setFrame(CGRectMake(20, pickerHeight + 10, f.size.width - 40, 30));
    _buttonPress->setBackgroundImage_forState(UIImage::imageNamed("aboutButton.png"), UIControlStateNormal);
    _buttonPress->setTitle_forState("确定", UIControlStateNormal);
    _buttonPress->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    _buttonPress->layer()->setMasksToBounds(true);
    _buttonPress->layer()->setCornerRadius(5);
    _buttonPress->layer()->setBorderWidth(1);
    _buttonPress->layer()->setBorderColor(UIColor::clearColor());
    _buttonPress->addTarget_action_forControlEvents(selfRef<datePickView>(), &datePickView::buttonPressed,
                                                    UIControlEventTouchUpInside);
    addSubview(_buttonPress);
}

void datePickView::setMinDate_andMaxDate(const NSDate& minDate, const NSDate& maxDate) {
    build();
    if (!_datePicker) return;
    _datePicker->setMinimumDate(minDate);
    _datePicker->setMaximumDate(maxDate);
}

void datePickView::setDate(const NSDate& date) {
    build();
    if (_datePicker) _datePicker->setDate(date);
}

void datePickView::showDatePickDlg() {
    build();
    if (!_dlg) return;
    cancelPreviousPerformRequestsWithTarget(this, kReleaseDialog);
    _dlg->show();
}

void datePickView::closeDatePickDlg() {
    if (!_dlg) return;
    _dlg->close();
    // The dialog takes its content out 0.3 s after the close; letting go of it a moment later
    // ends the view's hold on the dialog and the dialog's on the view.
    Weak<datePickView> weak = selfRef<datePickView>();
    performAfterDelay(
        selfRef(), 0.35,
        [weak] {
            if (auto self = weak.lock()) self->_dlg.reset();
        },
        kReleaseDialog);
}

void datePickView::buttonPressed() {
    auto keep = selfRef<datePickView>();
    if (auto d = delegate(); d && _datePicker) d->didSelectDate_withDate(this, _datePicker->date());
    closeDatePickDlg();
}
