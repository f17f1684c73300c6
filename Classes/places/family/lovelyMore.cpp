/*
 * Draws one city's weather as a table, with the current conditions in row 0 and one forecast day
 * in each row after it. updateView stores the record and reloads the table, whose data source
 * methods then read that record; without one only row 0 is left, filled with placeholders. The
 * static text and row helpers keep no state and work on any content view, which lets another page
 * use them. Whether the record is a night one decides if the low or the high temperature comes
 * first.
 */
#include "lovelyMore.h"

#include "FcModel.h"
#include "Globals.h"
#include "NSString.h"
#include "PlaceScreens.h"
#include "SstqModel.h"
#include "UIFont.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"

namespace {
Ref<UILabel> pageLabel(CGRect frame, const std::string& text, const char* font, CGFloat size, bool shadow) {
    auto f = UIFont::fontWithName_size(font, size);
    return shadow ? ViewFactory::shadowedLabel(frame, text, f, UIColor::whiteColor())
                  : ViewFactory::clearLabel(frame, text, f, UIColor::whiteColor());
}

// The code is a weather code, turned into an image name through gWeatherIconTable.
Ref<UIImageView> iconView(CGRect frame, const std::string& code) {
    auto icon = make<UIImageView>(UIImage::imageNamed(imageNameInTable(gWeatherIconTable, code)));
    icon->setFrame(frame);
    return icon;
}

// Both conditions are needed: a night record with is_early "1" gives false and is shown with both
// temperatures.
bool eveningBefore(const SstqModel& s) { return s.isNight() && intValue(s.is_early()) == 0; }
} // namespace

lovelyMore::lovelyMore(CGRect frame) : UIView(frame) { setBackgroundColor(UIColor::clearColor()); }

// Builds the table on the first call and returns the same one afterwards, so it is added as a
// subview only once.
Ref<UITableView> lovelyMore::tableView() {
    if (m_tableView) return m_tableView;
    m_tableView = ViewFactory::clearTable(CGRectMake(0, 0, 320, UIScreen::mainScreen()->bounds().size.height - 80),
                                          selfRef<lovelyMore>());
    m_tableView->setOpaque(false);
    m_tableView->setShowsHorizontalScrollIndicator(true);
    addSubview(m_tableView);
    return m_tableView;
}

// The record may be null. It has to be stored before the reload, because row count and cells are
// taken from it.
void lovelyMore::updateView(const Ref<mainVCmainVModel>& record) {
    m_mainVCmainVModel = record;
    tableView()->reloadData();
}

std::string lovelyMore::weatherText(const SstqModel& s) { return eveningBefore(s) ? "夜间 " + s.wd() : s.wd(); }

// With a high of 25 and a low of 15 a day record gives "25~15℃", the evening before "最低温度15℃" and
// any other night record "15~25℃".
std::string lovelyMore::temperatureText(const SstqModel& s) {
    if (!s.isNight()) return s.higt() + "~" + s.lowt() + "℃";
    if (eveningBefore(s)) return "最低温度" + s.lowt() + "℃";
    return s.lowt() + "~" + s.higt() + "℃";
}

std::string lovelyMore::dayTemperatureText(const FcModel& d, bool night) {
    return night ? d.lowt() + "~" + d.higt() + "℃" : d.higt() + "~" + d.lowt() + "℃";
}

// A null s is allowed: icon "00" and two "N/A" lines are laid, and the date and weekday are left
// out.
void lovelyMore::addNowRow(UIView* content, const SstqModel* s, const std::string& name, bool spotPage) {
    if (!content) return;
    content->addSubview(iconView(CGRectMake(0, 0, 150, 150), s ? s->wd_ico() : std::string("00")));
    auto cityLabel = spotPage ? pageLabel(CGRectMake(150, 10, 170, 20), name, "Helvetica-Bold", 22, true)
                              : pageLabel(CGRectMake(150, 15, 170, 25), name, "Helvetica-Bold", 25, true);
    cityLabel->setAdjustsFontSizeToFitWidth(true);
    content->addSubview(cityLabel);
    CGFloat size = spotPage ? 15 : 16;
    CGRect wdFrame = spotPage ? CGRectMake(155, 40, 170, 15) : CGRectMake(155, 55, 170, 16);
    CGRect tFrame = spotPage ? CGRectMake(155, 65, 170, 15) : CGRectMake(155, 85, 170, 16);
    auto wd = pageLabel(wdFrame, s ? weatherText(*s) : std::string("N/A"), "Helvetica-Bold", size, true);
    auto temps = pageLabel(tFrame, s ? temperatureText(*s) : std::string("N/A"), "Helvetica-Bold", size, true);
    temps->setAdjustsFontSizeToFitWidth(true);
    // On a spot page a long weather text wraps and the label grows to fit it; on a family page it
    // stays on one line and the font shrinks instead.
    if (spotPage) {
        wd->setNumberOfLines(0);
        wd->sizeToFit();
    } else {
        wd->setAdjustsFontSizeToFitWidth(true);
    }
    content->addSubview(wd);
    content->addSubview(temps);
    if (!s) return;
    // The date line sits below the temperature line of its layout: 90 against 65 on a spot page,
    // 115 against 85 on a family page.
    CGFloat y = spotPage ? 90 : 115;
    content->addSubview(pageLabel(CGRectMake(155, y, 70, size), PlaceScreens::chineseDate(s->gdt()), "Helvetica-Bold",
                                  size, true));
    content->addSubview(pageLabel(CGRectMake(225, y, 70, size), s->week(), "Helvetica-Bold", size, true));
}

void lovelyMore::addDayRow(UIView* content, const FcModel& d, bool night) {
    if (!content) return;
    auto bg = make<UIImageView>(UIImage::imageNamed("infoCell_bg.png"));
    // Larger than the 320 by 45 row on purpose of coverage: from -15 to 335 across and from -3 to
    // 48 down. It is added first so that the texts and the icon lie on top of it.
    bg->setFrame(CGRectMake(-15, -3, 350, 51));
    content->addSubview(bg);
    auto week = pageLabel(CGRectMake(10, 15, 50, 15), d.week(), "Helvetica", 15, false);
    week->setTextAlignment(NSTextAlignmentCenter);
    week->setAdjustsFontSizeToFitWidth(true);
    content->addSubview(week);
    content->addSubview(iconView(CGRectMake(90, 0, 45, 45), d.wd_ico()));
    auto wd = pageLabel(CGRectMake(145, 0, 80, 45), d.wd(), "Helvetica", 15, false);
    wd->setTextAlignment(NSTextAlignmentCenter);
    // Zero means no limit on lines; the text wraps within the 45 points of the label and is cut at
    // its tail beyond that.
    wd->setNumberOfLines(0);
    wd->setLineBreakMode(NSLineBreakByTruncatingTail);
    content->addSubview(wd);
    auto temps = pageLabel(CGRectMake(220, 15, 100, 15), dayTemperatureText(d, night), "Helvetica", 15, false);
    temps->setTextAlignment(NSTextAlignmentCenter);
    temps->setAdjustsFontSizeToFitWidth(true);
    content->addSubview(temps);
}

// Five forecast days give six rows, the first being the current conditions.
long lovelyMore::tableView_numberOfRowsInSection(UITableView*, long) {
    return m_mainVCmainVModel ? long(m_mainVCmainVModel->fcModelArray().size()) + 1 : 1;
}

CGFloat lovelyMore::tableView_heightForRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    return indexPath.row() == 0 ? 150 : 45;
}

Ref<UITableViewCell> lovelyMore::tableView_cellForRowAtIndexPath(UITableView* table, const NSIndexPath& indexPath) {
    auto cell = ViewFactory::freshClearCell(table, indexPath);
    auto content = cell->contentView();
    // Stays null when there is no record or the record has no current conditions; both rows below
    // cope with that.
    const SstqModel* s = m_mainVCmainVModel ? m_mainVCmainVModel->sstq().get() : nullptr;
    if (indexPath.row() == 0) {
        addNowRow(content.get(), s, city, false);
        return cell;
    }
    if (!m_mainVCmainVModel) return cell;
    const auto& days = m_mainVCmainVModel->fcModelArray();
    // Row 1 is days[0], as row 0 is taken by the current conditions.
    std::size_t d = std::size_t(indexPath.row() - 1);
    // A null day leaves its cell empty. Night is taken from the current conditions, so all
    // forecast rows show their temperatures in the same order.
    if (d < days.size() && days[d]) addDayRow(content.get(), *days[d], s && s->isNight());
    return cell;
}
