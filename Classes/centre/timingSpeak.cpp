/*
 * Lets the user set up to three daily announcement times and turns them into repeating local
 * notifications; it also checks for a new voice pack. The state is m_array, four strings: the
 * switch as "0" or "1", then three entries that hold "HH:MM" or kOff. The switch and the picker
 * write to it and call saveButtonEvent, which stores the list and schedules everything anew. The
 * second table section sends a request; its reply may raise an alert, and accepting that hands the
 * pack to the shared downloader, with this screen as its delegate.
 */
#include "timingSpeak.h"

#include "Globals.h"
#include "LocalNotificationCenter.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "NSTimer.h"
#include "NSUserDefaults.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "RunLoop.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIGestureRecognizer.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

#include <algorithm>

namespace {

std::string two(int v) { return stringWithFormat("%02d", v); }

// A row's background, rounded at its section's outer corners so that it ends inside the
// grouped table's rounded border: a square clip of the row holds a rounded view that reaches
// past the row's edges where the section goes on, and that view holds the fill at the row's
// place (the grey band from system version 7 on, else white).
Ref<UIView> rowBackground(CGSize size, bool firstInSection, bool lastInSection) {
    // For a 45-point row in the middle of a section, the rounded view runs from -7 to 52, so its
    // corners fall outside the clip and the row looks square. A first row with others below uses 0
    // to 52 and shows its top corners; a single row uses 0 to 45 and shows all four.
    constexpr CGFloat kRadius = 7; // the border's radius less its one-point inset
    const CGFloat above = firstInSection ? 0 : kRadius, below = lastInSection ? 0 : kRadius;
    auto clip = make<UIView>(CGRectMake(0, 0, size.width, size.height));
    clip->setBackgroundColor(UIColor::clearColor());
    clip->setClipsToBounds(true);
    auto rounded = make<UIView>(CGRectMake(0, -above, size.width, size.height + above + below));
    rounded->setBackgroundColor(UIColor::clearColor());
    rounded->layer()->setCornerRadius(kRadius);
    rounded->setClipsToBounds(true);
    Ref<UIView> fill;
    if (systemVersion7()) {
        fill = make<UIImageView>(UIImage::imageNamed("huisebeijingyoubian.png"));
    } else {
        fill = make<UIView>();
        fill->setBackgroundColor(UIColor::whiteColor());
    }
    fill->setFrame(CGRectMake(0, above, size.width, size.height));
    rounded->addSubview(fill);
    clip->addSubview(rounded);
    return clip;
}

} // namespace

// ---- the stored list

std::vector<std::string> timingSpeak::defaultList() { return {"0", "09:00", kOff, kOff}; }

// Accepts exactly "HH:MM" on a 24-hour clock: "09:30" gives (9, 30), while "9:30", "24:00" and
// kOff give nothing. An empty result is how the callers recognise an entry that is switched off.
std::optional<std::pair<int, int>> timingSpeak::parseTime(const std::string& text) {
    auto digit = [&](std::size_t i) { return text[i] >= '0' && text[i] <= '9'; };
    if (text.size() != 5 || text[2] != ':' || !digit(0) || !digit(1) || !digit(3) || !digit(4)) return std::nullopt;
    const int hour = (text[0] - '0') * 10 + (text[1] - '0');
    const int minute = (text[3] - '0') * 10 + (text[4] - '0');
    if (hour > 23 || minute > 59) return std::nullopt;
    return std::make_pair(hour, minute);
}

// Whatever the defaults hold, the caller gets four strings. A value that is no array, is empty or
// contains a non-string is replaced by the default list; a longer list is cut and a shorter one
// filled with kOff.
std::vector<std::string> timingSpeak::storedList() {
    const Json stored = NSUserDefaults::standardUserDefaults()->objectForKey(kListKey);
    if (!stored.is_array() || stored.empty()) return defaultList();
    for (const Json& v : stored)
        if (!v.is_string()) return defaultList();
    std::vector<std::string> list;
    for (const Json& v : stored) {
        if (list.size() == 4) break;
        list.push_back(v.get<std::string>());
    }
    while (list.size() < 4) list.push_back(kOff);
    // Starts at 1 because entry 0 is the switch, not a time. A stored list of "1", "08:15", "8:20"
    // thus ends as "1", "08:15", kOff, kOff.
    for (std::size_t i = 1; i < list.size(); ++i)
        if (!parseTime(list[i])) list[i] = kOff;
    return list;
}

bool timingSpeak::storedSwitchIsOn() { return intValue(storedList()[0]) != 0; }

// ---- the screen

timingSpeak::~timingSpeak() { cancelPreviousPerformRequestsWithTarget(this); }

void timingSpeak::viewDidLoad() {
    auto self = selfRef<timingSpeak>();
    auto root = view();
    const CGRect bounds = root->bounds();
    const CGFloat t = systemVersion7() ? 20 : 0;
    root->setBackgroundColor(UIColor::clearColor());

    auto bg = make<UIImageView>(UIImage::imageNamed("对话框背景.png"));
    bg->setFrame(bounds);
    bg->setUserInteractionEnabled(true);
    root->addSubview(bg);

    // Built here but left out of the view tree until showPicker adds it. It covers the whole
    // screen, so while the picker is open a tap beside it lands here and closes it.
    pickbgview = make<UIView>(bounds);
    pickbgview->setBackgroundColor(UIColor::clearColor());
    pickbgview->addGestureRecognizer(make<UITapGestureRecognizer>(self, &timingSpeak::bgClicked));

    auto title = ViewFactory::clearLabel(CGRectMake(0, t + 5, 320, 36), "语音播报", "Helvetica-Bold", 20, UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setUserInteractionEnabled(false);
    root->addSubview(title);

    auto back = make<UIButton>(CGRectMake(10, t + 7, 50, 30));
    back->setImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &timingSpeak::backButtonEvent, UIControlEventTouchUpInside);
    root->addSubview(back);

    // Column 0 is on or off, column 1 the hours and column 2 the minutes. In the last two the row
    // number equals the value, which lets a parsed time be used directly as row indexes.
    pickerTitle = {{"开启", kOff}, {}, {}};
    for (int h = 0; h < 24; ++h) pickerTitle[1].push_back(two(h));
    for (int m = 0; m < 60; ++m) pickerTitle[2].push_back(two(m));
    m_array = storedList();
    m_showTimes = intValue(m_array[0]) != 0;
    m_selectRow = 0;

    const CGRect tableFrame = systemVersion7() ? CGRectMake(0, t + 50, 320, bounds.size.height - 50)
                                               : CGRectMake(10, t + 50, 300, bounds.size.height - 50);
    m_tableView = make<UITableView>(tableFrame, UITableViewStyleGrouped);
    m_tableView->setSeparatorStyle(UITableViewCellSeparatorStyleNone);
    m_tableView->setBackgroundColor(UIColor::clearColor());
    m_tableView->setBackgroundView(nullptr);
    m_tableView->setScrollEnabled(false);
    m_tableView->setDelegate(self);
    m_tableView->setDataSource(self);
    root->addSubview(m_tableView);

    m_yuyinModel = make<yuyinModel>();
}

void timingSpeak::backButtonEvent() {
    saveButtonEvent();
    dismissViewControllerAnimated_completion(true, nullptr);
}

// Runs after each change made with the switch or the picker and again on leaving. The
// notifications are rebuilt from scratch rather than adjusted, so repeated calls do not add
// duplicates.
void timingSpeak::saveButtonEvent() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(m_array), kListKey);
    NSNotificationCenter::defaultCenter()->postNotificationName("autoSpeakChange");
    auto center = LocalNotificationCenter::shared();
    // Stands before the early return so that switching off also removes what was scheduled
    // earlier. It clears the centre's whole list, not just the entries made below.
    center->cancelAllLocalNotifications();
    if (!m_showTimes || m_array.size() < 2) return;
    auto zone = NSTimeZone::defaultTimeZone();
    for (std::size_t i = 1; i < m_array.size(); ++i) {
        const auto time = parseTime(m_array[i]);
        if (!time) continue; // "关闭"
        // Takes today's date in the zone and replaces only the clock time: "09:00" becomes today
        // at 09:00:00, and the daily interval repeats it from there.
        NSDateComponents c = NSCalendar::components(NSDate::date(), zone);
        c.hour = time->first;
        c.minute = time->second;
        c.second = 0;
        const std::optional<NSDate> fire = NSCalendar::dateFromComponents(c, zone);
        if (!fire) continue;
        auto n = make<UILocalNotification>();
        n->fireDate = *fire;
        n->timeZone = zone;
        n->alertBody = kNotificationBody;
        n->userInfo = Json{{"autoSpeak", m_array[i]}};
        n->repeatInterval = NSDayCalendarUnit;
        n->soundName = UILocalNotificationDefaultSoundName;
        // A time already past today first comes due tomorrow (the scheduler moves it on).
        center->scheduleLocalNotification(n);
    }
}

// ---- the table

long timingSpeak::tableView_numberOfRowsInSection(UITableView*, long section) {
    // Switched off, the section shrinks to its switch row; switched on, it has 4 rows, and each
    // row after the first shows the m_array entry of the same index.
    if (section == 0) return m_showTimes ? long(m_array.size()) : 1;
    return 1;
}

Ref<UITableViewCell> timingSpeak::tableView_cellForRowAtIndexPath(UITableView* tableView, const NSIndexPath& indexPath) {
    const long section = indexPath.section(), row = indexPath.row();
    const std::string identifier = stringWithFormat("timingSpeak cell %d_%d", section, row);
    if (auto old = tableView->dequeueReusableCellWithIdentifier(identifier)) old->removeFromSuperview();
    auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, identifier);
    // The row's width (a grouped table insets its rows) and the room left of a disclosure
    // arrow: the switch keeps 10 points from the row's right edge, a time value ends 5 points
    // before the arrow.
    double rowWidth = tableView->rectForRowAtIndexPath(indexPath).size.width;
    // A row without a width would give negative positions below, so the table's width stands in.
    if (rowWidth <= 0) rowWidth = tableView->bounds().size.width;
    cell->setBackgroundColor(UIColor::clearColor());
    const long rows = tableView_numberOfRowsInSection(tableView, section);
    cell->setBackgroundView(rowBackground(CGSizeMake(rowWidth, 45), row == 0, row == rows - 1));
    auto content = cell->contentView();
    static const char* const timeTitles[] = {"第一次播报", "第二次播报", "第三次播报"};
    const double besideArrow = rowWidth - kDisclosureWidth;

    if (section == 0 && row == 0) {
        content->addSubview(ViewFactory::clearLabel(CGRectMake(15, 0, 200, 45), "定时语音播报", "Helvetica-Bold", 15, UIColor::blackColor()));
        auto sw = make<UISwitch>(systemVersion7() ? CGRectMake(240, 6, 79, 27) : CGRectMake(200, 10, 79, 27));
        CGRect swFrame = sw->frame();
        // Keeps the preset x unless the switch would come too near the edge. With a 300-point row
        // and a switch 79 wide the limit is 211: 240 moves to 211, 200 stays.
        swFrame.origin.x = std::min(swFrame.origin.x, rowWidth - swFrame.size.width - 10);
        sw->setFrame(swFrame);
        if (systemVersion7()) sw->setOnTintColor(UIColor::grayColor());
        sw->setOn(m_showTimes);
        sw->addTarget_action_forControlEvents(selfRef<timingSpeak>(), &timingSpeak::switchChange,
                                              UIControlEventValueChanged);
        content->addSubview(sw);
        cell->setSelectionStyle(UITableViewCellSelectionStyleNone);
    } else if (section == 0) {
        const std::string title = row <= 3 ? timeTitles[row - 1] : "";
        content->addSubview(ViewFactory::clearLabel(CGRectMake(15, 0, 200, 45), title, "Helvetica", 14, UIColor::blackColor()));
        // The label is 50 wide, so its x is 55 less than besideArrow. If that is 260 the label
        // starts at 205 and ends at 255; at 280 the preset 215 wins.
        auto value = ViewFactory::clearLabel(CGRectMake(std::min(215.0, besideArrow - 5 - 50), 0, 50, 45),
                               std::size_t(row) < m_array.size() ? m_array[row] : "",
                               "Helvetica", 13, UIColor::blueColor());
        value->setTextAlignment(NSTextAlignmentRight);
        content->addSubview(value);
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    } else {
        content->addSubview(ViewFactory::clearLabel(CGRectMake(15, 0, 200, 45), "语音包更新", "Helvetica-Bold", 15, UIColor::blackColor()));
        cell->setSelectionStyle(UITableViewCellSelectionStyleBlue);
    }
    return cell;
}

void timingSpeak::deselect() {
    if (!m_tableView) return;
    if (auto selected = m_tableView->indexPathForSelectedRow()) m_tableView->deselectRowAtIndexPath_animated(*selected, true);
}

void timingSpeak::tableView_didSelectRowAtIndexPath(UITableView*, const NSIndexPath& indexPath) {
    const long section = indexPath.section(), row = indexPath.row();
    if (section == 0 && row == 0) return;
    Weak<timingSpeak> weak = selfRef<timingSpeak>();
    performAfterDelay(selfRef(), 0.1, [weak] {
        if (auto self = weak.lock()) self->deselect();
    }, "deselect");

    if (section == 1) {
        // One download at a time: while the shared downloader is busy, no request is sent and no
        // overlay is put up that a reply would have to remove.
        if (DownLoadingViewController::shareDownLoadingVC()->isLoading()) {
            ShareFun::showError("语音包正下载中！");
            return;
        }
        ProgressOverlay::showHUDAddedTo_animated(view(), false);
        auto client = ZYNetworkHelper::shareZYNetworkHelper();
        client->setShowError(true);
        client->requestDataFromURL_withParams_withHelperDelegate_withFlag(gServiceUrl, RequestEnvelope::make("yuyin"),
                                                                          selfRef<timingSpeak>(), kFlagYuyin);
        return;
    }
    if (row < 1 || std::size_t(row) >= m_array.size()) return;
    m_selectRow = row;
    showPicker();
    const std::string& entry = m_array[row];
    const auto time = parseTime(entry);
    if (!time) {
        // An entry that is off needs just the first column. It jumps to row 0 and then rolls to
        // row 1, kOff, so the wheel visibly moves to its place.
        m_components = 1;
        m_pickerView->reloadAllComponents();
        m_pickerView->selectRow_inComponent_animated(0, 0, false);
        m_pickerView->selectRow_inComponent_animated(1, 0, true);
    } else {
        // A set time needs the hour and minute columns, and the reload has to bring them in before
        // rows in them are selected. "09:30" ends with rows 0, 9 and 30.
        m_components = 3;
        m_pickerView->reloadAllComponents();
        m_pickerView->selectRow_inComponent_animated(0, 1, false);
        m_pickerView->selectRow_inComponent_animated(0, 2, false);
        m_pickerView->selectRow_inComponent_animated(0, 0, true);
        m_pickerView->selectRow_inComponent_animated(time->first, 1, true);
        m_pickerView->selectRow_inComponent_animated(time->second, 2, true);
    }
}

// ---- the picker

void timingSpeak::showPicker() {
    if (m_pickerView) return;
    const CGFloat y = systemVersion7() ? 290 : 255;
    m_pickerView = make<UIPickerView>(CGRectMake(0, y, 320, 200));
    m_pickerView->setBackgroundColor(UIColor::whiteColor());
    m_pickerView->setShowsSelectionIndicator(true);
    auto self = selfRef<timingSpeak>();
    m_pickerView->setDataSource(self);
    m_pickerView->setDelegate(self);
    pickbgview->addSubview(m_pickerView);
    view()->addSubview(pickbgview);
}

void timingSpeak::closePicker() {
    if (!m_pickerView) return;
    m_pickerView->removeFromSuperview();
    pickbgview->removeFromSuperview();
    // Dropping the reference is what marks the picker as closed; showPicker would otherwise return
    // early and nothing would appear again.
    m_pickerView.reset();
}

long timingSpeak::pickerView_numberOfRowsInComponent(UIPickerView*, long component) {
    if (component < 0 || component >= long(pickerTitle.size())) return 0;
    return long(pickerTitle[component].size());
}

std::string timingSpeak::pickerView_titleForRow_forComponent(UIPickerView*, long row, long component) {
    if (component < 0 || component >= long(pickerTitle.size())) return "";
    const auto& titles = pickerTitle[component];
    return row >= 0 && std::size_t(row) < titles.size() ? titles[row] : "";
}

void timingSpeak::pickerView_didSelectRow_inComponent(UIPickerView* picker, long, long) {
    // Entry 0 holds the switch and must not be overwritten with a time, hence the lower bound of
    // 1.
    if (!picker || m_selectRow < 1 || std::size_t(m_selectRow) >= m_array.size()) return;
    std::string& entry = m_array[m_selectRow];
    // Row 0 of the first column means on. With three columns in use, rows 7 and 5 give "07:05";
    // coming from off, no hour or minute has been chosen yet, so the entry starts at "00:00".
    if (picker->selectedRowInComponent(0) == 0) {
        if (m_components == 3) {
            entry = stringWithFormat("%@:%@", pickerView_titleForRow_forComponent(picker, picker->selectedRowInComponent(1), 1),
                                     pickerView_titleForRow_forComponent(picker, picker->selectedRowInComponent(2), 2));
        } else {
            m_components = 3;
            picker->reloadAllComponents();
            entry = "00:00";
        }
    } else {
        m_components = 1;
        picker->reloadAllComponents();
        entry = kOff;
    }
    m_tableView->reloadData();
    saveButtonEvent();
}

void timingSpeak::switchChange(UISwitch* sender) {
    if (!sender) return;
    m_showTimes = sender->isOn();
    // m_array[0] and m_showTimes say the same thing in two forms and must change together: the
    // table and the scheduling read the flag, while only the text is stored.
    m_array[0] = m_showTimes ? "1" : "0";
    m_tableView->reloadData();
    // The time rows are gone now, so a picker still open would edit an entry the table no longer
    // shows.
    if (!m_showTimes) closePicker();
    saveButtonEvent();
}

void timingSpeak::bgClicked() { closePicker(); }

// ---- the voice-pack check

void timingSpeak::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void timingSpeak::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagYuyin) return;
    // Comes before the reply is examined, so that an unusable answer does not leave the screen
    // covered.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    // Only a successful reply with a pack descriptor says anything about a pack.
    const Json* h = jsonMember(data, "h");
    const Json* b = jsonMember(data, "b");
    const Json* yuyin = b ? jsonMember(*b, "yuyin") : nullptr;
    if (!h || ReplyFields::text(*h, "is") != "1" || !yuyin || !yuyin->is_object()) return;
    m_yuyinModel->fillWithReply(*yuyin);
    if (!m_yuyinModel->isNewPack()) {
        make<UIAlertView>("晴屿", "暂无新语音包！", nullptr, "取消")->show();
        return;
    }
    auto alert = make<UIAlertView>("晴屿", "有新语音包，是否下载？", selfRef<timingSpeak>(), "确定",
                                   std::vector<std::string>{"取消"});
    alert->setTag(kNewPackAlertTag);
    alert->show();
}

void timingSpeak::alertView_clickedButtonAtIndex(UIAlertView* alert, long buttonIndex) {
    if (!alert || alert->tag() != kNewPackAlertTag || buttonIndex != 0) return;
    auto downloader = DownLoadingViewController::shareDownLoadingVC();
    // A download may have started while the alert was open, so the test is made again.
    if (downloader->isLoading()) return;
    _statusBar = make<CHStatusBar>(CGRectMake(200, 0, 120, 20));
    _statusBar->setBackgroundColor(UIColor::clearColor());
    _statusBar->showWithStatusMessage_withImage(std::string("语音包下载中.."), "sending.png");
    // The model and the delegate are set before viewDidLoad() is called by hand, so both are in
    // place when it runs.
    downloader->setYuyin(m_yuyinModel);
    downloader->setDelegate(selfRef<timingSpeak>());
    downloader->viewDidLoad();
}

void timingSpeak::dropStatusBar() {
    if (!_statusBar) return;
    // Takes the bar out of the member first, so a second call finds nothing to hide. The empty
    // block then keeps it alive for 1.6 seconds more.
    auto keep = std::move(_statusBar);
    _statusBar.reset();
    keep->hide();
    // The message's window stays until its slide-out has been seen.
    RunLoop::main().schedule(1.6, [keep] {});
}

// The version is recorded on success only; after downLoadFailed the stored one stays as it was.
void timingSpeak::downLoadFinish() {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(m_yuyinModel->version(), yuyinModel::kVersionKey);
    dropStatusBar();
}

void timingSpeak::downLoadFailed() { dropStatusBar(); }
