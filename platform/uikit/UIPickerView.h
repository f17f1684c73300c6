#pragma once
// Spinning wheels of rows, one per component, always 216 points high. A person's drag or
// tap on a wheel selects a row and tells the delegate; selecting in code does not.
#include "UIView.h"

#include <vector>

class UIPickerView;

class UIPickerViewDataSource {
public:
    virtual ~UIPickerViewDataSource() = default;
    virtual long numberOfComponentsInPickerView(UIPickerView*) = 0;
    virtual long pickerView_numberOfRowsInComponent(UIPickerView*, long component) = 0;
};

class UIPickerViewDelegate {
public:
    virtual ~UIPickerViewDelegate() = default;
    virtual std::string pickerView_titleForRow_forComponent(UIPickerView*, long row, long component) { return ""; }
    // Negative: not answered (the width is shared evenly, the row height is 40).
    virtual CGFloat pickerView_widthForComponent(UIPickerView*, long component) { return -1; }
    virtual CGFloat pickerView_rowHeightForComponent(UIPickerView*, long component) { return -1; }
    virtual void pickerView_didSelectRow_inComponent(UIPickerView*, long row, long component) {}
};

class UIPickerView : public UIView {
public:
    static constexpr CGFloat kHeight = 216;
    UIPickerView() : UIPickerView(CGRectZero) {}
    explicit UIPickerView(CGRect frame);

    Ref<UIPickerViewDataSource> dataSource() const { return m_dataSource.lock(); }
    void setDataSource(const Ref<UIPickerViewDataSource>& d) { m_dataSource = d; reloadAllComponents(); }
    Ref<UIPickerViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<UIPickerViewDelegate>& d) { m_delegate = d; reloadAllComponents(); }
    bool showsSelectionIndicator() const { return m_indicator; }
    void setShowsSelectionIndicator(bool s) { m_indicator = s; setNeedsDisplay(); }

    long numberOfComponents() const { return long(m_rows.size()); }
    long numberOfRowsInComponent(long c) const { return c >= 0 && c < numberOfComponents() ? m_rows[c] : 0; }
    CGSize rowSizeForComponent(long c) const;
    // Asks the data source again; selections are kept within the new row counts.
    void reloadAllComponents();
    void reloadComponent(long c) { reloadAllComponents(); }
    void selectRow_inComponent_animated(long row, long component, bool animated);
    // -1 when the component has no rows.
    long selectedRowInComponent(long component) const;

    void setFrame(CGRect f) override;
    void drawRect(CGRect rect) override;
    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesMoved_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    void touchesCancelled_withEvent(const NSSet_UITouch&, UIEvent*) override {}
    std::string visibleText() const override;
    std::string description() const override { return "<UIPickerView>"; }

    // The component under a point of the bounds (-1 when none).
    long componentAtPoint(CGPoint p) const;
    CGRect rectForComponent(long c) const;

private:
    CGFloat rowHeight(long c) const;
    std::string title(long row, long c) const;
    Weak<UIPickerViewDataSource> m_dataSource;
    Weak<UIPickerViewDelegate> m_delegate;
    std::vector<long> m_rows, m_selected;
    bool m_indicator = false;
    CGPoint m_touchStart;
    long m_touchComponent = -1;
};
