/*
 * Fetches one area's weather statistics and shares the single reply out among four table tabs
 * lying side by side in a paging scroll view. viewDidLoad builds the strip and the tabs before it
 * sends the first request; a picked city and a refresh go through the same getYuQingData, which
 * keeps the area in m_lookArea. Strip and scroll view steer each other: a tap on the strip moves
 * the scroll view, and a scroll past a half-way point moves the strip, with a null bar marking
 * that second direction.
 */
#include "YuQingVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIImage.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "setting.h"

#include <cmath>

// With width 320, offset 159 gives floor(-1/320) + 1 = 0 and offset 160 gives floor(0) + 1 = 1.
// The floor matters: a plain cast rounds toward zero and would already answer 1 at offset 0. A
// width of zero or less answers page 0 instead of dividing by it.
int YuQingVC::pageForOffset(CGFloat offset, CGFloat width) {
    if (width <= 0) return 0;
    return static_cast<int>(std::floor((offset - width / 2) / width)) + 1;
}

// 福建 with city 厦门 gives 厦门; another province, or 福建 with an empty city, gives 福州.
std::string YuQingVC::firstArea(const Json& currentCity) {
    const std::string city = ReplyFields::text(currentCity, "city");
    return ReplyFields::text(currentCity, "province") == "福建" && !city.empty() ? city : std::string("福州");
}

void YuQingVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("雨情温度");
    m_currentPage = 0;

    m_toolBar = make<CustomToolbar>(CGRectMake(0, 0, widthOfContent(), 50));
    m_toolBar->setDelegate(selfRef<YuQingVC>());
    m_toolBar->setAnimationSwitch(false);
    m_toolBar->bgImageView()->setImage(UIImage::imageNamed("tab背景.png"));
    m_toolBar->sliderImageView()->setImage(UIImage::imageNamed("tab 按钮1.png"));
    for (const char* title : {"雨情统计", "全省风况", "高温统计", "低温统计"}) m_toolBar->addButton(title);
    view()->addSubview(m_toolBar);

    const int H = heightOfContent();
    m_scrollView = make<UIScrollView>(CGRectMake(0, 50, 320, H));
    m_scrollView->setPagingEnabled(true);
    m_scrollView->setContentSize(CGSizeMake(4 * 320, H));
    m_scrollView->setShowsHorizontalScrollIndicator(false);
    m_scrollView->setShowsVerticalScrollIndicator(false);
    m_scrollView->setDelegate(selfRef<YuQingVC>());
    // m_tabs holds the tab controllers themselves, since the scroll view is handed just their
    // views. Tab k sits at x = 320 * k, so its index, its type and its page number are the same.
    for (int k = 0; k < 4; ++k) {
        auto tab = make<YuQingTable>();
        tab->setType(k); // before its view is first used
        tab->view()->setFrame(CGRectMake(320 * k, 0, 320, H));
        m_scrollView->addSubview(tab->view());
        m_tabs[static_cast<std::size_t>(k)] = tab;
    }
    view()->addSubview(m_scrollView);

    // Asked after the tabs exist, because the reply handler uses all four m_tabs entries without a
    // null check.
    getYuQingData(firstArea(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity")));

    auto right = make<UIView>(CGRectMake(0, 0, 80, 40));
    auto search = make<UIButton>(CGRectMake(0, 0, 40, 40));
    search->setImage_forState(UIImage::imageNamed("搜索.png"), UIControlStateNormal);
    search->addTarget_action_forControlEvents(selfRef<YuQingVC>(), &YuQingVC::searchAction, UIControlEventTouchUpInside);
    right->addSubview(search);
    auto refresh = make<UIButton>(CGRectMake(41, 0, 40, 40));
    refresh->setImage_forState(UIImage::imageNamed("刷新.png"), UIControlStateNormal);
    refresh->addTarget_action_forControlEvents(selfRef<YuQingVC>(), &YuQingVC::refreshAction, UIControlEventTouchUpInside);
    right->addSubview(refresh);
    navigationItem()->setRightBarButtonItem(UIBarButtonItem::itemWithCustomView(right));
}

void YuQingVC::backAction() { backRestoringMenu(); }

void YuQingVC::getYuQingData(const std::string& area) {
    // Kept before the reply is known, so a refresh after a failed request asks for the same area
    // again.
    m_lookArea = area;
    const Json envelope = RequestEnvelope::plugged("yqwd", _plugin, {{"areaName", area}});
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<YuQingVC>(), kFlag,
                                                                                false);
}

void YuQingVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag == kFlag) {
        const Json* yqwd = ReplyFields::payload(data, "yqwd");
        if (yqwd && yqwd->is_object()) {
            const Json& p = *yqwd;
            // City and county list go in ahead of the tables, because setTableData is the call
            // that redraws.
            m_tabs[0]->setCrtCity(m_lookArea);
            m_tabs[0]->setT_area(ReplyFields::text(p, "citys"));
            // The order of the keys counts: YuQingTable places its links by table position, so
            // "fk_tab", second in the wind list, is the one meant to carry the map link.
            m_tabs[0]->setTableData(tableModel::tablesOf(p, {"jyl_tab", "jylMax_tab"}));
            m_tabs[1]->setTableData(tableModel::tablesOf(p, {"fkMax_tab", "fk_tab"}));
            m_tabs[2]->setTableData(tableModel::tablesOf(p, {"wdMax_tab", "wdMaxArea_tab", "wdMaxAreaRank_tab"}));
            m_tabs[3]->setTableData(tableModel::tablesOf(p, {"wdMin_tab", "wdMinArea_tab", "wdMinAreaRank_tab"}));
        } else {
            // The tabs are left alone here and go on showing their earlier tables.
            ShareFun::showError("暂无数据");
        }
    }
    // Asking for view() on an unloaded screen would load it, hence the check.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void YuQingVC::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

void YuQingVC::searchAction() {
    auto picker = make<citylistVC>();
    picker->setCityList(cityModel::citiesOfProvince(gCityListTree, kProvinceId));
    picker->setDelegate(selfRef<YuQingVC>());
    if (auto* nav = navigationController())
        nav->pushViewController_animated(picker, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

// The picker's answer to searchAction; without a city the shown area and its tables stay.
void YuQingVC::didSelectCity_withCity(citylistVC*, const Ref<cityModel>& city) {
    if (!city) return;
    getYuQingData(city->cityName());
}

void YuQingVC::refreshAction() { getYuQingData(m_lookArea); }

void YuQingVC::didSelectCustomToolbarItem_withSelectIndex(CustomToolbar* bar, int index) {
    // A null bar means the scroll view itself reported the page. Setting the offset then would
    // jump to the page edge in the middle of a drag.
    if (bar && m_scrollView) m_scrollView->setContentOffset_animated(CGPointMake(320.0 * index, 0), false);
    if (m_toolBar) m_toolBar->setSelectIndex(index);
}

void YuQingVC::scrollViewDidScroll(UIScrollView* scrollView) {
    if (!scrollView) return;
    const int page = pageForOffset(scrollView->contentOffset().x, scrollView->frame().size.width);
    // Scroll reports arrive many times during one drag; the strip is touched when the page number
    // changes.
    if (page == m_currentPage) return;
    m_currentPage = page;
    didSelectCustomToolbarItem_withSelectIndex(nullptr, page);
}
