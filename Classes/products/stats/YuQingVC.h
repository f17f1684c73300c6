#pragma once
// "雨情温度": rain, wind, high and low temperature statistics of one area of 福建 on four tabs
// paged sideways or chosen on the strip, all from one "yqwd" request that always goes to the
// service. The area starts as the current city when it lies in 福建, else 福州; the search
// button picks another, the refresh button asks again.
#include "BaseViewController.h"
#include "CustomToolbar.h"
#include "UIScrollView.h"
#include "YuQingTable.h"
#include "ZYNetworkHelper.h"
#include "citylistVC.h"

#include <array>

class YuQingVC : public BaseViewController,
                 public citylistVCDelegate,
                 public CustomToolbarDelegate,
                 public UIScrollViewDelegate,
                 public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;
    static constexpr const char* kProvinceId = "25169"; // 福建 in the city lists

    YuQingVC() = default;

    int plugin() const { return _plugin; }
    void setPlugin(int v) { _plugin = v; }
    const std::string& lookArea() const { return m_lookArea; }
    int currentPage() const { return m_currentPage; }
    const Ref<YuQingTable>& tab(int k) const { return m_tabs[static_cast<std::size_t>(k < 0 || k > 3 ? 0 : k)]; }
    const Ref<CustomToolbar>& toolBar() const { return m_toolBar; }
    const Ref<UIScrollView>& nibScrollView() const { return m_scrollView; }

    // The page a horizontal offset shows: it changes half-way between two pages.
    static int pageForOffset(CGFloat offset, CGFloat width);
    // The area asked first for a current-city record.
    static std::string firstArea(const Json& currentCity);

    void viewDidLoad() override;
    void backAction() override;
    using BaseViewController::backAction;
    void getYuQingData(const std::string& area);
    void searchAction();
    void refreshAction();

    void didSelectCity_withCity(citylistVC* picker, const Ref<cityModel>& city) override;
    void didSelectCustomToolbarItem_withSelectIndex(CustomToolbar* bar, int index) override;
    void scrollViewDidScroll(UIScrollView* scrollView) override;
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    std::string description() const override { return "<YuQingVC>"; }

private:
    int _plugin = 0;
    std::array<Ref<YuQingTable>, 4> m_tabs;
    Ref<CustomToolbar> m_toolBar;
    Ref<UIScrollView> m_scrollView;
    int m_currentPage = 0;
    std::string m_lookArea;
};
