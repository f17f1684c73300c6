/*
 * Shows a place's service categories as table sections that open and close. Row 0 of a section is
 * its heading, and the rows after it are the products, which all sections take from the same
 * m_rowData. m_expandSection is the only state behind the folding: a tap on a heading changes it
 * and reloads the table, and the row counts follow from it.
 */
#include "functionListView.h"

#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "ViewFactory.h"

namespace {
// Entries pair with m_sectionData by position, so a change in the order of one needs the same
// change in the other.
const char* const kDescriptions[] = {"为各行各业提供专业、专项气象服务，保障行业工程、重点工程实现趋利避害。",
                                     "为重大灾害性天气、重大节假日提供决策服务，达到防灾减灾作用。",
                                     "提供未来0~2小时或0~3小时的及时天气预报。"};

Ref<UILabel> label(CGRect frame, const std::string& text, const Ref<UIFont>& font) {
    return ViewFactory::clearLabel(frame, text, font, UIColor::blackColor());
}
Ref<UIImageView> picture(const std::string& name, CGRect frame) {
    auto v = make<UIImageView>(frame);
    v->setImage(UIImage::imageNamed(name));
    return v;
}
} // namespace

void functionListView::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<functionListView>(), [](functionListView* s) { s->backAction(); });
    setTitle("气象服务");
    m_sectionData = {"专业气象", "决策服务", "临近预报"};
    m_rowData = {"农业气象", "渔业气象", "电力气象"};
    // -1 equals no section index, so the table starts with all sections closed.
    m_expandSection = -1;
    m_tableView = ViewFactory::clearTable(CGRectMake(10, 0, 300, heightOfContentWithOutMenu()), selfRef<functionListView>());
    view()->addSubview(m_tableView);
}

long functionListView::tableView_numberOfRowsInSection(UITableView*, long section) {
    // The open section has its heading plus the products, 1 + 3 = 4 rows; a closed one has just
    // the heading.
    return section == m_expandSection ? 1 + static_cast<long>(m_rowData.size()) : 1;
}

Ref<UITableViewCell> functionListView::tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) {
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, std::to_string(p.section()) + "_" + std::to_string(p.row()));
    cell->setBackgroundColor(UIColor::clearColor());
    auto content = cell->contentView();
    // A negative section turns into a very large unsigned value, so the single check below covers
    // both ends of the range.
    const std::size_t s = static_cast<std::size_t>(p.section());
    if (s >= m_sectionData.size()) return cell;
    if (p.row() == 0) {
        content->addSubview(picture("qxfw_cell_bar_1.png", CGRectMake(0, 2, 300, 46)));
        content->addSubview(picture("qxfw_cell_title.png", CGRectMake(0, 2, 90, 46)));
        auto name = label(CGRectMake(0, 10, 85, 30), m_city + m_sectionData[s], UIFont::fontWithName_size("Helvetica-Bold", 12));
        name->setTextAlignment(NSTextAlignmentCenter);
        // The divisor is written as 255.0 because the integer division 10 / 255 would give 0.
        name->setTextColor(UIColor::colorWithRed_green_blue_alpha(10 / 255.0, 139 / 255.0, 214 / 255.0, 1));
        content->addSubview(name);
        auto desc = label(CGRectMake(95, 0, 200, 50), kDescriptions[s % 3], UIFont::fontWithName_size("Helvetica", 12));
        desc->setNumberOfLines(3);
        content->addSubview(desc);
    } else {
        content->addSubview(picture("qxfw_cell_bar_12.png", CGRectMake(0, 2, 300, 30)));
        // Row 0 is the heading, so product rows are shifted by one: row 1 shows m_rowData[0]. An
        // index past the end gives an empty text.
        const std::size_t r = static_cast<std::size_t>(p.row() - 1);
        content->addSubview(label(CGRectMake(10, 2, 280, 30), r < m_rowData.size() ? m_rowData[r] : "", UIFont::systemFontOfSize(17)));
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
    }
    return cell;
}

void functionListView::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    tableView->deselectRowAtIndexPath_animated(p, true);
    if (p.row() == 0) {
        // One index is held, so opening a section closes the other: with section 0 open, a tap on
        // heading 2 stores 2, and section 0 falls back to one row. A tap on the open heading
        // stores -1.
        m_expandSection = m_expandSection == p.section() ? -1 : static_cast<int>(p.section());
        tableView->reloadData();
        return;
    }
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", "暂无数据", "取消", "");
}
