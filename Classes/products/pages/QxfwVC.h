#pragma once
// "气象服务": a grid of the province level and the province's nine cities. A city opens the
// grid of its counties (from the packaged region list "fujiandiqu"); the province icon, a
// county or a city picked through the search bar opens the list of service categories.
#include "BaseViewController.h"
#include "GetXMLData.h"
#include "UISearchBar.h"
#include "UITableView.h"
#include "citylistVC.h"

class QxfwVC : public BaseViewController,
               public UITableViewDataSource,
               public UITableViewDelegate,
               public UISearchBarDelegate,
               public GetXMLDelegate,
               public citylistVCDelegate {
public:
    QxfwVC() = default;

    // Icon grids: rows of three 77 points high.
    static long gridRows(std::size_t names) { return static_cast<long>((names + 2) / 3); }
    static CGRect gridButtonFrame(std::size_t i) { return CGRectMake(37 + 94 * static_cast<double>(i % 3), 10, 57, 57); }
    // One row of an icon grid: the buttons of names 3·row to 3·row + 2 (tags 100 + i), images by
    // format ("%@_c" or the name), each sending cityClick to the target.
    template <class T, class F>
    static Ref<UITableViewCell> gridCell(const std::string& identifier, const std::vector<std::string>& names, long row,
                                         bool cityImages, const Ref<T>& target, F action);

    const std::vector<std::string>& tableData() const { return m_tableData; }
    const Ref<TreeNode>& cityTree() const { return m_cityTree; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    // The counties of a city in the region list, in list order.
    std::vector<std::string> countiesOf(const std::string& city) const;

    void viewDidLoad() override;
    void cityClick(UIButton* button);
    void readFinish_withFlag(Ref<TreeNode> root, int flag) override;
    bool searchBarShouldBeginEditing(UISearchBar*) override;
    void displayListView(const std::string& place);
    void didSelectCity_withCity(citylistVC* picker, const Ref<cityModel>& city) override;
    void backAction() override;

    long tableView_numberOfRowsInSection(UITableView*, long) override { return gridRows(m_tableData.size()); }
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 77; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    std::string description() const override { return "<QxfwVC>"; }

private:
    void open(const Ref<UIViewController>& vc);
    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    std::vector<std::string> m_tableData;
    Ref<TreeNode> m_cityTree;
};

#include "UIColor.h"
#include "UIImage.h"

template <class T, class F>
Ref<UITableViewCell> QxfwVC::gridCell(const std::string& identifier, const std::vector<std::string>& names, long row,
                                      bool cityImages, const Ref<T>& target, F action) {
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    for (std::size_t i = static_cast<std::size_t>(row) * 3; i < names.size() && i < static_cast<std::size_t>(row) * 3 + 3; ++i) {
        auto b = make<UIButton>(gridButtonFrame(i));
        b->setImage_forState(UIImage::imageNamed(cityImages ? names[i] + "_c" : names[i]), UIControlStateNormal);
        b->setTag(100 + static_cast<int>(i));
        b->addTarget_action_forControlEvents(target, action, UIControlEventTouchUpInside);
        cell->contentView()->addSubview(b);
    }
    return cell;
}
