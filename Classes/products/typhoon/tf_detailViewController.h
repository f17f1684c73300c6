#pragma once
// The details of one typhoon point, pushed from a marker's callout: a table of eight rows for a
// track point, three for a forecast point.
#include "BaseViewController.h"
#include "UITableView.h"
#include "typhoonYearModel.h"

class tf_detailViewController : public BaseViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    tf_detailViewController() = default;

    // Kind 1–3: the first, second, third forecast list; 4: the track. Nothing for a nil record.
    void setMapData_withNum_withType(const Ref<typhoonYearModel>& record, int index, int kind);
    // A new details screen for the point, pushed on the home screen's navigation stack.
    static void pushDetails(const Ref<typhoonYearModel>& record, int index, int kind);

    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;

    long numberOfSectionsInTableView(UITableView*) override { return 1; }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return m_type == 4 ? 8 : 3; }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 40; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) override;

    // Caption and value of a row ("" for a row that does not exist).
    std::pair<std::string, std::string> rowTexts(long row) const;

    int m_num = 0;
    int m_type = 0;
    std::string m_str;
    Ref<typhoonYearModel> m_tfModel;
    Ref<UITableView> m_tableView;

    std::string description() const override { return "<tf_detailViewController>"; }

private:
    Ref<typhoonDetailModel> point() const;
};
