/*
 * The interface of a pop-up option list that serves as its own table's data source and delegate.
 * Since the table is given a reference to the view, the view must be created through an owning Ref
 * before any rows can appear. Title and options are fixed at construction, and the result comes
 * back through PopListViewDelegate.
 */
#pragma once
// A full-screen dimmed sheet with a title and a list of options; it fades in, and fades out
// on a choice or on a touch outside the list.
#include "UITableView.h"
#include "UITableViewCell.h"

class PopListView;

class PopListViewDelegate {
public:
    virtual ~PopListViewDelegate() = default;
    // Both optional; true when answered.
    virtual bool PopListView_didSelectedIndex(PopListView*, long index) { return false; }
    virtual bool PopListViewDidCancel() { return false; }
};

class PopListViewCell : public UITableViewCell {
public:
    PopListViewCell(UITableViewCellStyle style, const std::string& reuseIdentifier);
    void layoutSubviews() override;
};

class PopListView : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    PopListView(const std::string& title, const std::vector<std::string>& options);

    Ref<PopListViewDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<PopListViewDelegate>& d) { m_delegate = d; }
    void showInView_animated(const Ref<UIView>& view, bool animated);
    void fadeIn();
    void fadeOut();
    const Ref<UITableView>& tableView() const { return _tableView; }
    const std::string& title() const { return _title; }

    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(_options.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override;
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void drawRect(CGRect rect) override;
    // Links the table even when the view is added directly, without showInView_animated.
    void didMoveToSuperview() override { attachTable(); }
    std::string visibleText() const override { return _title; }
    std::string description() const override { return "<PopListView>"; }

private:
    void attachTable();
    Ref<UITableView> _tableView;
    std::string _title;
    std::vector<std::string> _options;
    // Held weakly, so the delegate has to be kept alive elsewhere; once it is gone, choices and
    // cancels still close the list but are reported to nobody.
    Weak<PopListViewDelegate> m_delegate;
};
