// What a person sees: screens drawn in-process on the manual clock (640 × 1136, and 640 × 960
// where the screen lays itself out by its height) and compared with reviewed pictures in
// references/ beside this file. A channel may differ by a little (kTolerance); the status
// bar's clock is masked (it follows the loop's clock). Each row of kScreens opens one screen on
// the home stack (the home screen of 福州 over the application background) and names its
// picture; the rows run one after another in a single test.
//
// After a reviewed change of what a screen shows, rewrite the pictures with
//
//     scripts/update-screen-references [build folder] [reference name ...]
//
// (all of them by default, build-dev unless named), look at every rewritten picture by eye and
// commit them. QINGYU_SCREEN_REFERENCES="name ..." compares only the rows named. A failing
// comparison leaves the actual picture and a copy with the differing pixels in red in
// $QINGYU_SHOT_DIR (else the system's temporary folder) and names them.
// Each screen drawn is also audited (ScreenAudit.h): views off the screen, controls a tap at
// their centre does not reach, texts that do not fit their frames and texts that cannot be
// read. What a screen shows so by design is in kAuditExceptions with its reason.
// To add a screen: a row in kScreens with its reference name, the screen height and a
// function that opens it (and clock-driven areas to mask, if any); then run the script for
// that name. A row marked `continues` goes on from the screen the row before it left (one
// session for both: a costly screen such as a map or a loop is opened once for several
// pictures); run alone, it opens the rows before it first.
#include "HomeStackTest.h"
#include "ReferencePictures.h"
#include "ScreenAudit.h"
#include "ScreenAuditExceptions.h"
#include "TestDataDir.h"

#include "CalendarCell.h"
#include "CalendarViewController.h"
#include "ClientGallery.h"
#include "Gallery.h"
#include "HeadlessDriver.h"
#include "ImageLoader.h"
#include "Information.h"
#include "JIXDialog.h"
#include "JXYuntuVC.h"
#include "LeiDaVC.h"
#include "mainVCmainV.h"
#include "MKMapView.h"
#include "MoreInfoViewController.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "SZYBContent2VC.h"
#include "SZYBListVC.h"
#include "ScreenTaps.h"
#include "ServiceHosts.h"
#include "SinaWeibo.h"
#include "TqwxVC.h"
#include "TrendVC.h"
#include "ZtybContent.h"
#include "ZtybVC.h"
#include "YuQingVC.h"
#include "YuntuVC.h"
#include "mapViewVC.h"
#include "oceanWeatherVC.h"
#include "oceanWeatherView.h"
#include "qixiangVC.h"
#include "typhoonVC.h"
#include "warningInfoView.h"
#include "weiboVC.h"
#include "AirIndex.h"
#include "AirRank.h"
#include "CityRecord.h"
#include "FcModel.h"
#include "NSPaths.h"
#include "NSFileManager.h"
#include "NSNotificationCenter.h"
#include "NSUserDefaults.h"
#include "PMViewController.h"
#include "ProgressOverlay.h"
#include "RootScreen.h"
#include "SettingViewController.h"
#include "RootViewController.h"
#include "SimScreen.h"
#include "TreeNode.h"
#include "UIAlertView.h"
#include "UILabel.h"
#include "UIResponder.h"
#include "XMLParser.h"
#include "aWeekWeather.h"
#include "ToolViewContoller.h"
#include "TravelViewController.h"
#include "TrendVC.h"
#include "aboutFUV.h"
#include "citylistVC.h"
#include "datePickView.h"
#include "huangliViewController.h"
#include "areaRainCountVC.h"
#include "collectTravelController.h"
#include "cityMgrViewController.h"
#include "tfDetailView.h"
#include "tf_detailViewController.h"
#include "typhoonYearModel.h"
#include "timingSpeak.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>

namespace {

using namespace ReferencePictures;

// Largest channel difference that still counts as the same pixel.
constexpr int kTolerance = 24;
// The references keep every channel to a multiple of this (at most 8 off, within the
// tolerance), which makes them a fraction of their size.
constexpr int kStoredStep = 16;

std::string referenceDir() {
    std::string data = QINGYU_TEST_DATA;
    return std::filesystem::path(data).parent_path().string() + "/references";
}
bool updating() {
    const char* u = std::getenv("QINGYU_UPDATE_SCREEN_REFERENCES");
    return u && *u && std::string(u) != "0";
}

class ReferenceScreensTest;

struct ScreenCase {
    const char* reference; // file name in references/, without ".png"
    int height;            // 568 or 480 points (× 2 pixels)
    std::function<void(ReferenceScreensTest&)> open;
    std::vector<CGRect> masks = {}; // clock-driven areas of this screen, in points
    bool continues = false;         // goes on from the previous row's screen (its height is kept)
};
// The screen is chosen before the fixture makes its window.
struct ScreenOfHeight {
    explicit ScreenOfHeight(int height) { UIScreen::configure(height, 2); }
    ~ScreenOfHeight() { UIScreen::configure(568, 2); }
};

Ref<TreeNode> packagedList(const std::string& name) {
    auto bytes = readFileContents(NSBundleResourcePath(name, "xml"));
    return bytes ? XMLParser::sharedInstance()->parseXMLFromData(*bytes) : nullptr;
}

// One screen's session: a new home, service, clock and window stack for each row, all in the
// one test program run (a process per row would cost more than the drawing).
class ReferenceScreensTest : public ScreenOfHeight, public HomeStackTest {
public:
    // The rows of the table open their screens through these.
    using HomeStackTest::clock;
    using HomeStackTest::mainVC;
    using HomeStackTest::nav;
    using HomeStackTest::presenter;
    using HomeStackTest::push;
    using HomeStackTest::waitFor;
    explicit ReferenceScreensTest(int height) : ScreenOfHeight(height) {
        // What the start screen gives the others: the icon tables and the place lists.
        presenter->loadIcons();
        static Ref<TreeNode> provinces = packagedList("provinceList");
        static Ref<TreeNode> cities = packagedList("cityList");
        static Ref<TreeNode> spots = packagedList("landscapeList");
        gProvinceListTree = provinces;
        gCityListTree = cities;
        gLandscapeListTree = spots;
        // The application background behind the screens, following the home screen's weather.
        const RootScreen::ApplicationLayers layers = RootScreen::layApplicationBackground(nav->view());
        background = layers.background;
        gBackgroundDimView = layers.dim;
        background->showImageNamed("w0.jpg");
        Weak<RootScreen::ApplicationBackground> weak = background;
        NSNotificationCenter::defaultCenter()->addObserver(observer, "setBgImage", [weak](const NSNotification& n) {
            if (auto bg = weak.lock()) bg->showImageNamed(jsonString(n.userInfo, "imageName"));
        });
        // The home screen of 福州 (without a current city it had opened the city manager).
        setCity("福州");
        nav->popToRootViewControllerAnimated(false);
        mainVC = make<MainViewController>();
        nav->pushViewController_animated(mainVC, false);
        quiet();
    }
    ~ReferenceScreensTest() override {
        // The keyboard is shared: the next screen starts without it.
        if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
        // Dialogs left open go with their shared window, which would take the next screen's
        // taps; a date chooser lets go of its dialog only once it has closed.
        if (auto mask = JIXDialog::maskWindow()) {
            for (auto& v : std::vector<Ref<UIView>>(mask->subviews()))
                if (auto dialog = std::dynamic_pointer_cast<JIXDialog>(v)) {
                    if (auto picker = std::dynamic_pointer_cast<datePickView>(dialog->dialogView())) picker->closeDatePickDlg();
                    else dialog->close();
                }
            clock.advance(1);
            RunLoop::main().runUntilIdle();
        }
        NSNotificationCenter::defaultCenter()->removeObserver(observer);
        UIAlertView::resetForTests();
        if (presenter && presenter->presentedViewController())
            presenter->dismissViewControllerAnimated_completion(false, nullptr);
        gBackgroundDimView.reset();
        gProvinceListTree.reset();
        gCityListTree.reset();
        gLandscapeListTree.reset();
        presenter->unloadIcons();
    }

    static void setCity(const std::string& name) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord(name, "福建", name), "crtCity");
    }
    // Lets replies arrive (real loopback) and then the clock run a fixed 2 s, so that
    // clock-driven texts do not depend on how fast the machine is.
    void quiet() {
        auto helper = ZYNetworkHelper::shareZYNetworkHelper();
        for (int i = 0; i < 4; ++i) {
            waitFor([&] { return helper->queuedCount() == 0; }, 10);
            clock.advance(0.5);
            RunLoop::main().runUntilIdle();
        }
    }
    void open(const Ref<UIViewController>& screen) {
        push(screen);
        quiet();
    }

    // The whole screen at 640 pixels wide, or `view` alone when one is set.
    Pixels picture() {
        RunLoop::main().runUntilIdle();
        if (view) return fromImage(*SimScreen::captureView(view.get(), 2));
        return fromImage(*SimScreen::render(2));
    }

    void TestBody() override {}

    Ref<UIView> view;  // a single view to picture instead of the screen
    Ref<UIView> popup; // a popup a row opened, for the rows that go on from it
    Ref<RootScreen::ApplicationBackground> background;
    Ref<NSObject> observer = make<NSObject>();
};

std::vector<Ref<FcModel>> sampleDays() {
    const char* weekdays[] = {"周三", "周四", "周五", "周六", "周日", "周一"};
    std::vector<Ref<FcModel>> days;
    for (int i = 0; i < 6; ++i) {
        auto d = make<FcModel>();
        d->setGdt("7月" + std::to_string(15 + i) + "日");
        d->setWeek(weekdays[i]);
        d->setHigt(std::to_string(33 - i));
        d->setLowt(i == 2 ? "" : std::to_string(25 - i));
        d->setWd_daytime(i % 2 ? "多云" : "晴");
        d->setWd_daytime_ico(i % 2 ? "01" : "00");
        d->setWd_night(i % 2 ? "阵雨" : "晴");
        d->setWd_night_ico(i % 2 ? "03" : "00");
        days.push_back(d);
    }
    return days;
}

void homePage(ReferenceScreensTest& t, long page) {
    t.mainVC->jixScrollView()->setCurrentPage(page);
    t.quiet();
}

// Taps a tab of the bottom menu, as a person does: the tab shows selected.
void tapTab(ReferenceScreensTest& t, int index) {
    auto button = MenuViewController::sharedMenuVC()->toolBar()->viewWithTag(100 + index);
    ASSERT_TRUE(button);
    tapViewCentre(button);
    t.quiet();
}

Ref<cityMgrViewController> cityGrid(ReferenceScreensTest& t) {
    Json list = Json::array();
    for (const char* c : {"福州", "厦门", "泉州"}) list.push_back(makeCityRecord(c, "福建", c));
    NSUserDefaults::standardUserDefaults()->setObject_forKey(list, "cityManger");
    t.mainVC->cityManageClick();
    t.quiet();
    return std::dynamic_pointer_cast<cityMgrViewController>(t.nav->topViewController());
}

Ref<timingSpeak> broadcast(ReferenceScreensTest& t, bool withPicker) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json::array({"1", "07:45", "21:30", "关闭"}), "timingSpeak");
    auto screen = make<timingSpeak>();
    t.presenter->presentViewController_animated_completion(screen, false, nullptr);
    t.quiet();
    if (withPicker) {
        screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
        t.quiet();
    }
    return screen;
}

Ref<ToolViewContoller> tools(ReferenceScreensTest& t) {
    tapTab(t, 2);
    return std::dynamic_pointer_cast<ToolViewContoller>(t.nav->topViewController());
}

Ref<collectTravelController> travelFavourites(ReferenceScreensTest& t) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json::array({"鼓浪屿", "武夷山", "太姥山"}), "travelCity");
    auto page = tools(t);
    if (!page) return nullptr;
    page->travelClick();
    t.quiet();
    auto travel = std::dynamic_pointer_cast<TravelViewController>(t.nav->topViewController());
    if (!travel) return nullptr;
    travel->rightBtn();
    t.quiet();
    return std::dynamic_pointer_cast<collectTravelController>(t.nav->topViewController());
}

// ---- the products tab's screens

// The products tab, then the plug-in of this id opened as its icon opens it.
template <class T>
Ref<T> product(ReferenceScreensTest& t, void (PluginViewController::*action)(const Ref<PluginModel>&), const char* id) {
    tapTab(t, 1);
    auto menu = std::dynamic_pointer_cast<qixiangVC>(t.nav->topViewController());
    if (!menu) return nullptr;
    auto entry = make<PluginModel>();
    entry->setPluginID(id);
    ((*menu->pluginVC()).*action)(entry);
    t.quiet();
    return std::dynamic_pointer_cast<T>(t.nav->topViewController());
}

using Frames = std::function<const std::vector<Ref<YuntuModel>>&()>;
// Waits until the loop shows its newest frame and nothing is on its way.
bool newestShown(ReferenceScreensTest& t, const Ref<ImageLoopVC>& loop, const Frames& frames) {
    const bool shown = t.waitFor([&] {
        const auto& f = frames();
        return !f.empty() && f.back()->imageData() && loop->queue()->runningCount() == 0 &&
               ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0;
    });
    RunLoop::main().runUntilIdle();
    return shown;
}
// Unfolds (or folds) a loop's drop-down list.
void dropDown(ReferenceScreensTest& t, const Ref<ChooserLoopVC>& loop) {
    loop->dropList()->dropdown();
    t.clock.advance(0.5);
    RunLoop::main().runUntilIdle();
}
// Plays the loop: once all its frames are in, the clock runs `seconds` (the bar hides after
// (count + 1) × 1.2 s).
void playFor(ReferenceScreensTest& t, const Ref<ImageLoopVC>& loop, const Frames& frames, double seconds) {
    loop->playAction();
    ASSERT_TRUE(t.waitFor([&] {
        for (const auto& f : frames())
            if (!f->imageData()) return false;
        return loop->queue()->runningCount() == 0 && loop->playerBar()->isTimerRunning();
    }));
    t.clock.advance(seconds);
    RunLoop::main().runUntilIdle();
}
// The screen on top of the stack, when it is a T.
template <class T> Ref<T> topAs(ReferenceScreensTest& t) { return std::dynamic_pointer_cast<T>(t.nav->topViewController()); }

void statisticsTab(ReferenceScreensTest& t, int tab) {
    auto stats = topAs<YuQingVC>(t);
    ASSERT_TRUE(stats);
    stats->toolBar()->buttons().at(size_t(tab))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    t.quiet();
}

// ---- the home screen's popups and sharing

Ref<dwsModel> sampleWarning() {
    auto w = make<dwsModel>();
    w->setDesc("福州市气象台发布：暴雨黄色预警（更新）");
    w->setIco("02_Y");
    w->setInf("福州市气象台2026年07月15日08时发布暴雨黄色预警：预计未来6小时内福州市区将出现50毫米以上降水，请注意防范。");
    w->setPt("07-15 08:00");
    w->setPutStr("2026年07月15日08时发布");
    return w;
}

Ref<weiboVC> composer(ReferenceScreensTest& t) {
    return std::dynamic_pointer_cast<weiboVC>(t.presenter->presentedViewController());
}

// ---- the widget gallery's pages (the gallery's controls menu, its second section)

// Selects a row of the table screen on top, as a tap on it does.
void selectRow(ReferenceScreensTest& t, long section, long row) {
    auto top = t.nav->topViewController();
    auto table = std::dynamic_pointer_cast<UITableView>(top->view()->subviews().at(0));
    auto delegate = std::dynamic_pointer_cast<UITableViewDelegate>(top);
    ASSERT_TRUE(table && delegate);
    delegate->tableView_didSelectRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow_inSection(row, section));
    t.quiet();
}
// The client's widget pages: the controls menu, its "晴屿控件", then the page of this row.
void galleryPage(ReferenceScreensTest& t, long row) {
    if (!std::dynamic_pointer_cast<UITableViewDelegate>(t.nav->topViewController()) ||
        t.nav->topViewController()->title() != "晴屿控件") {
        ClientGalleryRegister();
        t.mainVC->removeMeneVC();
        t.open(GalleryControlsScreen());
        selectRow(t, 1, 0);
    }
    selectRow(t, 0, row);
}
void galleryBack(ReferenceScreensTest& t) {
    t.nav->popViewControllerAnimated(false);
    t.quiet();
}

const ScreenCase kScreens[] = {
    {"home-weather", 568, [](ReferenceScreensTest& t) { homePage(t, 0); }},
    {"home-weather-480", 480, [](ReferenceScreensTest& t) { homePage(t, 0); }},
    {"home-life", 568, [](ReferenceScreensTest& t) { homePage(t, 1); }},
    {"home-warnings", 568, [](ReferenceScreensTest& t) { homePage(t, 2); }},
    {"week", 568,
     [](ReferenceScreensTest& t) {
         auto week = make<aWeekWeather>();
         week->setData(sampleDays());
         t.open(week);
     }},
    {"week-480", 480,
     [](ReferenceScreensTest& t) {
         auto week = make<aWeekWeather>();
         week->setData(sampleDays());
         t.open(week);
     }},
    {"city-grid", 568, [](ReferenceScreensTest& t) { ASSERT_TRUE(cityGrid(t)); }},
    {"city-picker", 568,
     [](ReferenceScreensTest& t) {
         auto grid = topAs<cityMgrViewController>(t);
         ASSERT_TRUE(grid);
         grid->addCityClick();
         t.quiet();
         ASSERT_TRUE(topAs<addCityController>(t));
     },
     {}, true},
    {"city-grid-delete", 568,
     [](ReferenceScreensTest& t) {
         auto grid = cityGrid(t);
         ASSERT_TRUE(grid);
         grid->editClick();
         t.quiet();
     }},
    {"products-menu", 568,
     [](ReferenceScreensTest& t) {
         tapTab(t, 1);
     }},
    {"travel-favourites-delete", 568,
     [](ReferenceScreensTest& t) {
         auto favourites = travelFavourites(t);
         ASSERT_TRUE(favourites);
         favourites->editClick();
         t.quiet();
     }},
    {"family-cities", 568,
     [](ReferenceScreensTest& t) {
         NSUserDefaults::standardUserDefaults()->setObject_forKey(Json::array({"福州", "厦门"}), "lovelyCity");
         auto page = tools(t);
         ASSERT_TRUE(page);
         page->qinqingCity();
         t.quiet();
     }},
    {"tools", 568, [](ReferenceScreensTest& t) { ASSERT_TRUE(tools(t)); }},
    {"almanac-day", 568,
     [](ReferenceScreensTest& t) {
         auto page = tools(t);
         ASSERT_TRUE(page);
         page->huangliClick();
         t.quiet();
     }},
    {"month-calendar", 568,
     [](ReferenceScreensTest& t) {
         auto page = tools(t);
         ASSERT_TRUE(page);
         page->calendarClick();
         t.quiet();
     }},
    {"month-calendar-dialog", 568,
     [](ReferenceScreensTest& t) {
         // A tapped day opens its almanac dialog.
         auto screen = topAs<CalendarViewController>(t);
         ASSERT_TRUE(screen && screen->m_calendar());
         tapViewCentre(screen->m_calendar()->m_dateArray().at(19));
         t.quiet();
         ASSERT_TRUE(screen->t_dialog());
     },
     {}, true},
    {"about", 568,
     [](ReferenceScreensTest& t) {
         auto about = make<aboutFUV>();
         about->setContent("晴屿为您提供城市天气、生活指数、预警和气象产品。");
         t.open(about);
     }},
    {"settings", 568,
     [](ReferenceScreensTest& t) {
         tapTab(t, 3);
     }},
    {"feedback", 568,
     [](ReferenceScreensTest& t) {
         tapTab(t, 3);
         auto settings = std::dynamic_pointer_cast<SettingViewController>(t.nav->topViewController());
         ASSERT_TRUE(settings);
         settings->tableView_didSelectRowAtIndexPath(settings->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 3));
         t.quiet();
         ASSERT_TRUE(t.presenter->presentedViewController());
     },
     {CGRectMake(10, 90, 14, 34)}}, // the text view's blinking caret
    {"broadcast", 568, [](ReferenceScreensTest& t) { broadcast(t, false); }},
    {"broadcast-picker", 568, [](ReferenceScreensTest& t) { broadcast(t, true); }},
    {"broadcast-480", 480, [](ReferenceScreensTest& t) { broadcast(t, false); }},
    {"air-index", 568, [](ReferenceScreensTest& t) { t.open(make<AirIndex>()); }},
    {"air-rank", 568,
     [](ReferenceScreensTest& t) {
         auto screen = make<AirRank>();
         t.push(screen);
         screen->setmenuflag(1);
         t.quiet();
     }},
    {"air-detail", 568,
     [](ReferenceScreensTest& t) {
         // Opened from the city's air index, which has put the bottom menu away.
         t.mainVC->removeMeneVC();
         auto screen = make<PMViewController>();
         t.push(screen);
         screen->getDataWithcity_type("福州", "1");
         screen->setTitle("空气质量-福州");
         t.quiet();
     }},
    {"county-rain", 568,
     [](ReferenceScreensTest& t) {
         // Opened from the statistics screen, which has put the bottom menu away.
         t.mainVC->removeMeneVC();
         auto county = make<areaRainCountVC>();
         county->setCrtCity("闽侯");
         t.push(county);
         t.waitFor([&] {
             t.clock.advance(0.5);
             return county->imageView() && county->imageView()->image() && !ProgressOverlay::HUDForView(county->view());
         });
         t.quiet();
     }},
    {"typhoon-panel", 568,
     [](ReferenceScreensTest& t) {
         auto panel = tfDetailView::shareTfDetailView();
         auto typhoon = typhoonYearModel::typhoonFromPayload(Json::parse(
             R"({"typhoon": {"ful_points": [{"time": "091514", "jd": "120.1", "wd": "23.5", "fs_max": "33", "fl": "12",
                 "qy": "965", "fl_7": "300", "fl_10": "120"}]}})"));
         panel->showData_withNum(typhoon, 0);
         panel->setIfHidden(false);
         t.view = panel;
     }},
    {"typhoon-point-details", 568,
     [](ReferenceScreensTest& t) {
         // As a marker's callout opens them, from the typhoon screen that has put the menu away.
         t.mainVC->removeMeneVC();
         auto typhoon = typhoonYearModel::typhoonFromPayload(Json::parse(
             R"({"typhoon": {"name": "圆规", "ful_points": [{"time": "091514", "jd": "120.1", "wd": "23.5", "fs_max": "33",
                 "fl": "12", "qy": "965", "fl_7": "300", "fl_10": "120"}]}})"));
         auto details = make<tf_detailViewController>();
         details->setMapData_withNum_withType(typhoon, 0, 4);
         t.open(details);
     }},
    {"warning-popup", 568,
     [](ReferenceScreensTest& t) {
         // As the home screen's warning strip opens it.
         auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
         popup->setInfo(sampleWarning());
         popup->show(true);
         t.popup = popup;
         t.quiet();
     }},
    {"warning-guide", 568,
     [](ReferenceScreensTest& t) {
         auto popup = std::dynamic_pointer_cast<warningInfoView>(t.popup);
         ASSERT_TRUE(popup);
         popup->fyznClick();
         t.quiet();
     },
     {}, true},
    {"radar-stations", 568,
     [](ReferenceScreensTest& t) {
         auto loop = product<LeiDaVC>(t, &PluginViewController::qxldAction, "5000");
         ASSERT_TRUE(loop);
         ASSERT_TRUE(newestShown(t, loop, [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->frames(); }));
         dropDown(t, loop);
     }},
    {"radar-playing", 568,
     [](ReferenceScreensTest& t) {
         auto loop = topAs<LeiDaVC>(t);
         ASSERT_TRUE(loop);
         dropDown(t, loop);
         playFor(t, loop, [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->frames(); }, 2.5);
     },
     {}, true},
    {"cloud-playing", 568,
     [](ReferenceScreensTest& t) {
         auto loop = product<YuntuVC>(t, &PluginViewController::wxytAction, "5001");
         ASSERT_TRUE(loop);
         const Frames frames = [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->colourFrames(); };
         ASSERT_TRUE(newestShown(t, loop, frames));
         playFor(t, loop, frames, 5);
     }},
    {"cloud-types", 568,
     [](ReferenceScreensTest& t) {
         auto loop = product<JXYuntuVC>(t, &PluginViewController::wxytAction, "4002");
         ASSERT_TRUE(loop);
         ASSERT_TRUE(newestShown(t, loop, [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->frames(); }));
         dropDown(t, loop);
     }},
    {"cloud-types-playing", 568,
     [](ReferenceScreensTest& t) {
         auto loop = topAs<JXYuntuVC>(t);
         ASSERT_TRUE(loop);
         dropDown(t, loop);
         playFor(t, loop, [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->frames(); }, 2.5);
     },
     {}, true},
    {"typhoon", 568,
     [](ReferenceScreensTest& t) {
         auto screen = product<typhoonVC>(t, &PluginViewController::tfljAction, "5004");
         ASSERT_TRUE(screen);
         ASSERT_TRUE(t.waitFor([&] { return screen->mapView() && ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }));
         t.quiet();
     },
     // The typhoon's icon turns a quarter each second of the clock, which the waits for the
     // map's replies move on by an amount that depends on how fast they come.
     {CGRectMake(136, 292, 48, 48)}},
    {"ocean", 568,
     [](ReferenceScreensTest& t) {
         ASSERT_TRUE(product<oceanWeatherVC>(t, &PluginViewController::hytqAction, "5002"));
         t.quiet();
     }},
    {"ocean-details", 568,
     [](ReferenceScreensTest& t) {
         // A tap on the pins' last (the map's centre) opens its details.
         auto screen = topAs<oceanWeatherVC>(t);
         ASSERT_TRUE(screen);
         auto& map = *screen->mapView()->mapView;
         Ref<UIView> pin;
         for (auto& a : map.annotations())
             if (std::dynamic_pointer_cast<PlaceMark>(a)) pin = map.viewForAnnotation(a);
         ASSERT_TRUE(pin);
         tapViewCentre(pin);
         t.quiet();
     },
     {}, true},
    {"wind-stations", 568,
     [](ReferenceScreensTest& t) {
         // Opened from the statistics screen, which has put the bottom menu away.
         t.mainVC->removeMeneVC();
         t.open(make<mapViewVC>());
     }},
    {"wind-stations-callout", 568,
     [](ReferenceScreensTest& t) {
         // A tapped station shows its callout with the detail button.
         auto screen = topAs<mapViewVC>(t);
         ASSERT_TRUE(screen);
         auto& map = *screen->mapView();
         Ref<MKAnnotation> station;
         for (auto& a : map.annotations())
             if (std::dynamic_pointer_cast<PlaceMark>(a) && !station) station = a;
         ASSERT_TRUE(station);
         tapViewCentre(map.viewForAnnotation(station));
         t.quiet();
         ASSERT_TRUE(map.calloutView());
     },
     {}, true},
    {"numerical-product", 568,
     [](ReferenceScreensTest& t) {
         auto list = product<SZYBListVC>(t, &PluginViewController::szybAction, "5007");
         ASSERT_TRUE(list);
         for (long row : {0L, 1L}) // T639, then its 高度
             list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, 3));
         t.quiet();
         auto page = topAs<SZYBContent2VC>(t);
         ASSERT_TRUE(page);
         ASSERT_TRUE(t.waitFor([&] { return page->imageView()->image() != nullptr; }));
         t.quiet();
     }},
    {"statistics-rain", 568,
     [](ReferenceScreensTest& t) { ASSERT_TRUE(product<YuQingVC>(t, &PluginViewController::yqwdAction, "5006")); }},
    {"statistics-wind", 568, [](ReferenceScreensTest& t) { statisticsTab(t, 1); }, {}, true},
    {"statistics-high", 568, [](ReferenceScreensTest& t) { statisticsTab(t, 2); }, {}, true},
    {"statistics-low", 568, [](ReferenceScreensTest& t) { statisticsTab(t, 3); }, {}, true},
    {"article", 568,
     [](ReferenceScreensTest& t) {
         auto channel = make<TqwxVC>();
         t.push(channel);
         channel->setTitle("天气资讯");
         channel->getInfoWithChannel_andID("天气资讯", "1");
         t.quiet();
         auto info = channel->information();
         ASSERT_TRUE(info);
         auto table = info->m_tableView();
         info->tableView_didSelectRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow_inSection(0, 0));
         t.quiet();
         auto page = topAs<MoreInfoViewController>(t);
         ASSERT_TRUE(page);
         // The page, then its pictures.
         ASSERT_TRUE(t.waitFor([&] { return page->mConentWebView() && !page->mConentWebView()->isLoading(); }));
         ASSERT_TRUE(t.waitFor([&] {
             for (const std::string& src : page->mConentWebView()->pageImages())
                 if (!ImageLoader::shared()->cachedImageForURL(src)) return false;
             return true;
         }));
         t.quiet();
     }},
    {"share-composer", 568,
     [](ReferenceScreensTest& t) {
         // The home screen's share button keeps the screenshot and the text; the sheet's
         // "新浪微博" opens the composer.
         ServiceHosts::setServiceUrlOverride(gServiceUrl);
         tapScreenAt(CGPointMake(295, 82));
         t.mainVC->actionSheet_clickedButtonAtIndex(nullptr, 0);
         t.quiet();
         ASSERT_TRUE(composer(t));
     }},
    {"login-popup", 568,
     [](ReferenceScreensTest& t) {
         // Sharing without a bound account opens the login page of the stand-in.
         auto screen = composer(t);
         ASSERT_TRUE(screen);
         screen->shareBtnClicked();
         t.quiet();
         auto popup = screen->sinaweibo()->authorizeView();
         ASSERT_TRUE(popup);
         t.waitFor([&] { return !popup->webView()->isLoading(); });
         t.quiet();
     },
     {}, true},
    // Screens the client's tour reaches beyond the rows above.
    {"trends-city-picker", 568,
     [](ReferenceScreensTest& t) {
         // 整点实况's search button lists 福建's cities.
         auto trends = product<TrendVC>(t, &PluginViewController::zdskAction, "5003");
         ASSERT_TRUE(trends);
         trends->searchAction();
         t.quiet();
         ASSERT_TRUE(topAs<citylistVC>(t));
     }},
    {"six-hour", 568,
     [](ReferenceScreensTest& t) {
         // The page's six-hour button opens the panel with the forecast's four rows.
         t.mainVC->mainView()->sixhyb(nullptr);
         t.quiet();
     }},
    {"tools-480", 480,
     [](ReferenceScreensTest& t) {
         // On 3.5 inches the app centre's entries do not all fit above the bottom menu: the
         // table ends at the menu and scrolls; at its end the last row's titles show whole.
         auto page = tools(t);
         ASSERT_TRUE(page);
         auto table = page->m_tableView();
         const CGFloat end = table->contentSize().height - table->bounds().size.height;
         ASSERT_GT(end, 0);
         table->setContentOffset(CGPointMake(0, end));
         t.quiet();
         const CGFloat menuTop = UIScreen::mainScreen()->bounds().size.height - 50;
         EXPECT_LE(table->convertPointToScreen(CGPointMake(0, table->contentOffset().y + table->bounds().size.height)).y, menuTop);
         auto cell = table->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 1));
         ASSERT_TRUE(cell);
         for (const auto& v : cell->contentView()->subviews())
             if (auto label = std::dynamic_pointer_cast<UILabel>(v)) {
                 const CGPoint bottom = label->convertPointToScreen(CGPointMake(0, label->bounds().size.height));
                 EXPECT_LE(bottom.y, menuTop) << label->text() << " reaches under the bottom menu";
             }
     }},
    {"almanac-picker-480", 480,
     [](ReferenceScreensTest& t) {
         // The date block of the almanac day page opens the date chooser.
         auto page = tools(t);
         ASSERT_TRUE(page);
         page->huangliClick();
         t.quiet();
         auto almanac = topAs<huangliViewController>(t);
         ASSERT_TRUE(almanac);
         tapScreenAt(almanac->view()->convertPointToScreen(CGPointMake(45, 25)));
         t.quiet();
         ASSERT_TRUE(JIXDialog::maskWindow());
     }},
    {"about-sheet", 568,
     [](ReferenceScreensTest& t) {
         // Five taps on the about page open the sheet of service addresses.
         auto about = make<aboutFUV>();
         about->setContent("晴屿为您提供城市天气、生活指数、预警和气象产品。");
         t.open(about);
         // The sheet's title names the current address: the packaged one, not the test's port.
         gServiceUrl = "http://127.0.0.1:8099/fuv_dz_client/service";
         about->addView();
         t.quiet();
         ASSERT_TRUE(about->sheet());
     }},
    {"gallery-stars", 568, [](ReferenceScreensTest& t) { galleryPage(t, 0); }},
    {"gallery-title-factory", 568,
     [](ReferenceScreensTest& t) {
         galleryBack(t);
         galleryPage(t, 1);
     },
     {}, true},
    {"gallery-pop-list", 568,
     [](ReferenceScreensTest& t) {
         galleryBack(t);
         galleryPage(t, 4);
         tapScreenAt(t.nav->topViewController()->view()->convertPointToScreen(CGPointMake(160, 30)));
         t.quiet();
     },
     {}, true},

    // ---- screens the tour reaches beyond the rows above, reached as the tour does
    {"cloud-infrared-playing", 568,
     [](ReferenceScreensTest& t) {
         auto loop = product<YuntuVC>(t, &PluginViewController::wxytAction, "5001");
         ASSERT_TRUE(loop);
         const Frames frames = [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->infraredFrames(); };
         ASSERT_TRUE(newestShown(t, loop, [&]() -> const std::vector<Ref<YuntuModel>>& { return loop->colourFrames(); }));
         tapScreenAt(CGPointMake(240, 89)); // the infrared tab
         ASSERT_TRUE(newestShown(t, loop, frames));
         playFor(t, loop, frames, 5);
     }},
    {"numerical-product-tabs", 568,
     [](ReferenceScreensTest& t) {
         // The item-less section opens its page at once; its second tab is picked.
         auto list = product<SZYBListVC>(t, &PluginViewController::szybAction, "5007");
         ASSERT_TRUE(list);
         long section = -1;
         for (std::size_t i = 0; i < list->tableData().size(); ++i)
             if (list->tableData()[i].at(0) == "日本(9210)预报产品") section = long(i);
         ASSERT_GE(section, 0);
         list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, section));
         t.quiet();
         auto page = topAs<SZYBContent2VC>(t);
         ASSERT_TRUE(page && page->toolBar());
         const auto shown = [&] { return page->imageView()->image() != nullptr && !ProgressOverlay::HUDForView(page->view()); };
         ASSERT_TRUE(t.waitFor(shown));
         const auto first = page->imageView()->image();
         tapScreenAt(CGPointMake(160, 84));
         ASSERT_EQ(page->toolBar()->currentIndex(), 1);
         ASSERT_TRUE(t.waitFor([&] { return shown() && page->imageView()->image() != first; }));
         t.quiet();
     }},
    {"trends-open", 568,
     [](ReferenceScreensTest& t) {
         // 整点实况: the temperature row opens and its line grows to its end.
         auto trends = product<TrendVC>(t, &PluginViewController::zdskAction, "5003");
         ASSERT_TRUE(trends);
         ASSERT_TRUE(t.waitFor([&] { return !ProgressOverlay::HUDForView(trends->view()); }));
         trends->tableView_didSelectRowAtIndexPath(trends->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
         HeadlessDriver(true).wait(3);
         t.quiet();
     }},
    {"special-forecast-article", 568,
     [](ReferenceScreensTest& t) {
         // 专题预报's first article opens with its picture.
         auto list = product<ZtybVC>(t, &PluginViewController::ztybAction, "6008");
         ASSERT_TRUE(list);
         ASSERT_GT(list->tableView()->numberOfRowsInSection(0), 0);
         list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 0));
         t.quiet();
         auto page = topAs<ZtybContent>(t);
         ASSERT_TRUE(page && page->mConentWebView());
         ASSERT_TRUE(t.waitFor([&] { return !page->mConentWebView()->isLoading(); }));
         ASSERT_TRUE(t.waitFor([&] {
             const auto images = page->mConentWebView()->pageImages();
             for (const std::string& src : images)
                 if (!ImageLoader::shared()->cachedImageForURL(src)) return false;
             return !images.empty();
         }));
         t.quiet();
     }},

};

// The rows named in $QINGYU_SCREEN_REFERENCES (blank- or comma-separated), all when unset.
bool selected(const ScreenCase& c) {
    const char* names = std::getenv("QINGYU_SCREEN_REFERENCES");
    if (!names || !*names) return true;
    std::string list = std::string(" ") + names + " ";
    for (char& ch : list)
        if (ch == ',') ch = ' ';
    return list.find(std::string(" ") + c.reference + " ") != std::string::npos;
}

// The audit of the screen as drawn (the whole screen, also where the row pictures one view).
void auditScreen(const ScreenCase& c, ReferenceScreensTest& session, const Pixels& drawn) {
    const Pixels whole = session.view ? fromImage(*SimScreen::render(2)) : drawn;
    for (const ScreenAudit::Violation& v : ScreenAudit::audit(whole, 2))
        if (!ScreenAuditExceptions::excepted(c.reference, v)) ADD_FAILURE() << "audit of " << c.reference << ": " << ScreenAudit::describe(v);
}

void check(const ScreenCase& c, ReferenceScreensTest& session) {
    SCOPED_TRACE(c.reference);
    c.open(session);
    const Pixels actual = session.picture();
    ASSERT_GT(actual.width, 0);
    auditScreen(c, session, actual);
    const std::string path = referenceDir() + "/" + c.reference + ".png";
    if (updating()) {
        std::filesystem::create_directories(referenceDir());
        ASSERT_TRUE(writePng(path, coarse(actual, kStoredStep))) << path;
        std::printf("wrote %s\n", path.c_str());
        return;
    }
    const Pixels reference = readPng(path);
    ASSERT_GT(reference.width, 0) << "no reference picture " << path << " (scripts/update-screen-references makes it)";
    // The status bar's clock (and the activity dot beside the carrier) follow the loop's clock.
    std::vector<CGRect> masks;
    if (!session.view) masks = {CGRectMake(100, 0, 120, 20), CGRectMake(72, 2, 16, 16)};
    masks.insert(masks.end(), c.masks.begin(), c.masks.end());
    Pixels diff;
    const Difference d = compare(actual, reference, masks, 2, kTolerance, &diff);
    ASSERT_TRUE(d.sizeMatches) << c.reference << ": " << actual.width << "×" << actual.height << " against "
                               << reference.width << "×" << reference.height;
    if (d.differing == 0) return;
    const char* dir = std::getenv("QINGYU_SHOT_DIR");
    const std::string out = (dir && *dir ? std::string(dir) : std::filesystem::temp_directory_path().string()) + "/" +
                            c.reference;
    writePng(out + "-actual.png", actual);
    writePng(out + "-diff.png", diff);
    ADD_FAILURE() << c.reference << ": " << d.differing << " pixels differ (by up to " << d.largest << ") within x "
                  << d.bounds.origin.x << "–" << d.bounds.origin.x + d.bounds.size.width << ", y " << d.bounds.origin.y
                  << "–" << d.bounds.origin.y + d.bounds.size.height << " (pixels); see " << out << "-actual.png and "
                  << out << "-diff.png";
}

TEST(ReferenceScreens, LookAsReviewedAndPassTheAudit) {
    const std::size_t rows = sizeof kScreens / sizeof kScreens[0];
    std::unique_ptr<ReferenceScreensTest> session;
    std::size_t at = rows; // the row whose screen the session shows
    int checked = 0;
    for (std::size_t i = 0; i < rows; ++i) {
        const ScreenCase& c = kScreens[i];
        if (!selected(c)) continue;
        if (!c.continues || !session || at + 1 != i) {
            // A new session from the first row of this one's run of rows.
            std::size_t first = i;
            while (first > 0 && kScreens[first].continues) --first;
            session.reset();
            session = std::make_unique<ReferenceScreensTest>(kScreens[first].height);
            for (std::size_t j = first; j < i; ++j) {
                SCOPED_TRACE(kScreens[j].reference);
                kScreens[j].open(*session);
            }
        }
        check(c, *session);
        at = i;
        ++checked;
    }
    session.reset();
    const char* names = std::getenv("QINGYU_SCREEN_REFERENCES");
    EXPECT_GT(checked, 0) << "no row of the table is named " << (names ? names : "");
}

// City management and its city picker show the city-management picture (a night sky) behind
// their tiles and list, not black: measured in the grid's empty area and the picker's left
// margin beside its list.
TEST(ReferenceScreens, CityManagementShowsItsPicture) {
    ReferenceScreensTest t(568);
    auto blueOf = [&](CGRect area) {
        const Pixels p = t.picture();
        double sum = 0;
        long n = 0;
        for (int y = int(area.origin.y * 2); y < int((area.origin.y + area.size.height) * 2); ++y)
            for (int x = int(area.origin.x * 2); x < int((area.origin.x + area.size.width) * 2); ++x, ++n)
                sum += double(p.rgb[std::size_t(y) * std::size_t(p.width) + std::size_t(x)] & 0xFF);
        return sum / double(n);
    };
    auto grid = cityGrid(t);
    ASSERT_TRUE(grid);
    EXPECT_GT(blueOf(CGRectMake(160, 300, 150, 150)), 30) << "the grid's empty area is black";
    grid->addCityClick();
    t.quiet();
    ASSERT_TRUE(topAs<addCityController>(t));
    EXPECT_GT(blueOf(CGRectMake(0, 150, 8, 300)), 30) << "the picker's margin is black";
}

// The broadcast screen's grouped sections end at their rounded border: at each outer corner
// of a section, the pixel inside the rows' rectangle but outside the border's arc shows what
// lies beside the table, not the rows' light band.
TEST(ReferenceScreens, GroupedRowsEndAtTheirRoundedBorder) {
    ReferenceScreensTest t(568);
    auto screen = broadcast(t, false);
    ASSERT_TRUE(screen);
    const Pixels p = t.picture();
    auto at = [&](CGPoint point) { return p.rgb[std::size_t(point.y * 2) * std::size_t(p.width) + std::size_t(point.x * 2)]; };
    auto table = screen->tableView();
    for (long s = 0; s < 2; ++s) {
        const long rows = table->numberOfRowsInSection(s);
        const CGRect first = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, s));
        const CGRect last = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(rows - 1, s));
        const CGFloat left = first.origin.x + 0.5, right = first.origin.x + first.size.width - 1;
        for (CGFloat y : {first.origin.y + 0.5, last.origin.y + last.size.height - 1}) {
            for (CGFloat x : {left, right}) {
                const CGPoint corner = table->convertPointToScreen(CGPointMake(x, y));
                const CGPoint beside = table->convertPointToScreen(CGPointMake(x < 100 ? 2 : 318, y));
                const std::uint32_t c = at(corner), b = at(beside);
                int largest = 0;
                for (int shift : {0, 8, 16}) largest = std::max(largest, std::abs(int((c >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
                EXPECT_LT(largest, 40) << "section " << s << ": the corner at (" << corner.x << ", " << corner.y << ") is "
                                       << std::hex << c << ", beside the table " << b;
            }
        }
    }
}

// Frames drawn from their damage look as the whole frame would: with the damage check on,
// every frame drawn from its damage is drawn whole as well and compared. Through the home
// screen with its pages scrolled, the settings table scrolled, an alert shown and dismissed,
// and a label changing; the steps also draw frames from damage alone (not all whole).
TEST(DamageDrawing, FramesDrawnFromTheirDamageLookAsWholeFrames) {
    struct Checking {
        Checking() { SimScreen::setDamageChecking(true); }
        ~Checking() { SimScreen::setDamageChecking(false); }
    } checking;
    const int failures = SimScreen::damageCheckFailures();
    int partial = 0;
    ReferenceScreensTest t(568);
    auto frames = [&](int n, double step = 0.05) {
        const long whole = 640L * 1136L;
        for (int i = 0; i < n; ++i) {
            t.clock.advance(step);
            RunLoop::main().runUntilIdle();
            SimScreen::render(2);
            partial += SimScreen::lastFramePixelsDrawn() < whole;
        }
    };
    frames(3);
    // The home screen's pages, scrolled by animation and set at once.
    auto pages = t.mainVC->jixScrollView();
    ASSERT_TRUE(pages);
    pages->setCurrentPage(1);
    frames(12);
    pages->scrollView()->setContentOffset_animated(CGPointMake(0, 0), true);
    frames(12);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << "home pages";
    // A label changing on the home screen.
    std::function<Ref<UILabel>(const Ref<UIView>&)> firstLabel = [&](const Ref<UIView>& v) -> Ref<UILabel> {
        if (auto l = std::dynamic_pointer_cast<UILabel>(v); l && !l->text().empty() && v->isVisibleOnScreen()) return l;
        for (auto& s : v->subviews())
            if (auto l = firstLabel(s)) return l;
        return nullptr;
    };
    auto label = firstLabel(t.nav->view());
    ASSERT_TRUE(label);
    for (const char* text : {"福州 晴转多云", "厦门 小雨 24°/19°", "福州"}) {
        label->setText(text);
        frames(2);
    }
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << "a label changing";
    // An alert shown and dismissed.
    auto alert = make<UIAlertView>("提示", "网络连接失败，请稍后再试", nullptr, "确定", std::vector<std::string>{});
    alert->show();
    frames(6);
    alert->dismissWithClickedButtonIndex_animated(0, true);
    frames(6);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << "an alert";
    // The settings table, scrolled by animation, by steps and back.
    tapTab(t, 3);
    auto settings = std::dynamic_pointer_cast<SettingViewController>(t.nav->topViewController());
    ASSERT_TRUE(settings);
    frames(2);
    auto table = settings->tableView();
    table->setContentOffset_animated(CGPointMake(0, 120), true);
    frames(10);
    for (int y = 110; y >= 0; y -= 22) {
        table->setContentOffset(CGPointMake(0, y));
        frames(1);
    }
    frames(4, 0.5);
    EXPECT_EQ(SimScreen::damageCheckFailures(), failures) << "a table scrolled";
    EXPECT_GT(partial, 10) << "frames drawn from their damage alone";
}

} // namespace
