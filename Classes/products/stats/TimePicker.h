#pragma once
// The small popup list a day or an hour is picked from: a background picture and a list of
// texts over a clear cover of the whole screen. A tap on a row removes the picker, then tells
// the delegate the row and the tag of the control that asked; touches elsewhere do nothing.
#include "UIImageView.h"
#include "UITableView.h"
#include "UIView.h"

#include <string>
#include <vector>

class TimePickDelegate {
public:
    virtual ~TimePickDelegate() = default;
    virtual void selectTable_type(int row, int tag) = 0;
};

class TimePicker : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit TimePicker(CGRect frame);

    // Keeps a copy of the texts and the tag; the background takes the rectangle, the list
    // (x, y + 15), (w − 1) × (h − 16).
    void setDataArray_tag_tableFrame(const std::vector<std::string>& list, int tag, CGRect frame);

    Ref<TimePickDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<TimePickDelegate>& d) { m_delegate = d; }
    const std::vector<std::string>& m_tableData() const { return m_data; }
    void setM_tableData(const std::vector<std::string>& v) { m_data = v; }
    int m_tableTag() const { return m_tag; }
    void setM_tableTag(int t) { m_tag = t; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UIImageView>& bgImageView() const { return m_bgImageView; }

    long tableView_numberOfRowsInSection(UITableView*, long) override { return static_cast<long>(m_data.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void didMoveToSuperview() override;

    std::string description() const override { return "<TimePicker>"; }

private:
    void attachParts();

    Weak<TimePickDelegate> m_delegate;
    std::vector<std::string> m_data;
    int m_tag = 0;
    Ref<UITableView> m_tableView;
    Ref<UIImageView> m_bgImageView;
};
