#pragma once
// The city list picker (layout "citylistVC": a search bar at the top bound to a search
// display controller): the cities of one province, filtered as the user types by name or
// romanised forms; a tap hands the city to the delegate and closes the picker, without
// cancelling any request the delegate starts.
#include "BaseViewController.h"
#include "UISearchDisplayController.h"
#include "UITableView.h"
#include "cityModel.h"

class citylistVC;

class citylistVCDelegate {
public:
    virtual ~citylistVCDelegate() = default;
    virtual void didSelectCity_withCity(citylistVC* picker, const Ref<cityModel>& city) = 0;
};

class citylistVC : public BaseViewController,
                   public UITableViewDataSource,
                   public UITableViewDelegate,
                   public UISearchDisplayDelegate {
public:
    citylistVC() : BaseViewController("citylistVC") {}

    const std::vector<Ref<cityModel>>& cityList() const { return m_cityList; }
    void setCityList(const std::vector<Ref<cityModel>>& list) { m_cityList = list; }
    Ref<citylistVCDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<citylistVCDelegate>& d) { m_delegate = d; }
    int tag() const { return m_tag; }
    void setTag(int t) { m_tag = t; }
    const std::vector<Ref<cityModel>>& searchResult() const { return m_searchResult; }
    const Ref<UITableView>& tableView() const { return m_tableView; }
    const Ref<UISearchDisplayController>& searchController() const { return m_search; }

    // The entries matching a search text: by name as typed, else by either romanised form
    // without regard to case; each once, in list order.
    static std::vector<Ref<cityModel>> matching(const std::vector<Ref<cityModel>>& list, const std::string& text);

    void loadView() override;
    void viewDidLoad() override;
    void setMyTitle(const std::string& text);
    void setBg();
    void deselect();

    long tableView_numberOfRowsInSection(UITableView* tableView, long) override;
    CGFloat tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath&) override { return 45; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;
    void tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) override;

    void searchDisplayControllerWillBeginSearch(UISearchDisplayController*) override;
    void searchDisplayController_didLoadSearchResultsTableView(UISearchDisplayController*, UITableView* table) override;
    bool searchDisplayController_shouldReloadTableForSearchString(UISearchDisplayController*, const std::string& text) override;

    std::string description() const override { return "<citylistVC>"; }

private:
    const std::vector<Ref<cityModel>>& listOf(UITableView* table) const;
    std::vector<Ref<cityModel>> m_cityList, m_searchResult;
    Weak<citylistVCDelegate> m_delegate;
    int m_tag = 0;
    Ref<UITableView> m_tableView;
    Ref<UISearchBar> m_searchBar;
    Ref<UISearchDisplayController> m_search;
};
