/*
 * Declares the list screen and the interface through which it reports a choice. The owner passes
 * in the typhoons and itself as delegate before showing the screen; a tap then comes back as a
 * position in that same list, not as a record.
 */
#pragma once
// A full-screen list of typhoons titled "台风列表": a tapped row goes to the delegate, then the
// screen goes back.
#include "BaseViewController.h"
#include "UITableView.h"
#include "typhoonYearModel.h"

class tf_historyViewControllerDelegate {
public:
    virtual ~tf_historyViewControllerDelegate() = default;
    // The index is the row in the list given to setTyphoonList(), so the receiver must look it up
    // in a list of the same order.
    virtual void didSelectedTf(int index) = 0;
};

class tf_historyViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    tf_historyViewController() = default;

    // Stores a copy of the list but does not reload the table, so it belongs before the table
    // first asks for its rows.
    void setTyphoonList(const std::vector<Ref<typhoonYearModel>>& list) { m_tfList = list; }
    Ref<tf_historyViewControllerDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<tf_historyViewControllerDelegate>& d) { m_delegate = d; }

    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    void deselect();

    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_tfList.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) override;
    void tableView_didSelectRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) override;

    const Ref<UITableView>& tableView() const { return m_tableView; }
    std::string description() const override { return "<tf_historyViewController>"; }

private:
    // Held weakly so that the list screen does not keep its delegate alive; delegate() returns
    // null once that object is gone.
    Weak<tf_historyViewControllerDelegate> m_delegate;
    Ref<UITableView> m_tableView;
    std::vector<Ref<typhoonYearModel>> m_tfList;
};
