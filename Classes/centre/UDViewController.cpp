/*
 * Lets the user pick an update interval from a fixed list and stores it in the shared settings.
 * The constructor turns the stored number of seconds into a row index, m_selectId, which the table
 * reads to place the checkmark. A tap on another row changes that index, writes the seconds back,
 * saves, and reloads the table so that the mark moves. Titles and seconds are two lists joined by
 * position, so they must keep the same order and length.
 */
#include "UDViewController.h"

#include "NSString.h"
#include "NSTimer.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "ViewFactory.h"
#include "setting.h"

namespace {
const std::vector<std::string>& titles() {
    static const std::vector<std::string> t = {"不更新", "半小时", "1小时", "2小时", "6小时", "12小时", "24小时"};
    return t;
}
// "不更新" is kept as 3,600,000 seconds, not 0.
const std::vector<std::string>& seconds() {
    // Each entry belongs to the title at the same index: index 3 is "2小时" and "7200". The texts
    // must be plain decimal digits without padding, because choiceForInterval compares them as
    // strings.
    static const std::vector<std::string> s = {"3600000", "1800", "3600", "7200", "21600", "43200", "86400"};
    return s;
}

Ref<UILabel> makeLabel(CGRect frame, const std::string& text, CGFloat size, const Ref<UIColor>& colour) {
    return ViewFactory::clearLabel(frame, text, UIFont::fontWithName_size("Helvetica", size), colour);
}
} // namespace

// Writes the interval as decimal text and looks for the equal entry: 7200 becomes "7200" and gives
// 3, while 5000 matches nothing and falls back to 1, as do zero and negative numbers.
long UDViewController::choiceForInterval(int interval) {
    const std::string text = stringWithFormat("%d", interval);
    const auto& s = seconds();
    for (std::size_t i = 0; i < s.size(); ++i)
        if (s[i] == text) return long(i);
    return kDefaultChoice;
}

UDViewController::UDViewController() : m_udArray(titles()), m_udTime(seconds()) {
    m_selectId = choiceForInterval(setting::sharedSetting()->updateInterval());
}

void UDViewController::viewDidLoad() {
    auto self = selfRef<UDViewController>();
    auto root = view();
    const CGFloat W = root->bounds().size.width, H = root->bounds().size.height;
    root->setBackgroundColor(UIColor::blackColor());
    auto bg = make<UIImageView>(UIImage::imageNamed("对话框背景.png"));
    bg->setFrame(CGRectMake(0, 0, W, H));
    root->addSubview(bg);
    auto bar = make<UIImageView>(UIImage::imageNamed("t_top.png"));
    bar->setFrame(CGRectMake(0, 0, W, 44));
    root->addSubview(bar);

    auto title = makeLabel(CGRectMake(70, 10, 180, 30), "更新频率", 20, UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setUserInteractionEnabled(false);
    root->addSubview(title);

    auto back = make<UIButton>(CGRectMake(10, 10, 32, 30));
    back->setBackgroundImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &UDViewController::returnHome, UIControlEventTouchUpInside);
    root->addSubview(back);

    auto tableBg = make<UIImageView>(UIImage::imageNamed("setting_bg.png"));
    tableBg->setFrame(CGRectMake(0, 30, W, H - 30));
    root->addSubview(tableBg);
    m_tableViewSetUd = make<UITableView>(CGRectMake(10, 30, 300, H - 30), UITableViewStyleGrouped);
    m_tableViewSetUd->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableViewSetUd->setBackgroundColor(UIColor::clearColor());
    m_tableViewSetUd->setBackgroundView(nullptr);
    m_tableViewSetUd->setShowsVerticalScrollIndicator(false);
    m_tableViewSetUd->setShowsHorizontalScrollIndicator(false);
    m_tableViewSetUd->setDelegate(self);
    m_tableViewSetUd->setDataSource(self);
    root->addSubview(m_tableViewSetUd);
}

void UDViewController::returnHome() { dismissViewControllerAnimated_completion(true, nullptr); }

void UDViewController::deselect() {
    // The delayed call can find no table or no selected row; both cases end quietly.
    if (!m_tableViewSetUd) return;
    if (auto selected = m_tableViewSetUd->indexPathForSelectedRow())
        m_tableViewSetUd->deselectRowAtIndexPath_animated(*selected, true);
}

Ref<UIView> UDViewController::tableView_viewForHeaderInSection(UITableView*, long) {
    auto header = make<UIView>(CGRectMake(0, 0, 300, 45));
    header->setBackgroundColor(UIColor::clearColor());
    auto strip = make<UIImageView>(UIImage::imageNamed("t_whitebg.png"));
    strip->setFrame(CGRectMake(0, 18, 320, 30));
    strip->setAlpha(0.3);
    header->addSubview(strip);
    header->addSubview(makeLabel(CGRectMake(3, 20, 250, 25), "请选择更新频率:", 16, UIColor::whiteColor()));
    return header;
}

Ref<UITableViewCell> UDViewController::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const std::string identifier = stringWithFormat("UDViewController cell %d_%d", indexPath.section(), indexPath.row());
    // A cell the table hands back is dropped and a new one built, since adding a label to a reused
    // cell would lay it over the old one.
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    const long row = indexPath.row();
    cell->contentView()->addSubview(makeLabel(CGRectMake(15, 0, 200, 40),
                                              row >= 0 && std::size_t(row) < m_udArray.size() ? m_udArray[row] : "", 15,
                                              UIColor::blackColor()));
    cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    cell->setAccessoryType(row == m_selectId ? UITableViewCellAccessoryCheckmark : UITableViewCellAccessoryNone);
    cell->setBackgroundColor(UIColor::clearColor());
    return cell;
}

void UDViewController::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    Weak<UDViewController> weak = selfRef<UDViewController>();
    // Queued before the checks below so that a tap on the row already marked also loses its
    // highlight after 0.2 seconds. The block holds a weak reference and does nothing once the
    // screen is gone.
    performAfterDelay(selfRef(), 0.2, [weak] {
        if (auto self = weak.lock()) self->deselect();
    }, "deselect");
    const long row = indexPath.row();
    // The marked row needs no save, and a row outside the list must not index m_udTime.
    if (row == m_selectId || row < 0 || std::size_t(row) >= m_udTime.size()) return;
    // The index changes before reloadData because the cells compare their row with it; row 4, for
    // example, stores 21600 and then gets the mark.
    m_selectId = row;
    auto s = setting::sharedSetting();
    s->setUpdateInterval(intValue(m_udTime[row]));
    s->saveSetting();
    m_tableViewSetUd->reloadData();
}
