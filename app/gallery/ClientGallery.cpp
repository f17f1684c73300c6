// The client's widget kit in the platform gallery: the entry "晴屿控件" with one screen per
// widget group (stars, radio button and picture dots; title bar and view makers; the page web
// view; the marquee; the two pop-up lists; the week view).
#include "ClientGallery.h"

#include "CustomPageControl.h"
#include "CustomRadioButton.h"
#include "CustomWebView.h"
#include "FcModel.h"
#include "Gallery.h"
#include "Globals.h"
#include "MarqueeLabel.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PopListView.h"
#include "UINavigationController.h"
#include "UITableViewCell.h"
#include "UITitle.h"
#include "ViewFactory.h"
#include "aWeekWeather.h"
#include "popList.h"
#include "starIndexView.h"

namespace {

// Small grey-blue text on a clear background, used for the headings and result lines of the
// screens below.
Ref<UILabel> caption(CGRect f, const std::string& text) {
    auto l = make<UILabel>(f);
    l->setText(text);
    l->setFont(UIFont::systemFontOfSize(13));
    l->setTextColor(UIColor::colorWithHex(0x455a64));
    l->setBackgroundColor(UIColor::clearColor());
    return l;
}

// A rounded button with a title but no target; the caller connects it to its own method.
Ref<UIButton> action(CGRect f, const std::string& title) {
    auto b = make<UIButton>(f, UIButtonTypeRoundedRect);
    b->setTitle_forState(title, UIControlStateNormal);
    return b;
}

// Stars, the radio button and page dots with and without pictures.
class StarsScreen : public UIViewController {
public:
    // Builds the samples from top to bottom at fixed places, each under a caption that states the
    // value it is set to. A changed value needs its caption changed as well.
    void viewDidLoad() override {
        setTitle("星级·单选·圆点");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeef3f8));
        v->addSubview(caption(CGRectMake(12, 8, 296, 20), "五星评级（可点按）：3 星"));
        auto five = make<starIndexView>(CGRectMake(12, 30, 150, 30));
        five->setCanTouch(true);
        // The constructor has already made five stars, so no setMaxStar is needed. Each star is
        // 150 / 5 = 30 points wide, and touches count on this strip because canTouch is set.
        five->setStar(3);
        v->addSubview(five);
        v->addSubview(caption(CGRectMake(12, 68, 296, 20), "十星评级：7 星"));
        auto ten = make<starIndexView>(CGRectMake(12, 90, 296, 28));
        v->addSubview(ten);
        // The number of stars has to be raised before the rating is set: with the initial five,
        // setStar(7) would be cut to 5. Touches are not enabled here, so this strip only displays.
        ten->setMaxStar(10);
        ten->setStar(7);
        v->addSubview(caption(CGRectMake(12, 128, 296, 20), "单选按钮：点一下换成“女”"));
        auto radio = make<CustomRadioButton>(CGRectMake(12, 150, 200, 36));
        v->addSubview(radio);
        // Calls the button's action directly, with a null sender, instead of waiting for a tap.
        radio->checkAction(nullptr);
        v->addSubview(caption(CGRectMake(12, 196, 296, 20), "图片圆点（第 2 页）与系统圆点"));
        auto dots = make<CustomPageControl>(CGRectMake(12, 218, 296, 30));
        dots->setBackgroundColor(UIColor::colorWithHex(0x37474f));
        dots->setNumberOfPages(4);
        dots->setImagePageStateNormal(UIImage::imageNamed("star_dark.png"));
        dots->setImagePageStateHighlighted(UIImage::imageNamed("star.png"));
        // Pages count from 0, so 1 is the second of the four, as the caption says.
        dots->setCurrentPage(1);
        v->addSubview(dots);
        // The same control without pictures, for comparison with the one above; page 2 is its
        // third dot.
        auto plain = make<CustomPageControl>(CGRectMake(12, 256, 296, 24));
        plain->setBackgroundColor(UIColor::colorWithHex(0x37474f));
        plain->setNumberOfPages(4);
        plain->setCurrentPage(2);
        v->addSubview(plain);
    }
};

// Title bars (at the top and lower down) and what the view makers build.
class TitleFactoryScreen : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // Lays out the makers' results one below another. Those that take no frame return views at a
    // preset place near the origin, so they get their real frame here, after the maker and before
    // they are added.
    void viewDidLoad() override {
        setTitle("标题栏·视图工厂");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeef3f8));
        auto bar = make<UITitle>(CGRectMake(0, 0, 320, 44));
        bar->midBtn()->setTitle_forState("标题栏", UIControlStateNormal);
        v->addSubview(bar);
        // Starts 6 points below the first bar, which ends at 44, and itself ends at 94, just above
        // the label at 100.
        auto lower = make<UITitle>(CGRectMake(0, 50, 320, 44));
        lower->midBtn()->setTitle_forState("放在 (0, 50) 的标题栏", UIControlStateNormal);
        v->addSubview(lower);
        auto l = ViewFactory::label("label：固定框");
        l->setFrame(CGRectMake(10, 100, 140, 30));
        v->addSubview(l);
        auto automatic = ViewFactory::labelAuto_width("labelAuto：按宽度换行的一段文字，两行高", 200);
        // Only the origin is replaced, because the size was fitted to the wrapped text by the
        // maker and must be kept.
        CGRect f = automatic->frame();
        f.origin = CGPointMake(10, 130);
        automatic->setFrame(f);
        // Replaces the maker's clear background so that the fitted frame can be seen.
        automatic->setBackgroundColor(UIColor::colorWithHex(0xfff3e0));
        v->addSubview(automatic);
        auto nothing = ViewFactory::labelAuto_width("", 200);
        v->addSubview(nothing); // (5, 0, −10, 10): draws nothing
        // The factory's white title on the app's blue button picture (the title bar's button
        // pictures are made for the bar and vanish on this light page).
        auto b = ViewFactory::button_imgNormal_imgHightlight_imgSelected("按钮", "按钮.png", "titlebtn_right_over.png",
                                                                          "titlebtn_right_over.png");
        b->setFrame(CGRectMake(220, 104, 90, 36));
        v->addSubview(b);
        auto img = ViewFactory::imageView("star.png");
        img->setFrame(CGRectMake(220, 150, 30, 30));
        v->addSubview(img);
        // A null delegate passes through the maker's cast as null, so the field works without
        // reporting to this screen.
        auto field = ViewFactory::textField_text_placeHolder(nullptr, "", "textField 的占位文字");
        field->setFrame(CGRectMake(10, 190, 300, 30));
        field->setBackgroundColor(UIColor::whiteColor());
        v->addSubview(field);
        // The maker connects the action only for a non-null target; here it is the screen itself,
        // so each change of segment by the user reaches segmentChanged.
        auto seg = ViewFactory::segmentedControl_action_options(selfRef<TitleFactoryScreen>(), &TitleFactoryScreen::segmentChanged,
                                                                std::vector<std::string>{"今天", "明天", "后天"});
        seg->setFrame(CGRectMake(10, 228, 300, 30));
        seg->setSelectedSegmentIndex(0);
        v->addSubview(seg);
        // The screen derives from both table protocols, so the maker's two casts succeed and it
        // becomes delegate and data source at once.
        auto table = ViewFactory::tableView(selfRef<TitleFactoryScreen>());
        table->setFrame(CGRectMake(10, 266, 300, 120));
        table->setBackgroundColor(UIColor::whiteColor());
        v->addSubview(table);
    }
    void segmentChanged(UIControl* c) {
        // The action is handed the general control type. The cast gives null for anything but a
        // segmented control, and then nothing is logged.
        auto seg = dynamic_cast<UISegmentedControl*>(c);
        if (seg) NSLog("segment %ld", seg->selectedSegmentIndex());
    }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return 3; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) override {
        auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, "");
        // Rows count from 0 but are shown from 1, so row 0 reads "第 1 行".
        cell->textLabel()->setText("tableView 第 " + std::to_string(p.row() + 1) + " 行");
        return cell;
    }
};

// A page in Documents with the three functions the web view calls once it has loaded.
const char* const kSizedPage = R"(<html><head><title>页面</title><style>
body { margin: 0; background: #e3f2fd; font-size: 16px; color: #0d47a1; }
#card { margin: 16px; padding: 12px; background: #ffffff; border: 2px solid #1e88e5; border-radius: 8px; }
h3 { margin: 0 0 8px 0; }
</style><script>
var calls = [];
function getTest() { calls.push('getTest'); return 'getTest 已调用'; }
function setWidth(w) { calls.push('setWidth ' + w); document.getElementById('w').innerHTML = w; }
function setHeigth(h) { calls.push('setHeigth ' + h); document.getElementById('h').innerHTML = h; }
</script></head><body><div id="card"><h3>CustomWebView</h3>
<p>页面载入后淡入，宽 <b id="w">?</b>，高 <b id="h">?</b>。</p></div></body></html>)";

// Shows a page from a file on disk, so that the local loading path of the web view is exercised
// and not only markup held in memory.
class CustomWebScreen : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("网页视图");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0x90a4ae));
        // Has to come before loadLocalUrl, which is given only the name of this file. The page
        // starts with two question marks that setWidth and setHeigth replace, so a mark that stays
        // on screen means that the call for it did not arrive.
        writeFileAtomically(NSDocumentsDirectory() + "/gallery-custom.html", kSizedPage);
        auto web = make<CustomWebView>(CGRectMake(0, 0, 320, v->bounds().size.height));
        v->addSubview(web);
        web->loadLocalUrl("gallery-custom.html");
    }
};

// Runs two marquees, one with the label's own settings and one with colour, direction, speed and
// looping changed. The captions repeat these settings in words and have to follow them.
class MarqueeScreen : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("跑马灯");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeef3f8));
        v->addSubview(caption(CGRectMake(12, 10, 296, 20), "从右向左（30 点/秒）"));
        // Direction, speed and looping are left at the label's defaults, which the caption
        // describes. At 30 points a second the strip's 320 points take about 10.7 seconds.
        auto tips = make<MarqueeLabel>(CGRectMake(0, 34, 320, 30));
        tips->setBackgroundColor(UIColor::colorWithHex(0x1e3a5f));
        // Two separate strings, the second with a line break inside it, so both cases are on show.
        tips->setMarqueeStrings({"福州 今天 晴转多云 18～26℃", "东南风 3 级\n空气质量良"});
        v->addSubview(tips);
        tips->start();
        v->addSubview(caption(CGRectMake(12, 74, 296, 20), "从左向右，黄色，60 点/秒，只放一遍"));
        auto once = make<MarqueeLabel>(CGRectMake(0, 98, 320, 30));
        once->setBackgroundColor(UIColor::colorWithHex(0x263238));
        once->setLabelTextColor(UIColor::colorWithHex(0xffca28));
        // These settings are all made before start(), so the single pass runs with them from the
        // beginning. At 60 points a second the 320 points take about 5.3 seconds.
        once->setDirection(1);
        once->setMarqueeSpeed(60);
        once->setLoops(false);
        once->setMarqueeStrings({"暴雨蓝色预警：请注意防范"});
        v->addSubview(once);
        once->start();
    }
};

// Opens a popList and writes the chosen row into a label. The screen holds the list strongly while
// the list holds its delegate weakly, so the two do not keep each other alive.
class PopListScreen : public UIViewController, public popListDelegate {
public:
    void viewDidLoad() override {
        setTitle("弹出列表");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeef3f8));
        // Made before the button that opens the list, so the label exists by the time a choice can
        // be reported.
        m_result = caption(CGRectMake(12, 60, 296, 20), "还没有选择");
        v->addSubview(m_result);
        auto open = action(CGRectMake(20, 10, 280, 40), "选择城市");
        open->addTarget_action_forControlEvents(selfRef<PopListScreen>(), &PopListScreen::open, UIControlEventTouchUpInside);
        v->addSubview(open);
    }
    void viewWillDisappear(bool) override {
        // The list lies in a window of its own, not in this screen's view, so it would stay up
        // after the screen has gone if it were not closed here.
        if (m_list) m_list->close();
    }
    void open() {
        // Each opening builds a new list, which replaces the one kept from the time before. At 30
        // points a row, 150 points show five of the seven cities and the other two are reached by
        // scrolling.
        m_list = make<popList>(CGRectMake(60, 150, 200, 150));
        m_list->setM_dataSource({"福州", "厦门", "泉州", "漳州", "莆田", "三明", "南平"});
        // Set before show(), so that even the first tap finds a delegate to tell.
        m_list->setDelegate(selfRef<PopListScreen>());
        m_list->show();
    }
    // Called before the list closes itself, so its texts can still be read and no close is needed
    // here. Row 2 gives "选择了第 3 项：泉州".
    void didSelectPopListIndex_withIndex(popList* list, long index) override {
        m_result->setText("选择了第 " + std::to_string(index + 1) + " 项：" + list->m_dataSource()[size_t(index)]);
    }

private:
    // Kept so that viewWillDisappear can reach the list; it stays set after the list has closed,
    // until the next opening or the end of the screen.
    Ref<popList> m_list;
    Ref<UILabel> m_result;
};

// The counterpart to PopListScreen for the titled option sheet. The sheet is shown inside the
// window that holds this screen, and the screen keeps no reference to it.
class PopListViewScreen : public UIViewController, public PopListViewDelegate {
public:
    void viewDidLoad() override {
        setTitle("弹出选项");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0xeef3f8));
        m_result = caption(CGRectMake(12, 60, 296, 20), "还没有选择");
        v->addSubview(m_result);
        auto open = action(CGRectMake(20, 10, 280, 40), "更新频率");
        open->addTarget_action_forControlEvents(selfRef<PopListViewScreen>(), &PopListViewScreen::open, UIControlEventTouchUpInside);
        v->addSubview(open);
    }
    void open() {
        auto sheet = make<PopListView>("更新频率", std::vector<std::string>{"每 30 分钟", "每 1 小时", "每 3 小时", "不自动更新"});
        sheet->setDelegate(selfRef<PopListViewScreen>());
        // A view that is not on screen has no window; the sheet is then not shown and is released
        // when the method ends. The window itself is passed, not this view, so the sheet is not
        // confined to the area under the navigation bar.
        if (auto w = view()->window()) sheet->showInView_animated(w->selfRef<UIView>(), true);
    }
    // The index counts from 0 and the text from 1: the option "每 3 小时" has index 2 and is reported
    // as item 3.
    bool PopListView_didSelectedIndex(PopListView*, long index) override {
        m_result->setText("选择了第 " + std::to_string(index + 1) + " 项");
        return true;
    }

private:
    Ref<UILabel> m_result;
};

// Builds six days of fixed forecast data, so that the week view can be opened without a network.
std::vector<Ref<FcModel>> sampleDays() {
    struct Day {
        const char *gdt, *week, *higt, *lowt, *day, *dayIco, *night, *nightIco;
    };
    // The columns follow the order of the struct's members. They all have the same type, so two
    // swapped values would still compile and only show up on screen. The icon codes keep their
    // leading zero because fillWeatherIcons uses two-digit keys.
    const Day days[] = {{"12月15日", "周二", "22", "14", "晴", "00", "晴", "00"},
                        {"12月16日", "周三", "21", "13", "多云", "01", "阴", "02"},
                        {"12月17日", "周四", "18", "12", "小雨", "07", "中雨", "08"},
                        {"12月18日", "周五", "17", "", "阴", "02", "多云", "01"},
                        {"12月19日", "周六", "19", "11", "多云", "01", "晴", "00"},
                        {"12月20日", "周日", "20", "12", "晴", "00", "晴", "00"}};
    std::vector<Ref<FcModel>> out;
    for (auto& d : days) {
        // Made inside the loop so that each day has its own model; a shared one would end up
        // showing the last day six times.
        auto m = make<FcModel>();
        m->setGdt(d.gdt);
        m->setWeek(d.week);
        m->setHigt(d.higt);
        m->setLowt(d.lowt);
        m->setWd_daytime(d.day);
        m->setWd_daytime_ico(d.dayIco);
        m->setWd_night(d.night);
        m->setWd_night_ico(d.nightIco);
        out.push_back(m);
    }
    return out;
}

// The weather icons by code, as the root screen builds them in the client.
void fillWeatherIcons() {
    // The table is global, so one that is already filled is left as it is. If no picture was found
    // it is still empty, and the next call tries again.
    if (!gWeatherIconTable.empty()) return;
    for (int i = 0; i <= 31; ++i) {
        // Pads to two digits: 7 becomes "07", which leads to the entries "07" for "w07.png" and
        // "n07" for "n07.png".
        std::string code = stringWithFormat("%02d", i);
        // Codes have gaps; one without a w picture gets neither entry.
        if (!UIImage::imageNamed("w" + code + ".png")) continue;
        gWeatherIconTable[code] = "w" + code + ".png";
        gWeatherIconTable["n" + code] = "n" + code + ".png";
    }
}

// A step between the menu and the week view, because aWeekWeather has to be given its icons and
// data before it is pushed.
class WeekEntryScreen : public UIViewController {
public:
    void viewDidLoad() override {
        setTitle("一周天气");
        auto v = view();
        v->setBackgroundColor(UIColor::colorWithHex(0x3d6fa8));
        auto open = action(CGRectMake(20, 10, 280, 40), "打开一周天气");
        open->addTarget_action_forControlEvents(selfRef<WeekEntryScreen>(), &WeekEntryScreen::open, UIControlEventTouchUpInside);
        v->addSubview(open);
    }
    void open() {
        // Comes first, so that the icon table is ready before the week view is built or shown.
        fillWeatherIcons();
        auto week = make<aWeekWeather>();
        week->setData(sampleDays());
        // Relies on this screen being in a navigation stack, which holds when WidgetsMenu has
        // pushed it.
        navigationController()->pushViewController_animated(week, true);
    }
};

// The entry's own menu: a table with one row per widget group, each of which pushes a newly made
// screen.
class WidgetsMenu : public UIViewController, public UITableViewDataSource, public UITableViewDelegate {
public:
    // The order matters: the switch in didSelectRow picks the screen by position, not by text. The
    // names are the same as the titles the screens set for themselves.
    const std::vector<std::string> rows{"星级·单选·圆点", "标题栏·视图工厂", "网页视图", "跑马灯", "弹出列表", "弹出选项", "一周天气"};
    void viewDidLoad() override {
        setTitle("晴屿控件");
        auto table = make<UITableView>(view()->bounds(), UITableViewStyleGrouped);
        // Taken here and not in a constructor, since selfRef needs an object that is already
        // owned.
        auto self = selfRef<WidgetsMenu>();
        table->setDataSource(self);
        table->setDelegate(self);
        view()->addSubview(table);
    }
    long tableView_numberOfRowsInSection(UITableView*, long) override { return long(rows.size()); }
    std::string tableView_titleForHeaderInSection(UITableView*, long) override { return "晴屿的控件"; }
    Ref<UITableViewCell> tableView_cellForRowAtIndexPath(UITableView*, const NSIndexPath& p) override {
        auto cell = make<UITableViewCell>(UITableViewCellStyleDefault, "");
        // The index stays in range because the row count given to the table is the size of this
        // same vector.
        cell->textLabel()->setText(rows[size_t(p.row())]);
        cell->setAccessoryType(UITableViewCellAccessoryDisclosureIndicator);
        return cell;
    }
    void tableView_didSelectRowAtIndexPath(UITableView* t, const NSIndexPath& p) override {
        // Clears the selection at once, so the row is not still highlighted when the user comes
        // back.
        t->deselectRowAtIndexPath_animated(p, true);
        Ref<UIViewController> next;
        // Six cases for the first six rows; the seventh, "一周天气", falls to the default. A row added
        // at the end without a case of its own would open the week view as well.
        switch (p.row()) {
        case 0: next = make<StarsScreen>(); break;
        case 1: next = make<TitleFactoryScreen>(); break;
        case 2: next = make<CustomWebScreen>(); break;
        case 3: next = make<MarqueeScreen>(); break;
        case 4: next = make<PopListScreen>(); break;
        case 5: next = make<PopListViewScreen>(); break;
        default: next = make<WeekEntryScreen>(); break;
        }
        // A new screen is made for each tap, so state such as a changed rating is gone when the
        // screen is opened again.
        navigationController()->pushViewController_animated(next, true);
    }
};

} // namespace

// The gallery's web page: a day's weather with a script and links.
const char* const kWeatherPage = R"(<html><head><title>福州天气</title>
<style>
body { margin: 0; font-size: 15px; color: #263238; background: #eef3f8; }
.card { margin: 10px; padding: 10px 12px; background: #ffffff; border: 1px solid #c9d6e3; border-radius: 8px; }
h2 { margin: 0 0 6px 0; font-size: 20px; color: #1565c0; }
.temp { color: #e65100; font-weight: bold; }
#now { padding: 6px 10px; background: #1e88e5; color: #ffffff; border-radius: 4px; }
li { margin: 2px 0; }
</style></head><body>
<div class="card"><h2>今日</h2><p>晴转多云，气温 <span class="temp">18～26&#8451;</span>，东南风 3 级。空气质量良。</p>
<div id="now">加载中</div></div>
<div class="card"><ul><li>紫外线：强</li><li>穿衣：薄外套</li></ul>
<p>更多内容见 <a href="http://127.0.0.1/forecast.html">一周预报</a> 与 <a href="warnings.html">预警信息</a>。</p></div>
<script>
document.getElementById('now').innerHTML = '脚本写入：' + ['周一', '周二', '周三'].join('、') + ' 晴';
document.title = document.title + '（脚本）';
</script>
</body></html>)";

// Fills in the client's texts for the samples that the general gallery shows, so that the gallery
// itself needs no wording of the client's.
GallerySamples clientGallerySamples() {
    GallerySamples s;
    s.heading = "晴屿天气 Qingyu Weather";
    s.alertTitle = "晴屿";
    s.alertMessage = "今天有雷阵雨，出门记得带伞。";
    s.smsBody = "【晴屿】福州 今天 晴转多云 18～26℃，东南风 3 级。";
    s.skyLine = "福州  晴 26°";
    s.secondPageLine = "第二页：明天多云转小雨";
    s.multilineText = "多行文字：今天白天晴，夜间多云，\n东南风 3 级。";
    s.typedText = "福州 晴 26℃";
    // The page is a constant with static lifetime, so it outlives the returned struct.
    s.webPage = kWeatherPage;
    // Matches the text of the first link in kWeatherPage; if one is reworded, the other has to
    // follow.
    s.webLink = "一周预报";
    s.searchPlaceholder = "请输入城市名或拼音";
    s.currentDetail = "当前城市";
    // Provinces paired with their cities. The picker has its own, different list: three provinces
    // with 3, 2 and 3 cities, against two with 4 and 3 for the table.
    s.tablePlaces = {{"福建", {"福州", "厦门", "泉州", "漳州"}}, {"广东", {"广州", "深圳", "珠海"}}};
    s.pickerPlaces = {{"福建", {"福州", "厦门", "泉州"}}, {"广东", {"广州", "深圳"}}, {"浙江", {"杭州", "宁波", "温州"}}};
    return s;
}

// Installs the sample texts and adds the client's entry to the gallery. The static flag makes
// repeated calls harmless: without it a second call would add the entry again.
void ClientGalleryRegister() {
    static bool done = false;
    if (done) return;
    done = true;
    setGallerySamples(clientGallerySamples());
    // The gallery is given a function and not a finished screen, so the menu is built only when
    // that function is called, and anew each time. The cast gives the lambda the general
    // controller type as its result.
    GalleryAddEntry("晴屿控件", [] { return std::static_pointer_cast<UIViewController>(make<WidgetsMenu>()); });
}
