/*
 * Shows a table of three sections: a blank spacer row, the county grid and a row with the hint
 * text. QxfwVC's helpers lay the grid out from m_xianjiCity, and its buttons come back through
 * cityClick, which opens a functionListView for the county. setCitys() stores the names without
 * reloading the table, so they belong in place before the view loads.
 */
#include "secondVC.h"

#include "QxfwVC.h"
#include "UIFont.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "functionListView.h"

void secondVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<secondVC>(), [](secondVC* s) { s->backAction(); });
    setTitle("气象服务");
    m_tableView = ViewFactory::clearTable(CGRectMake(1, 0, widthOfContent() - 2, heightOfContentWithOutMenu()), selfRef<secondVC>());
    m_tableView->setAllowsSelection(false);
    view()->addSubview(m_tableView);
}

long secondVC::tableView_numberOfRowsInSection(UITableView*, long section) {
    return section == 1 ? QxfwVC::gridRows(m_xianjiCity.size()) : 1;
}

CGFloat secondVC::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    return p.section() == 0 ? 20 : p.section() == 1 ? 77 : 60;
}

Ref<UITableViewCell> secondVC::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    if (p.section() == 1) return QxfwVC::gridCell(identifier, m_xianjiCity, p.row(), false, selfRef<secondVC>(), &secondVC::cityClick);
    // Sections 0 and 2 share this clear cell; in section 0 it stays empty and only gives 20 points
    // of space above the grid.
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setBackgroundColor(UIColor::clearColor());
    if (p.section() == 2) {
        auto hint = make<UILabel>(CGRectMake(10, 0, 300, 40));
        hint->setNumberOfLines(3);
        hint->setTextColor(UIColor::whiteColor());
        hint->setBackgroundColor(UIColor::clearColor());
        hint->setFont(UIFont::fontWithName_size("Helvetica", 14));
        hint->setText("    点击城市图标，可查看该地“专业气象”、“决策服务”、“临近预报”等气象产品。");
        cell->contentView()->addSubview(hint);
    }
    return cell;
}

void secondVC::cityClick(UIButton* button) {
    if (!button) return;
    // Tags count from 100, so tag 103 means county 3; the check below drops a tag that falls
    // outside the list.
    const int i = button->tag() - 100;
    if (i < 0 || i >= static_cast<int>(m_xianjiCity.size())) return;
    auto list = make<functionListView>();
    // The city is set before the push, so the new screen has it by the time its view loads.
    list->setCity(m_xianjiCity[static_cast<std::size_t>(i)]);
    if (auto* nav = navigationController())
        nav->pushViewController_animated(list, UIDevice::currentDevice()->systemVersionNumber() < 7);
}
