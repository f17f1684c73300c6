#pragma once
// The ranking screen's city picker over the whole screen: the opener's rows (province and city
// joined by a comma, shown in two columns) and a search field that looks the typed text up by
// name or by pinyin (in any case) in the packaged list "pm25city", read on the reader's
// thread when the popup is made. A pick passes a city to the delegate and closes the popup.
#include "GetXMLData.h"
#include "UIButton.h"
#include "UISearchBar.h"
#include "UITableView.h"

#include <string>
#include <vector>

class CityDialogDelegate {
public:
    virtual ~CityDialogDelegate() = default;
    virtual void selectTable(const std::string& city) = 0;
};

class CityRankDialog : public UIView,
                       public UITableViewDataSource,
                       public UITableViewDelegate,
                       public UISearchBarDelegate,
                       public GetXMLDelegate {
public:
    static constexpr int kReadFlag = 1;

    explicit CityRankDialog(CGRect frame);

    // The opener's rows ("province,city") and the city of each; all rows are shown.
    void setData_Value(const std::vector<std::string>& rows, const std::vector<std::string>& values);
    void buttonClick(UIControl* sender);
    void searchDone(UIControl* sender);

    void readFinish_withFlag(Ref<TreeNode> root, int flag) override;
    void searchBar_textDidChange(UISearchBar*, const std::string& searchText) override;
    void searchBarSearchButtonClicked(UISearchBar*) override;

    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(m_tableData.size()); }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 30; }
    void tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) override;

    Ref<CityDialogDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<CityDialogDelegate>& d) { m_delegate = d; }
    const std::vector<std::string>& tableData() const { return m_tableData; }
    const std::vector<std::string>& provinceAndcity() const { return m_provinceAndcity; }
    const std::vector<std::string>& value() const { return m_value; }
    bool isSearch() const { return m_isSearch; }
    bool listRead() const { return m_pmcityNode != nullptr; }
    const Ref<UISearchBar>& searchBar() const { return m_searchBar; }
    const Ref<UITableView>& tableView() const { return m_tableView; }

    void layoutSubviews() override;
    std::string description() const override { return "<CityRankDialog>"; }

private:
    // The fixed parts and the start of the read; a view takes subviews once it is owned, so
    // they come with the first use after the popup is made.
    void build();
    void filter();
    void close();

    Weak<CityDialogDelegate> m_delegate; // the opener, which holds the popup in its view
    Ref<UITableView> m_tableView;
    std::vector<std::string> m_tableData;
    std::vector<std::string> m_provinceAndcity;
    std::vector<std::string> m_value;
    bool m_isSearch = false;
    Ref<UISearchBar> m_searchBar;
    Ref<TreeNode> m_pmcityNode;
    std::string m_searchText;
    bool m_built = false;
    bool m_closed = false;
};
