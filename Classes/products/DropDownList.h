#pragma once
// A chooser: a button that unfolds a list of texts beneath itself; a pick folds the list and
// tells the delegate the row. Rows are as high as the folded control (h); unfolded, the
// control is h × (r + 1) tall, r being the number of rows (9.5 when there are more than 10,
// so that the list scrolls), and 4.5 h before any list was given.
#include "UIButton.h"
#include "UITableView.h"
#include "UIView.h"

#include <string>
#include <vector>

class DropDownList;

class DropDownListDelegate {
public:
    virtual ~DropDownListDelegate() = default;
    virtual void didSelectDropListItem_withIndex(DropDownList* list, int index) = 0;
};

class DropDownList : public UIView, public UITableViewDataSource, public UITableViewDelegate {
public:
    explicit DropDownList(CGRect frame);

    void setList(const std::vector<std::string>& list);
    const std::vector<std::string>& list() const { return m_list; }
    // Unfolds (true) or folds; the current value does nothing.
    void setShowList(bool show);
    bool getShowList() const { return showList; }
    void deselect();
    // The button's touch: folds an unfolded list, else brings the control to the front and unfolds.
    void dropdown();

    Ref<DropDownListDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<DropDownListDelegate>& d) { m_delegate = d; }
    const Ref<UIButton>& button() const { return m_button; }
    const Ref<UITableView>& listView() const { return m_listView; }
    Ref<UIColor> lineColor() const { return m_lineColor; }
    void setLineColor(const Ref<UIColor>& c) { m_lineColor = c; }
    Ref<UIColor> listBgColor() const { return m_listBgColor; }
    void setListBgColor(const Ref<UIColor>& c) { m_listBgColor = c; }
    double lineWidth() const { return m_lineWidth; }
    void setLineWidth(double w) { m_lineWidth = w; }
    CGRect oldFrame() const { return m_oldFrame; }
    CGRect newFrame() const { return m_newFrame; }

    long tableView_numberOfRowsInSection(UITableView*, long section) override;
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override;
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    void didMoveToSuperview() override;
    void layoutSubviews() override;

    std::string description() const override { return "<DropDownList>"; }

private:
    void drawView();
    void attachParts();
    double visibleRows() const;
    CGRect tableFrame() const;

    Weak<DropDownListDelegate> m_delegate;
    std::vector<std::string> m_list;
    bool showList = false;
    Ref<UIButton> m_button;
    Ref<UITableView> m_listView;
    Ref<UIColor> m_lineColor;
    Ref<UIColor> m_listBgColor;
    double m_lineWidth = 2.0;
    CGRect m_oldFrame;
    CGRect m_newFrame;
};
