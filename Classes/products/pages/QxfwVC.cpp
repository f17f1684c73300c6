/*
 * Shows a search bar over a grid of places and leads on to their service lists. A tap on the first
 * grid entry opens the province's list directly, while a tap on a city opens a page of its
 * counties, looked up in the area table that viewDidLoad starts to read. The search bar works as a
 * button: it opens a city picker, whose choice returns through didSelectCity_withCity and opens
 * that city's list. The home menu is hidden on entry and shown again by backAction.
 */
#include "QxfwVC.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "RunLoop.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "functionListView.h"
#include "secondVC.h"

void QxfwVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    HomeScreen::hideMenu();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<QxfwVC>(), &QxfwVC::backAction);
    setTitle("气象服务");
    m_searchBar = make<UISearchBar>(CGRectMake(10, 0, 300, 45));
    m_searchBar->setPlaceholder("请输入城市名或拼音");
    m_searchBar->setBackgroundColor(UIColor::clearColor());
    m_searchBar->setDelegate(selfRef<QxfwVC>());
    view()->addSubview(m_searchBar);
    for (const auto& v : m_searchBar->subviews())
        if (std::dynamic_pointer_cast<UISearchBarBackground>(v)) {
            v->removeFromSuperview();
            // Removing a view can change the list being walked, so the loop must not go on after
            // it.
            break;
        }
    m_searchBar->setBarTintColor(UIColor::clearColor());
    // Order matters: cityClick works by position and takes entry 0 for the province. The other
    // names must match those in the area table, or their county page stays empty.
    m_tableData = {"省级", "福州", "厦门", "宁德", "莆田", "泉州", "漳州", "龙岩", "三明", "南平"};
    make<GetXMLData>()->startRead_withObject_withFlag("fujiandiqu", selfRef<QxfwVC>(), 0);
    m_tableView = make<UITableView>(CGRectMake(0, 40, widthOfContent(), heightOfContent() + 10), UITableViewStylePlain);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setAllowsSelection(false);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setDataSource(selfRef<QxfwVC>());
    m_tableView->setDelegate(selfRef<QxfwVC>());
    view()->addSubview(m_tableView);
}

Ref<UITableViewCell> QxfwVC::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    return gridCell(std::to_string(p.section()) + "_" + std::to_string(p.row()), m_tableData, p.row(), true, selfRef<QxfwVC>(),
                    &QxfwVC::cityClick);
}

void QxfwVC::readFinish_withFlag(Ref<TreeNode> root, int flag) {
    // Until the tree has arrived, countiesOf returns an empty list.
    if (flag == 0) m_cityTree = root;
}

std::vector<std::string> QxfwVC::countiesOf(const std::string& city) const {
    std::vector<std::string> out;
    if (!m_cityTree || !m_cityTree->children) return out;
    for (const auto& row : *m_cityTree->children)
        if (TreeNode::leafOf(row, 1) == city) out.push_back(TreeNode::leafOf(row, 2));
    return out;
}

void QxfwVC::open(const Ref<UIViewController>& vc) {
    if (auto* nav = navigationController()) nav->pushViewController_animated(vc, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

void QxfwVC::cityClick(UIButton* button) {
    if (!button) return;
    // Tags start at 100. With ten entries 100 to 109 pass the check below: 100 is the province,
    // 103 is entry 3, "宁德".
    const int i = button->tag() - 100;
    if (i < 0 || i >= static_cast<int>(m_tableData.size())) return;
    if (i == 0) {
        displayListView("省级");
        return;
    }
    auto counties = make<secondVC>();
    counties->setCitys(countiesOf(m_tableData[static_cast<std::size_t>(i)]));
    open(counties);
}

bool QxfwVC::searchBarShouldBeginEditing(UISearchBar*) {
    auto picker = make<citylistVC>();
    picker->setCityList(cityModel::citiesOfProvince(gCityListTree, "25169"));
    picker->setDelegate(selfRef<QxfwVC>());
    open(picker);
    // Refusing to edit keeps the keyboard away, as the picker takes over the input.
    return false;
}

void QxfwVC::didSelectCity_withCity(citylistVC*, const Ref<cityModel>& city) {
    if (!city) return;
    Weak<QxfwVC> weak = selfRef<QxfwVC>();
    const std::string name = city->cityName();
    // The screen may be closed within this second. The weak reference lets the task end without
    // effect then, and the name is a copy that does not depend on the city object.
    RunLoop::main().schedule(1.0, [weak, name] {
        if (auto self = weak.lock()) self->displayListView(name);
    });
}

void QxfwVC::displayListView(const std::string& place) {
    auto list = make<functionListView>();
    list->setCity(place);
    open(list);
}

void QxfwVC::backAction() {
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
