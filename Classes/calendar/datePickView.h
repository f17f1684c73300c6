#pragma once
// The date chooser of the calendar screens: a date-only picker and a "确定" button on a
// dialog background, shown in the shared sliding dialog. The caller sets the bounds and the
// starting date, shows it and lets go; "确定" hands the picked date to the delegate and closes
// the dialog. There is no cancel.
//
// The dialog keeps this view while it is shown (the view is its content) and the view keeps
// the dialog; once the dialog has slid away the view lets go of it, so both are released.
#include "JIXDialog.h"
#include "NSDate.h"
#include "UIButton.h"
#include "UIDatePicker.h"
#include "UIView.h"

#include <optional>

class datePickView;

class datePickViewDelegate {
public:
    virtual ~datePickViewDelegate() = default;
    virtual void didSelectDate_withDate(datePickView* picker, const NSDate& date) = 0;
};

class datePickView : public UIView {
public:
    // Callers pass 0, 0, 320, 260.
    explicit datePickView(CGRect frame);
    datePickView() : datePickView(CGRectZero) {}

    void setMinDate_andMaxDate(const NSDate& minDate, const NSDate& maxDate);
    void setDate(const NSDate& date);
    void showDatePickDlg();
    void closeDatePickDlg();
    // "确定": the delegate hears the picker's date, then the dialog closes.
    void buttonPressed();

    Ref<datePickViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<datePickViewDelegate>& d) { m_delegate = d; }

    const Ref<JIXDialog>& dialog() const { return _dlg; }
    const Ref<UIDatePicker>& datePicker() const { return _datePicker; }
    const Ref<UIButton>& confirmButton() const { return _buttonPress; }

    std::string description() const override { return "<datePickView>"; }

private:
    void build();
    bool m_built = false;
    Ref<JIXDialog> _dlg;
    Ref<UIDatePicker> _datePicker;
    Ref<UIButton> _buttonPress;
    Weak<datePickViewDelegate> m_delegate;
};
