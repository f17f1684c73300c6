/*
 * Draws rain statistics as table sections, with extra rows and buttons that depend on _type. Type
 * 0 adds a row that opens the distribution map and a grid of county buttons, type 1 a map button
 * on its second table, and type 4 a time query inside the first title row. setTableData() supplies
 * the tables, whose rows are texts split by cellsOf() and placed by columnsFor(). The row counts,
 * heights and builders each work out the same section layout, so they must be changed together. In
 * the query, a TimePicker stores its choice through selectTable_type() and search() reads it.
 */
#include "YuQingTable.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "NSDate.h"
#include "NSDateFormatter.h"
#include "NSString.h"
#include "ShareFun.h"
#include "ShareFunction.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "CGContext.h"
#include "ViewFactory.h"
#include "areaRainCountVC.h"
#include "jylDialog.h"
#include "jyldbVC.h"
#include "mapViewVC.h"
#include "ylfbtVC.h"

#include <cstdio>
#include <map>
#include <tuple>

namespace {

// Three button rows of four: the county section has four rows, of which the first is its title.
constexpr int kMaxCounties = 12;

// The row pictures stretched once to the size they are shown at, so that drawing a frame of
// a scrolling table copies them instead of scaling them again. Few sizes occur.
Ref<UIImage> fitted(const std::string& name, CGSize size, int leftCap, int topCap) {
    // The screen scale is part of the key, since the same size in points needs another bitmap at
    // another scale.
    const CGFloat scale = UIScreen::mainScreen()->scale();
    using Key = std::tuple<std::string, double, double, int, int, double>;
    // Shared by all tables and never emptied. Access is not locked, so it belongs to the thread
    // that builds the cells.
    static std::map<Key, Ref<UIImage>> cache;
    const Key key{name, size.width, size.height, leftCap, topCap, scale};
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    auto img = UIImage::imageNamed(name);
    // A missing picture or an empty size is returned as it is and not cached, so the next call
    // looks it up again.
    if (!img || size.width <= 0 || size.height <= 0) return img;
    // The caps keep the left and top borders at their own size while the rest is stretched; with a
    // cap of 0 that direction is stretched as a whole.
    auto stretched = img->stretchableImageWithLeftCapWidth_topCapHeight(leftCap, topCap);
    // Not opaque, so the pictures keep their transparency. The result has to be fetched before the
    // context is ended, and each begin needs its end.
    UIGraphicsBeginImageContextWithOptions(size, false, scale);
    if (auto* ctx = UIGraphicsGetCurrentContext()) ctx->drawImage(CGRectMake(0, 0, size.width, size.height), stretched.get());
    auto out = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    // If drawing gave no bitmap, the stretchable picture still looks right and is only scaled at
    // each drawing; it is not cached either.
    if (!out) return stretched;
    cache.emplace(key, out);
    return out;
}

Ref<UIImageView> picture(const std::string& name, CGRect frame, int leftCap, int topCap) {
    auto v = make<UIImageView>(frame);
    v->setImage(fitted(name, frame.size, leftCap, topCap));
    return v;
}

Ref<UIImageView> line(CGRect frame) { return picture("蓝点.png", frame, 0, 0); }

Ref<UILabel> whiteLabel(CGRect frame, const Ref<UIFont>& font) {
    auto l = ViewFactory::clearLabel(frame, "", font, UIColor::whiteColor());
    // Column widths are fixed, so a long text is shrunk to fit instead of being cut off.
    l->setAdjustsFontSizeToFitWidth(true);
    return l;
}

// Characters 7 and 8 of "yyyyMMdd": the day of the month.
std::string dayOfMonth(const std::string& date) { return date.size() >= 8 ? date.substr(6, 2) : date; }

} // namespace

// Gives one column for each of the len cells, in order, with a dividing line at the left edge of
// every column but the first. The widths depend on the cell count and, for two or seven cells, on
// the type as well.
std::vector<YuQingTable::Column> YuQingTable::columnsFor(int len, int type) {
    std::vector<Column> out;
    if (len < 1) return out;
    auto add = [&](CGRect r, bool withLine) { out.push_back(Column{r, withLine, r.origin.x}); };
    if (len == 2 && type == 4) {
        add(CGRectMake(10, 0, 230, 35), false);
        add(CGRectMake(240, 0, 80, 35), true);
    } else if (len == 4) {
        add(CGRectMake(10, 0, 100, 20), false);
        // Gives columns at x 110 and 165, each 55 wide, so they end at 220 where the last one
        // begins.
        for (int i = 1; i <= 2; ++i) add(CGRectMake(55 + 55 * i, 0, 55, 20), true);
        add(CGRectMake(220, 0, 90, 20), true);
    } else if (len == 5) {
        add(CGRectMake(10, 0, 80, 20), false);
        for (int i = 1; i <= 4; ++i) add(CGRectMake(35 + 55 * i, 0, 55, 20), true);
    } else if (len == 7) {
        // As high as the row: a 35-point cell in a 20-point row put its text across the next
        // row's line.
        const double h = type == 4 ? 35 : 20;
        add(CGRectMake(10, 0, 80, h), false);
        // Gives x 90 for i = 1 up to 280 for i = 6, whose column ends at 318.
        for (int i = 1; i <= 6; ++i) add(CGRectMake(52 + 38 * i, 0, 38, h), true);
    } else {
        add(CGRectMake(10, 0, 100, 20), false);
        if (len > 1) add(CGRectMake(110, 0, 60, 20), true);
        if (len > 2) add(CGRectMake(170, 0, 140, 20), true);
        // Cells past the third have no place in this layout; an empty rectangle keeps the column
        // count equal to len.
        for (int i = 3; i < len; ++i) out.push_back(Column{CGRectZero, true, 0});
    }
    return out;
}

// Each cell is closed by "$$", the last one too: "a$$b$$" with len 2 splits into a, b and an empty
// piece, which is dropped. Any other number of pieces gives no cells, and the row is then drawn
// without text.
std::vector<std::string> YuQingTable::cellsOf(int len, const std::string& tds) {
    if (len < 1) return {};
    auto pieces = componentsSeparatedByString(tds, "$$");
    if (static_cast<long>(pieces.size()) != static_cast<long>(len) + 1) return {};
    pieces.pop_back();
    return pieces;
}

std::vector<std::string> YuQingTable::counties() const {
    auto pieces = componentsSeparatedByString(m_area, ";");
    // Each name is closed by ";", so the piece after the last one is dropped: "A;B;" gives A and
    // B, but "A;B" gives only A.
    if (!pieces.empty()) pieces.pop_back();
    if (pieces.size() > kMaxCounties) pieces.resize(kMaxCounties);
    return pieces;
}

void YuQingTable::viewDidLoad() {
    UIViewController::viewDidLoad();
    view()->setBackgroundColor(UIColor::clearColor());
    const CGFloat screenHeight = UIScreen::mainScreen()->bounds().size.height;
    // The height depends on _type, so the type has to be set before the view loads.
    m_tableView = make<UITableView>(CGRectMake(0, 0, 320, screenHeight - (_type == 4 ? 70 : 120)), UITableViewStylePlain);
    m_tableView->setDataSource(selfRef<YuQingTable>());
    m_tableView->setDelegate(selfRef<YuQingTable>());
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setAutoresizesSubviews(true);
    m_tableView->setShowsHorizontalScrollIndicator(false);
    m_tableView->setShowsVerticalScrollIndicator(true);
    view()->addSubview(m_tableView);

    // The query's choices start as today, "00" and the current hour; they change only by a pick.
    const double now = NSDate::date().timeIntervalSince1970();
    const NSDateFormatter days("yyyyMMdd");
    m_dateArray.clear();
    // Today comes first, then the three days before it in steps of 24 hours, all counted from a
    // single reading of the clock.
    for (int k = 0; k < 4; ++k) m_dateArray.push_back(days.stringFromDate(NSDate::dateWithTimeIntervalSince1970(now - k * 86400.0)));
    m_hourArray.clear();
    for (int h = 0; h < 24; ++h) {
        char buf[12]; // room for any int, which the compiler asks for
        // Two digits for every hour, because search() compares times as text.
        std::snprintf(buf, sizeof buf, "%02d", h);
        m_hourArray.push_back(buf);
    }
    // Reads the first date, so it must come after the list has been filled.
    m_fromDate = m_toDate = m_dateArray.front();
    m_fromHour = "00";
    m_toHour = NSDateFormatter("HH").stringFromDate(NSDate::dateWithTimeIntervalSince1970(now));
}

void YuQingTable::setTableData(const std::vector<Ref<tableModel>>& data) {
    m_tableData = data;
    // Data set before the view loads is only stored; the table asks for it when it is built.
    if (m_tableView) m_tableView->reloadData();
}

long YuQingTable::numberOfSectionsInTableView(UITableView*) {
    if (m_tableData.empty()) return 0;
    // With type 0 and two tables, sections 0 and 1 are the tables, 2 is the map row and 3 the
    // county grid. Without data those two extra sections are left out as well.
    return tables() + (_type == 0 ? 2 : 0);
}

long YuQingTable::tableView_numberOfRowsInSection(UITableView*, long section) {
    if (section < 0) return 0;
    // One row more than the data, for the title; data row 1 is therefore entry 0.
    if (section < tables()) return static_cast<long>(m_tableData[static_cast<std::size_t>(section)]->tableRows().size()) + 1;
    if (_type == 0 && section == tables() + 1) return 4;
    return 1;
}

CGFloat YuQingTable::tableView_heightForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    const long s = p.section(), r = p.row();
    if (s < tables()) {
        // Tested before the last row, so a table without data, whose title is also its last row,
        // still gets the title's height. The 100 points of type 4 make room for the query controls
        // at y 60.
        if (r == 0) return s == 0 && _type == 4 ? 100 : 60;
        const long rows = tableView_numberOfRowsInSection(tableView, s);
        // The last row is higher for the lower border of its picture. A type 0 table with five
        // entries has heights 60, four times 20, then 30; buildDataRow() repeats these numbers.
        if (r == rows - 1) return _type == 4 ? 40 : 30;
        return _type == 4 ? 35 : 20;
    }
    if (_type == 0 && s == tables() + 1) return r == 0 ? 50 : r == 3 ? 40 : 35;
    return 60;
}

Ref<UITableViewCell> YuQingTable::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    // Every cell is built afresh; one offered for reuse is not used.
    const std::string identifier = std::to_string(p.section()) + "_" + std::to_string(p.row());
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    cell->setBackgroundColor(UIColor::clearColor());
    const CGFloat width = tableView->bounds().size.width;
    const long s = p.section(), r = p.row();
    // The tests follow the section order of numberOfSectionsInTableView(); a section that fits
    // none of them gives an empty cell.
    if (s < tables()) {
        const auto& table = *m_tableData[static_cast<std::size_t>(s)];
        if (r == 0)
            buildTitleRow(cell.get(), s, width);
        else
            buildDataRow(cell.get(), table, r);
    } else if (_type == 0 && s == tables()) {
        buildMapRow(cell.get());
    } else if (_type == 0 && s == tables() + 1) {
        buildCountyRow(cell.get(), r, width);
    }
    return cell;
}

void YuQingTable::buildTitleRow(UITableViewCell* cell, long section, CGFloat width) {
    auto content = cell->contentView();
    // Starts at y 15 and is 45 high, so it ends at 60, the row's lower edge, and joins the first
    // data row without a gap.
    content->addSubview(picture("透明背景 头部.png", CGRectMake(5, 15, 310, section == 0 && _type == 4 ? 90 : 45), 100, 10));
    auto title = whiteLabel(CGRectMake(15, 20, width - 20, 40), UIFont::systemFontOfSize(16));
    title->setTextAlignment(NSTextAlignmentLeft);
    title->setText(m_tableData[static_cast<std::size_t>(section)]->tableName());
    content->addSubview(title);
    // Adds the button to the row and returns it, so that each caller can attach its own action.
    auto linkButton = [&](const std::string& text, CGRect frame, double fontSize) {
        auto b = make<UIButton>(frame);
        b->setTitle_forState(text, UIControlStateNormal);
        b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(fontSize));
        b->setBackgroundImage_forState(UIImage::imageNamed("按钮4.png"), UIControlStateNormal);
        b->setBackgroundImage_forState(UIImage::imageNamed("按钮4-over.png"), UIControlStateHighlighted);
        content->addSubview(b);
        return b;
    };
    if (_type == 0 && section == 0) {
        linkButton("降雨量统计对比", CGRectMake(200, 28, 110, 25), 14)
            ->addTarget_action_forControlEvents(selfRef<YuQingTable>(), &YuQingTable::jyldbBtnClicked, UIControlEventTouchUpInside);
    } else if (_type == 1 && section == 1) {
        linkButton("地图显示", CGRectMake(225, 28, 82, 25), 15)
            ->addTarget_action_forControlEvents(selfRef<YuQingTable>(), &YuQingTable::mapBtnClicked, UIControlEventTouchUpInside);
    } else if (_type == 4 && section == 0) {
        buildQueryRow(cell);
    }
}

void YuQingTable::buildDataRow(UITableViewCell* cell, const tableModel& table, long r) {
    auto content = cell->contentView();
    const auto& rows = table.tableRows();
    // Rows count from 1 here because of the title, so the last one equals the number of entries.
    const bool last = r == static_cast<long>(rows.size());
    const CGFloat h = _type == 4 ? (last ? 40 : 35) : (last ? 30 : 20);
    // Picture and line are drawn before the data is checked, so a row whose text cannot be split
    // still shows as an empty band and the table has no hole.
    content->addSubview(picture(last ? "透明背景 底部.png" : "透明背景 中部.png", CGRectMake(5, 0, 310, h), 100, 0));
    content->addSubview(line(CGRectMake(10, 0, 300, 1)));
    if (r < 1 || r > static_cast<long>(rows.size())) return;
    const tableRow& row = *rows[static_cast<std::size_t>(r - 1)];
    const auto cells = cellsOf(row.len(), row.tds());
    if (cells.empty()) return;
    const auto columns = columnsFor(row.len(), _type);
    for (std::size_t i = 0; i < cells.size() && i < columns.size(); ++i) {
        auto label = whiteLabel(columns[i].label, UIFont::systemFontOfSize(14));
        label->setTextAlignment(NSTextAlignmentCenter);
        // The 35-point rows of type 4 have room for a second line of text.
        if (_type == 4) label->setNumberOfLines(2);
        label->setText(cells[i]);
        content->addSubview(label);
        // The divider keeps the height of a normal row, so in the higher last row it stops short
        // of the picture's lower border.
        if (columns[i].line) content->addSubview(line(CGRectMake(columns[i].lineX, 0, 1, _type == 4 ? 35 : 20)));
    }
}

void YuQingTable::buildMapRow(UITableViewCell* cell) {
    // UIKit sizes a cell's background view to the cell; the plain view takes that size, and the
    // picture inside keeps its margins.
    auto background = make<UIView>(CGRectMake(0, 0, 320, 60));
    background->addSubview(picture("cell背景.png", CGRectMake(5, 12, 310, 40), 100, 20));
    cell->setBackgroundView(background);
    auto selected = make<UIView>(CGRectMake(0, 0, 320, 60));
    selected->addSubview(picture("cell背景-over.png", CGRectMake(5, 12, 310, 40), 100, 20));
    cell->setSelectedBackgroundView(selected);
    // Replaces the style "none" set by the caller, with which the selected background would not
    // appear.
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    auto content = cell->contentView();
    auto arrow = make<UIImageView>(CGRectMake(289, 29, 4, 7));
    arrow->setImage(UIImage::imageNamed("小箭头 右.png"));
    content->addSubview(arrow);
    auto label = whiteLabel(CGRectMake(15, 12, 300, 40), UIFont::boldSystemFontOfSize(16));
    label->setAdjustsFontSizeToFitWidth(false);
    label->setText("福建省雨量分布图");
    content->addSubview(label);
}

void YuQingTable::buildCountyRow(UITableViewCell* cell, long r, CGFloat width) {
    auto content = cell->contentView();
    if (r == 0) {
        content->addSubview(picture("透明背景 头部.png", CGRectMake(5, 5, 310, 45), 100, 10));
        auto title = whiteLabel(CGRectMake(15, 10, width - 20, 40), UIFont::boldSystemFontOfSize(18));
        title->setTextAlignment(NSTextAlignmentLeft);
        title->setText("选择各县市雨量统计图表");
        content->addSubview(title);
        return;
    }
    // Row 3 is the last one and closes the block with the lower picture; its height of 40 matches
    // the height given to the table.
    content->addSubview(picture(r == 3 ? "透明背景 底部.png" : "透明背景 中部.png", CGRectMake(5, 0, 310, r == 3 ? 40 : 35), 100, 0));
    content->addSubview(line(CGRectMake(10, 0, 300, 1)));
    const auto names = counties();
    for (int k = 0; k < 4; ++k) {
        const CGFloat x = 10 + 75 * k;
        if (k >= 1) content->addSubview(line(CGRectMake(x, 0, 1, 35)));
        // Four counties to a row: row 2 with k = 1 is county 5, at x 85. The divider is drawn
        // before this check, so unused places still show the grid.
        const long i = 4 * (r - 1) + k;
        if (i < 0 || i >= static_cast<long>(names.size())) continue;
        auto b = make<UIButton>(CGRectMake(x, 0, 75, 35));
        b->setTitle_forState(names[static_cast<std::size_t>(i)], UIControlStateNormal);
        b->setTitleColor_forState(UIColor::whiteColor(), UIControlStateNormal);
        b->titleLabel()->setFont(UIFont::systemFontOfSize(15));
        b->setShowsTouchWhenHighlighted(true);
        // The tag is the plain index into counties(), which areaBtnClicked() looks up again.
        b->setTag(static_cast<int>(i));
        b->addTarget_action_forControlEvents(selfRef<YuQingTable>(), &YuQingTable::areaBtnClicked, UIControlEventTouchUpInside);
        content->addSubview(b);
    }
}

void YuQingTable::buildQueryRow(UITableViewCell* cell) {
    auto content = cell->contentView();
    // The tag names the choice a button stands for: timePicker() takes its list from it, and
    // selectTable_type() finds the button again by it.
    auto timeButton = [&](int tag, CGRect frame, const std::string& text) {
        auto b = ShareFunction::Button_Target_Sel_Img1_Img2("", selfRef<YuQingTable>(), &YuQingTable::timePicker, "timeButton.png",
                                                            "timeButton.png");
        b->titleLabel()->setFont(UIFont::systemFontOfSize(12));
        b->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
        b->setContentHorizontalAlignment(UIControlContentHorizontalAlignmentLeft);
        b->setContentEdgeInsets(UIEdgeInsetsMake(0, 5, 0, 0));
        b->setFrame(frame);
        b->setTag(tag);
        b->setTitle_forState(text, UIControlStateNormal);
        content->addSubview(b);
    };
    auto label = [&](CGRect frame, const std::string& text, NSTextAlignment align) {
        auto l = make<UILabel>(frame);
        l->setBackgroundColor(UIColor::clearColor());
        l->setTextColor(UIColor::whiteColor());
        l->setTextAlignment(align);
        l->setText(text);
        content->addSubview(l);
    };
    // The buttons show the stored choices, so "查询" asks for what is shown.
    timeButton(kFromDate, CGRectMake(10, 60, 45, 25), dayOfMonth(m_fromDate));
    label(CGRectMake(55, 60, 20, 30), "日", NSTextAlignmentCenter);
    timeButton(kFromHour, CGRectMake(75, 60, 45, 25), m_fromHour);
    label(CGRectMake(120, 60, 40, 30), "时到", NSTextAlignmentLeft);
    timeButton(kToDate, CGRectMake(153, 60, 45, 25), dayOfMonth(m_toDate));
    label(CGRectMake(195, 60, 20, 30), "日", NSTextAlignmentCenter);
    timeButton(kToHour, CGRectMake(215, 60, 45, 25), m_toHour);
    label(CGRectMake(260, 60, 20, 30), "时", NSTextAlignmentCenter);
    auto query = ShareFunction::Button_Target_Sel_Img1_Img2("查询", selfRef<YuQingTable>(), &YuQingTable::search,
                                                            "seachTimeButton.png", "seachTimeButton.png");
    query->setTitleColor_forState(UIColor::blackColor(), UIControlStateNormal);
    query->titleLabel()->setFont(UIFont::systemFontOfSize(12));
    query->setFrame(CGRectMake(280, 60, 30, 25));
    content->addSubview(query);
}

void YuQingTable::tableView_didSelectRowAtIndexPath(UITableView* tableView, const NSIndexPath& p) {
    tableView->deselectRowAtIndexPath_animated(p, true);
    // Only the map row of type 0 leads anywhere; its section index equals the number of tables, as
    // they come first.
    if (_type == 0 && !m_tableData.empty() && p.section() == tables()) pushScreen(make<ylfbtVC>());
}

void YuQingTable::pushScreen(const Ref<UIViewController>& screen) {
    // The push goes through the home screen's navigation controller and is dropped if there is
    // none. It is animated only on system versions below 7.
    if (auto* nav = HomeScreen::navigationController())
        nav->pushViewController_animated(screen, UIDevice::currentDevice()->systemVersionNumber() < 7);
}

void YuQingTable::jyldbBtnClicked() {
    auto screen = make<jyldbVC>();
    // Set before the push, so that the city is there when the new screen loads.
    screen->setCrtCity(m_crtCity);
    pushScreen(screen);
}

void YuQingTable::mapBtnClicked() { pushScreen(make<mapViewVC>()); }

void YuQingTable::areaBtnClicked(UIButton* button) {
    if (!button) return;
    // Split afresh from m_area, so the tag fits only while the area text is the one the buttons
    // were built from; the range check covers a list that became shorter.
    const auto names = counties();
    const int i = button->tag();
    if (i < 0 || i >= static_cast<int>(names.size())) return;
    auto screen = make<areaRainCountVC>();
    screen->setCrtCity(names[static_cast<std::size_t>(i)]);
    pushScreen(screen);
}

void YuQingTable::timePicker(UIButton* button) {
    if (!button || !isViewLoaded()) return;
    const int tag = button->tag();
    // The picker is as large as the screen and takes the touches beside its list, so no second one
    // can be opened below it.
    auto picker = make<TimePicker>(UIScreen::mainScreen()->bounds());
    // The button's place in the tab's view, so the list sits under it however far the table
    // is scrolled.
    const CGRect at = button->convertRect_toView(button->bounds(), view().get());
    // The list's frame starts 30 points below the top of the 25-point button. TimePicker leaves
    // 134 of the 150 points for rows of 30, so the four dates fit and the hours scroll.
    picker->setDataArray_tag_tableFrame(tag == kFromDate || tag == kToDate ? m_dateArray : m_hourArray, tag,
                                        CGRectMake(at.origin.x, at.origin.y + 30, 100, 150));
    picker->setDelegate(selfRef<YuQingTable>());
    view()->addSubview(picker);
}

void YuQingTable::selectTable_type(int row, int tag) {
    const bool date = tag == kFromDate || tag == kToDate;
    const auto& list = date ? m_dateArray : m_hourArray;
    // Checked against the list that belongs to the tag: row 5 is good for an hour but not for one
    // of the four dates.
    if (row < 0 || row >= static_cast<int>(list.size())) return;
    const std::string& value = list[static_cast<std::size_t>(row)];
    switch (tag) {
    case kFromDate: m_fromDate = value; break;
    case kFromHour: m_fromHour = value; break;
    case kToDate: m_toDate = value; break;
    case kToHour: m_toHour = value; break;
    // A tag that is none of the four changes nothing.
    default: return;
    }
    if (!isViewLoaded()) return;
    // The choice is stored in full while the button shows only the day of a date. If the title row
    // is scrolled away there may be no button to find; buildQueryRow() then shows the stored value
    // when the row is built again.
    if (auto button = std::dynamic_pointer_cast<UIButton>(view()->viewWithTag(tag)))
        button->setTitle_forState(date ? dayOfMonth(value) : value, UIControlStateNormal);
}

void YuQingTable::search() {
    m_fromtime = m_fromDate + m_fromHour;
    m_totime = m_toDate + m_toHour;
    // Comparing text gives the order in time because both have the same width, year first and hour
    // last: on one day "09" sorts before "14", which a bare "9" would not. Equal times are
    // allowed.
    if (m_fromtime <= m_totime) {
        auto dialog = make<jylDialog>(UIScreen::mainScreen()->bounds());
        // The dialog is put on screen before it is given the range and asked for the data.
        view()->addSubview(dialog);
        dialog->getData_To(m_fromtime, m_totime);
    } else {
        ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("晴屿", "起始时间不能大于结束时间", "确定", "");
    }
}
