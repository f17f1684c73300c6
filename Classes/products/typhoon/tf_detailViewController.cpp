/*
 * Shows one point of a typhoon record as a table of caption and value pairs. pushDetails() creates
 * the screen, hands it the record, the index and the kind, and only then pushes it. From there the
 * kind steers everything: point() uses it to choose the list, rowTexts() to choose the wording,
 * and the row count follows it too. The cells are built from rowTexts() on demand, so the texts
 * are not stored. The toolbar is hidden on loading and brought back by backAction().
 */
#include "tf_detailViewController.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "ScreenHelpers.h"
#include "UIScreen.h"
#include "UIFont.h"
#include "UINavigationController.h"
#include "ViewFactory.h"
#include "tfDetailView.h"

namespace {
// A missing value reads "N/A" inside its form, as the map's panel shows it.
std::string orNA(const std::string& v) { return v.empty() ? "N/A" : v; }
} // namespace

// A null record changes nothing, so an earlier point stays set. The index is stored unchecked;
// point() tests it against the chosen list on each use.
void tf_detailViewController::setMapData_withNum_withType(const Ref<typhoonYearModel>& record, int index, int kind) {
    if (!record) return;
    m_tfModel = record;
    m_num = index;
    m_type = kind;
    switch (kind) {
    case 1: m_str = "北京预报"; break;
    case 2: m_str = "东京预报"; break;
    case 3: m_str = "福州预报"; break;
    // The last track point counts as the current position: with 5 points, index 4 gets "当前位置信息"
    // and indexes 0 to 3 get "历史路径信息".
    case 4: m_str = size_t(index) + 1 == record->ful_points().size() ? "当前位置信息" : "历史路径信息"; break;
    default: m_str.clear();
    }
}

void tf_detailViewController::pushDetails(const Ref<typhoonYearModel>& record, int index, int kind) {
    auto* nav = HomeScreen::navigationController();
    if (!nav) return;
    auto details = make<tf_detailViewController>();
    // The data goes in before the push because the table asks for its row count by m_type, which
    // would still be 0 and give three rows for a track point.
    details->setMapData_withNum_withType(record, index, kind);
    nav->pushViewController_animated(details, !systemVersion7());
}

void tf_detailViewController::viewDidLoad() {
    BaseViewController::viewDidLoad();
    navigationItem()->setHidesBackButton(true);
    if (auto* nav = navigationController()) nav->setToolbarHidden_animated(true, true);
    auto self = selfRef<tf_detailViewController>();
    setLBtn_image_imageSel_target_action("", "返回.png", "", self, [](tf_detailViewController* s) { s->backAction(); });
    setTitle("详细信息");
    // A light ground of its own over the tab's dark picture: the captions are dark grey and
    // the values black, both read on it.
    view()->setBackgroundColor(UIColor::colorWithRed_green_blue_alpha(239 / 255.0, 239 / 255.0, 244 / 255.0, 1));
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, heightOfContentWithOutMenu()), self, UITableViewStyleGrouped);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsHorizontalScrollIndicator(true);
    view()->addSubview(m_tableView);
}

// Leaving also hides the shared map panel, which outlives this screen. The toolbar hidden in
// viewDidLoad() is restored before the pop.
void tf_detailViewController::backAction() {
    tfDetailView::shareTfDetailView()->setIfHidden(true);
    if (auto* nav = navigationController()) {
        nav->setToolbarHidden_animated(false, true);
        nav->popViewControllerAnimated(true);
    }
}

// Picks the list by kind, then the entry by index; kind 2 with index 3 gives the fourth entry of
// dotted_1_points(). The result is null without a record, for a kind outside 1 to 4, or for an
// index outside the list, and rowTexts() then returns empty texts.
Ref<typhoonDetailModel> tf_detailViewController::point() const {
    if (!m_tfModel || m_num < 0) return nullptr;
    // The list is taken by address, so nothing is copied; the pointer is valid only while
    // m_tfModel holds the record.
    const typhoonPointList* list = m_type == 1   ? &m_tfModel->dotted_points()
                                   : m_type == 2 ? &m_tfModel->dotted_1_points()
                                   : m_type == 3 ? &m_tfModel->dotted_2_points()
                                   : m_type == 4 ? &m_tfModel->ful_points()
                                                 : nullptr;
    if (!list || size_t(m_num) >= list->size()) return nullptr;
    return (*list)[size_t(m_num)];
}

// Rows 0 to 2 exist for both sorts of point, rows 3 to 7 only for a track point. Row 0 has no
// caption because the cell code draws its value as a centred heading.
std::pair<std::string, std::string> tf_detailViewController::rowTexts(long row) const {
    auto p = point();
    if (!p) return {"", ""};
    const bool track = m_type == 4;
    switch (row) {
    case 0: return {"", (m_tfModel ? m_tfModel->name() : "") + " (" + m_str + ")"};
    // A track point shows the time it was recorded, formatted from its "MMddHH" text; a forecast
    // point shows its tip text as it came.
    case 1: return {track ? "过去时间：" : "预报时长：", track ? typhoonTimeText(p->time()) : p->tip()};
    // Each coordinate is replaced on its own: "120.5" with an empty latitude reads "120.5°，N/A°".
    case 2: return {"中心位置：", orNA(p->jd()) + "°，" + orNA(p->wd()) + "°"};
    }
    // Forecast points carry just jd, tip and wd, so the wind and pressure rows end here for them.
    if (!track) return {"", ""};
    switch (row) {
    case 3: return {"最大风力：", orNA(p->fl()) + "(级)"};
    case 4: return {"最大风速：", orNA(p->fs_max()) + "(米/秒)"};
    case 5: return {"中心气压：", orNA(p->qy()) + "(百帕)"};
    case 6: return {"七级风圈半径：", orNA(p->fl_7()) + "(公里)"};
    case 7: return {"十级风圈半径：", orNA(p->fl_10()) + "(公里)"};
    }
    return {"", ""};
}

Ref<UITableViewCell> tf_detailViewController::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    auto [caption, value] = rowTexts(indexPath.row());
    // The heading row takes one full-width label and returns early, before the two-column layout
    // below.
    if (indexPath.row() == 0) {
        auto title = make<UILabel>(CGRectMake(0, 0, 320, 35));
        title->setTextAlignment(NSTextAlignmentCenter);
        title->setBackgroundColor(UIColor::clearColor());
        title->setFont(UIFont::fontWithName_size("Helvetica", 16));
        // The widths end at the cell's right edge, also where the grouped table insets its cells.
        title->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
        title->setText(value);
        cell->contentView()->addSubview(title);
        return cell;
    }
    auto left = ViewFactory::clearLabel(CGRectMake(0, 0, 130, 35), caption, UIFont::boldSystemFontOfSize(15),
                                        UIColor::darkGrayColor(), NSTextAlignmentRight);
    auto right = make<UILabel>(CGRectMake(130, 0, 200, 35));
    right->setTextAlignment(NSTextAlignmentLeft);
    right->setFont(UIFont::fontWithName_size("Helvetica", 15));
    right->setBackgroundColor(UIColor::clearColor());
    right->setAutoresizingMask(UIViewAutoresizingFlexibleWidth);
    right->setText(value);
    cell->contentView()->addSubview(left);
    cell->contentView()->addSubview(right);
    return cell;
}
