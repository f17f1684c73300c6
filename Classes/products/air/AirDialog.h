#pragma once
// The air-quality screens' popup over the whole screen: the frame "弹窗.png" with a close
// button, showing either a scrolling text (kind 0) or a list to pick from (kind 1: rows split
// at their commas into two columns; kind 2: one column). A pick tells the delegate the row and
// the kind and closes the popup; without a delegate a tap on a row does nothing.
#include "UIControl.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "UITableView.h"

#include <string>
#include <vector>

class AirDialog;

class AirDialogDelegate {
public:
    virtual ~AirDialogDelegate() = default;
    virtual void selectTable_type(long row, int type) = 0;
};

class AirDialog : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit AirDialog(CGRect frame);

    // Fills the popup once, right after it is made: rows, a value per row (kept for the
    // opener), the text and the kind.
    void initWithArray_Value_labelString_flag(const std::vector<std::string>& rows, const std::vector<std::string>& values,
                                              const std::string& text, int kind);
    // The close button.
    void buttonClick(UIControl* sender);

    Ref<AirDialogDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<AirDialogDelegate>& d) { m_delegate = d; }
    const Ref<UILabel>& m_label() const { return _label; }
    const std::vector<std::string>& m_tableData() const { return _tableData; }
    const std::vector<std::string>& m_value() const { return _value; }
    int m_type() const { return _type; }
    void setM_type(int t) { _type = t; }
    const Ref<UITableView>& tableView() const { return _tableView; }
    const Ref<UIScrollView>& scrollView() const { return _bgscrollview; }

    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(_tableData.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    void layoutSubviews() override;
    std::string description() const override { return "<AirDialog>"; }

private:
    // The fixed parts; a view takes subviews once it is owned, so they come with the first
    // fill or layout.
    void build();

    Weak<AirDialogDelegate> m_delegate; // the opener, which holds the popup in its view
    Ref<UITableView> _tableView;
    std::vector<std::string> _tableData;
    std::vector<std::string> _value;
    Ref<UILabel> _label;
    Ref<UIScrollView> _bgscrollview;
    int _type = 0;
    bool m_built = false;
};

// A label of a popup row: left aligned, clear, "Helvetica" 14, black.
Ref<UILabel> airDialogRowLabel(const std::string& text, CGRect frame);
