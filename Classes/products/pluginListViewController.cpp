/*
 * Fills a modal screen with a background, a title, a back button and a grouped table of set names.
 * The names may arrive before or after the view loads, since setDataSource() keeps them and
 * reloads only a table that exists. m_selectId is the checked row; it starts from the settings and
 * is written back there when another row is chosen. The delegate is held weakly and hears only
 * about a change, while every choice dismisses the screen.
 */
#include "pluginListViewController.h"

#include "NSTimer.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ViewFactory.h"
#include "setting.h"

void pluginListViewController::viewDidLoad() {
    view()->setBackgroundColor(UIColor::clearColor());
    createView(view());
}

void pluginListViewController::createView(const Ref<UIView>& v) {
    auto self = selfRef<pluginListViewController>();
    // The background goes in first, so that the views added later lie above it.
    auto bg = make<UIImageView>(v->bounds());
    bg->setImage(UIImage::imageNamed("对话框背景.png"));
    v->addSubview(bg);
    auto title = ViewFactory::clearLabel(CGRectMake(0, 5, 320, 36), "插件省份列表",
                                         UIFont::fontWithName_size("Helvetica", 18), UIColor::whiteColor(),
                                         NSTextAlignmentCenter);
    title->setUserInteractionEnabled(false);
    v->addSubview(title);
    auto back = make<UIButton>(CGRectMake(10, 2, 40, 40));
    back->setImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &pluginListViewController::backButtonEvent, UIControlEventTouchUpInside);
    v->addSubview(back);
    m_tableView = make<UITableView>(CGRectMake(10, 30, 300, v->bounds().size.height - 30), UITableViewStyleGrouped);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    // In UIKit a grouped table can bring a background view of its own, which would cover the
    // picture even with a clear background colour.
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setShowsVerticalScrollIndicator(false);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    v->addSubview(m_tableView);
    m_selectId = setting::sharedSetting()->provinceIndex();
}

void pluginListViewController::setDataSource(const std::vector<std::string>& names) {
    m_array = names;
    // Before the view is loaded there is no table; the stored names are then read through the data
    // source once it is built.
    if (m_tableView) m_tableView->reloadData();
}

Ref<UIView> pluginListViewController::tableView_viewForHeaderInSection(UITableView*, long) {
    auto header = make<UIView>(CGRectMake(0, 0, 320, 60));
    auto strip = make<UIImageView>(CGRectMake(0, 18, 320, 30));
    strip->setImage(UIImage::imageNamed("t_whitebg.png"));
    strip->setAlpha(0.3);
    // The label is added to the header and not to this strip, so the strip's alpha of 0.3 does not
    // dim the text.
    header->addSubview(strip);
    auto label = ViewFactory::clearLabel(CGRectMake(3, 20, 250, 25), "请选择安装插件:",
                                         UIFont::fontWithName_size("Helvetica", 16), UIColor::whiteColor());
    header->addSubview(label);
    return header;
}

Ref<UITableViewCell> pluginListViewController::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const std::string identifier = "pluginListViewController cell " + std::to_string(indexPath.section()) + "_" +
                                   std::to_string(indexPath.row());
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    auto label = make<UILabel>(CGRectMake(15, 0, 200, 40));
    const long row = indexPath.row();
    // A row outside the names gets an empty text instead of reading past the array.
    label->setText(row >= 0 && row < long(m_array.size()) ? m_array[size_t(row)] : "");
    label->setFont(UIFont::fontWithName_size("Helvetica", 15));
    label->setTextColor(UIColor::blackColor());
    label->setBackgroundColor(UIColor::clearColor());
    cell->contentView()->addSubview(label);
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    if (row == m_selectId) cell->setAccessoryType(UITableViewCellAccessoryCheckmark);
    cell->setBackgroundColor(UIColor::clearColor());
    return cell;
}

void pluginListViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    // The highlight is left for 0.2 seconds so the touch can be seen, and is then cleared by
    // deselect().
    performAfterDelay(selfRef(), 0.2, [this] { deselect(); });
    const int row = int(indexPath.row());
    if (row != m_selectId) {
        // The order counts: m_selectId changes before the reload, which draws the check mark from
        // it, and the settings are saved before the delegate is told, so it can already read the
        // new index there. With row 1 checked, a tap on row 2 does all this, while a tap on row 1
        // only dismisses the list.
        m_selectId = row;
        auto s = setting::sharedSetting();
        s->setProvinceIndex(row);
        s->saveSetting();
        m_tableView->reloadData();
        if (auto d = delegate()) d->didSelectedPlugin(row);
    }
    dismissViewControllerAnimated_completion(true, nullptr);
}

void pluginListViewController::deselect() {
    if (!m_tableView) return;
    // The reload after a change may already have dropped the selection, so there can be nothing
    // left to deselect.
    if (auto selected = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*selected, true);
}

void pluginListViewController::backButtonEvent() { dismissViewControllerAnimated_completion(true, nullptr); }
