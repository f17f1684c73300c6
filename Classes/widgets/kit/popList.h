#pragma once
// A list panel with round corners, shown in a window of its own above the status bar; a tap
// outside it closes it without telling the delegate. The mask window is shared by every list
// that is up and goes with the last of them.
#include "UITableView.h"
#include "UIButton.h"
#include "MaskWindow.h"
#include "UIWindow.h"

class popList;

class popListDelegate {
public:
    virtual ~popListDelegate() = default;
    virtual void didSelectPopListIndex_withIndex(popList* list, long index) = 0;
};

class popList : public UIView, public UITableViewDataSource, public UITableViewDelegate, public MaskWindowPanel<popList> {
public:
    explicit popList(CGRect frame);
    popList() : popList(CGRectZero) {}

    Ref<popListDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<popListDelegate>& d) { m_delegate = d; }
    const std::vector<std::string>& m_dataSource() const { return m_texts; }
    void setM_dataSource(const std::vector<std::string>& texts);
    // Scrolls the row to the middle of the list; a row outside the list does nothing.
    void setSelectIndex(long index);
    const Ref<UITableView>& m_tableView() const { return m_table; }

    void show();
    void close();

    // The lists' mask window: maskWindow, maskWindowPresent, maskWindowDismiss.
    static void maskWindowAddDlgView(const Ref<UIView>& view);
    static void maskWindowRemovedlgView(const Ref<UIView>& view);

    // UITableViewDataSource / UITableViewDelegate
    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_texts.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* t, const NSIndexPath& p) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override;

    void didMoveToSuperview() override;
    std::string description() const override { return "<popList>"; }

private:
    Weak<popListDelegate> m_delegate;
    Ref<UITableView> m_table;
    std::vector<std::string> m_texts;
    Weak<UIButton> m_closeButton; // this list's own tag-1000 button in the mask window
};
