/*
 * Tests the city picker opened over city management: searching, opening provinces, locating the
 * device, and the alerts and keyboard around them. The picker shows either province sections, of
 * which one may be open, or a single section of search results, and both fill the same city data.
 * Device position, failures and permission are set through static calls before the picker opens,
 * because its automatic attempt starts with the screen. A chosen city closes the picker and ends
 * up in the manager's stored list.
 */
#include "PlacesFixture.h"

#include "CLLocation.h"
#include "NSNotificationCenter.h"
#include "ProgressOverlay.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "UITextField.h"

#include <algorithm>

namespace {
// Appended to the name of the located city in the first section's title, giving "厦门 (当前定位城市)"; the
// leading space belongs to it.
const char* const kLocatedTitle = " (当前定位城市)";
// The two refusals differ only in the way through the settings, where the second adds the step 隐私.
// Which one is shown goes with the screen set up in the test, 480 or 568 points high.
const char* const kRefusal480 = "您的定位服务未启用，如需开启，请设置手机中“设置->定位服务”";
const char* const kRefusal568 = "您的定位服务未启用，如需开启，请设置手机中“设置->隐私->定位服务”";

std::vector<std::string> namesOf(const std::vector<CityRecord>& rows) {
    std::vector<std::string> out;
    for (auto& r : rows) out.push_back(cityRecordText(r, "city"));
    return out;
}
bool contains(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
} // namespace

class CityPickerTest : public PlacesTest {
protected:
    // City management with one saved city, then the picker over it.
    void openPicker(bool autoLocate = false) {
        // With "1" stored the picker does not try to locate by itself. When the attempt is wanted
        // the key is left as it is, so a test that has already caused a "1" must remove it first.
        if (!autoLocate) NSUserDefaults::standardUserDefaults()->setObject_forKey("1", "localcity");
        storeCities({"福州"});
        openCityManager();
        settle();
        manager()->addCityClick();
        clock.advance(0.5);
        ASSERT_TRUE(picker());
    }
    // Adds to what the field already holds, so a fresh search needs clearSearch first. The short
    // wait lets the picker take in the change.
    void type(const std::string& text) {
        auto field = picker()->searchBar()->searchField();
        field->becomeFirstResponder();
        field->insertText(text);
        clock.advance(0.1);
    }
    // Empties the field one character at a time through its editing calls, as a user at the
    // keyboard would.
    void clearSearch() {
        auto field = picker()->searchBar()->searchField();
        while (!field->text().empty()) field->deleteBackward();
        clock.advance(0.1);
    }
    std::string cellText(long row) {
        auto p = picker();
        // Search results always sit in section 0, while browsing has its rows under whichever
        // province is open.
        long section = p->isSearching() ? 0 : p->openSection();
        // Asks the data source for the cell directly, so the row needn't be scrolled into view.
        auto cell = p->tableView_cellForRowAtIndexPath(p->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, section));
        for (auto& v : cell->contentView()->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) return l->text();
        return "";
    }
};

TEST_F(CityPickerTest, SearchFindsByNameFullPinyinAndInitialsInAnyCase) {
    openPicker();
    // Initials, full pinyin and the Chinese name must all lead to the same record, with case
    // ignored. The city is looked up among the rows because a short text such as "fz" may match
    // others too.
    for (const char* text : {"fz", "FZ", "fuzhou", "FuZhou", "福州"}) {
        type(text);
        EXPECT_TRUE(picker()->isSearching()) << text;
        EXPECT_EQ(picker()->tableView()->numberOfSections(), 1) << text;
        auto& rows = picker()->cityData();
        auto names = namesOf(rows);
        auto it = std::find(names.begin(), names.end(), "福州");
        ASSERT_NE(it, names.end()) << text;
        EXPECT_EQ(rows[std::size_t(it - names.begin())], makeCityRecord("福州", "福建", "福州")) << text;
        clearSearch();
    }
    type("福州");
    // The Chinese name is specific enough to leave exactly one row.
    EXPECT_EQ(namesOf(picker()->cityData()), std::vector<std::string>{"福州"});
    writeShot("city-picker-search.png");
    // Typed behind the 福州 still in the field, so the text searched for is "福州zzzzqq". Nothing
    // matches, but the single result section stays, just without rows.
    type("zzzzqq");
    EXPECT_EQ(picker()->tableView()->numberOfSections(), 1);
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(0), 0);
}

TEST_F(CityPickerTest, ClearingTheSearchBringsBackTheOpenProvince) {
    openPicker();
    long fujian = sectionOf("福建");
    tapSection(fujian);
    // A copy of the names, because the search below replaces the picker's city data and the old
    // list is needed for the comparison afterwards.
    auto open = namesOf(picker()->cityData());
    ASSERT_TRUE(contains(open, "厦门"));
    // Rows name the city they pick (counties are not shown under their prefecture's name).
    auto idx = std::find(open.begin(), open.end(), "长乐") - open.begin();
    // When the name is missing, the index equals the size, so this stops the test before a row
    // that does not exist is asked for.
    ASSERT_LT(std::size_t(idx), open.size());
    // The leading spaces are part of the text and serve as the row's indent.
    EXPECT_EQ(cellText(long(idx)), "       长乐");
    writeShot("city-picker-provinces.png");

    type("xm");
    EXPECT_TRUE(contains(namesOf(picker()->cityData()), "厦门"));
    // The provinces are emptied while searching and have to be filled again afterwards, starting
    // with the location entry checked at the end.
    EXPECT_TRUE(picker()->provinceData().empty());
    clearSearch();
    EXPECT_FALSE(picker()->isSearching());
    EXPECT_EQ(namesOf(picker()->cityData()), open);
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(fujian), long(open.size()));
    EXPECT_EQ(picker()->provinceData()[0], "自动定位");
}

TEST_F(CityPickerTest, HeaderTapsOpenCloseAndScroll) {
    openPicker();
    long fujian = sectionOf("福建"), guangdong = sectionOf("广东");
    tapSection(fujian);
    EXPECT_TRUE(picker()->isShowing());
    // The tapped header is scrolled to the top. With every province above it closed, only headers
    // of 33 points lie before it, so section 10 would give 330.
    EXPECT_DOUBLE_EQ(picker()->tableView()->contentOffset().y, 33.0 * double(fujian));
    tapSection(fujian);
    EXPECT_FALSE(picker()->isShowing());
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(fujian), 0);
    tapSection(guangdong);
    EXPECT_TRUE(picker()->isShowing());
    EXPECT_EQ(picker()->openSection(), guangdong);
    EXPECT_TRUE(contains(namesOf(picker()->cityData()), "广州"));
    EXPECT_EQ(picker()->tableView()->numberOfRowsInSection(fujian), 0);
    // An unknown id gives an empty name, not a failure.
    EXPECT_EQ(picker()->getProvinceWithID("no such id"), "");
}

TEST_F(CityPickerTest, LocatedPositionNamesTheNearestCityWhichATapPicks) {
    CLLocationManager::setDevicePosition(CLLocationCoordinate2DMake(24.4798, 118.0894)); // Xiamen
    openPicker(true);
    EXPECT_TRUE(ProgressOverlay::HUDForView(picker()->view()));
    clock.advance(1.0);
    EXPECT_FALSE(ProgressOverlay::HUDForView(picker()->view()));
    EXPECT_EQ(picker()->provinceData()[0], std::string("厦门") + kLocatedTitle);
    // Once a city is located, a tap on this section picks it. Without one, the same tap starts
    // another attempt, as the failure tests show.
    tapSection(0);
    EXPECT_EQ(nav->topViewController(), manager());
    EXPECT_EQ(storedNames(), (std::vector<std::string>{"福州", "厦门"}));
    Json list = NSUserDefaults::standardUserDefaults()->objectForKey("cityManger");
    EXPECT_EQ(list[1], makeCityRecord("厦门", "福建", "厦门"));
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("myfirst"), "1");
}

TEST_F(CityPickerTest, FixesOlderThanThirtySecondsAreIgnored) {
    struct Case {
        double age;
        bool used;
    } cases[] = {{31, false}, {29, true}, {-31, false}};
    // A positive age stamps the fix in the past and a negative one in the future. At 29 seconds it
    // is used; at 31 it is refused in both directions, so a stamp ahead of the clock doesn't count
    // as fresh.
    for (auto& c : cases) {
        CLLocationManager::setFixDelay(1000); // only the fix handed over below
        openPicker(true);
        auto stamp = NSDate::dateWithTimeIntervalSinceNow(-c.age);
        CLLocationManager::deliverFix(make<CLLocation>(CLLocationCoordinate2DMake(24.4798, 118.0894), 0, 10, -1, stamp));
        clock.advance(1.0);
        EXPECT_EQ(picker()->provinceData()[0] == std::string("厦门") + kLocatedTitle, c.used) << c.age;
        // A fix that is used ends the updates, while an ignored one leaves the location manager
        // waiting for a better one.
        EXPECT_EQ(picker()->locationManager()->isUpdatingLocation(), !c.used) << c.age;
        // Both screens are left so that the next turn opens a new picker with its own attempt.
        picker()->leftBtn();
        clock.advance(0.5);
        manager()->backClick();
        clock.advance(0.5);
    }
}

TEST_F(CityPickerTest, RefusedLocationShowsTheRefusalAlerts) {
    struct Case {
        CGFloat height, scale;
        const char* message;
    } cases[] = {{480, 1, kRefusal480}, {568, 2, kRefusal568}};
    for (auto& c : cases) {
        UIScreen::configure(c.height, c.scale);
        CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
        // The previous turn stored "1" here through the first button, which would keep this turn's
        // picker from trying at all.
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("localcity");
        openPicker(true);
        auto alert = systemAlert();
        ASSERT_TRUE(alert) << c.height;
        EXPECT_EQ(alert->title(), "晴屿");
        EXPECT_EQ(alert->message(), c.message);
        EXPECT_EQ(alert->tag(), 10);
        ASSERT_EQ(alert->numberOfButtons(), 2);
        EXPECT_EQ(alert->buttonTitleAtIndex(0), "不再提示");
        EXPECT_EQ(alert->buttonTitleAtIndex(1), "确定");
        alert->clickButtonAtIndex(0);
        EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("localcity"), "1");
        // A tap on the location section asks again, with one button.
        tapSection(0);
        alert = systemAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->message(), c.message);
        // The stored "1" silences only the automatic attempt, so a tap still gets its answer, but
        // the choice not to be asked again is no longer offered.
        EXPECT_EQ(alert->numberOfButtons(), 1);
        alert->clickButtonAtIndex(0);
        EXPECT_EQ(picker()->provinceData()[0], "自动定位");
        picker()->leftBtn();
        clock.advance(0.5);
        manager()->backClick();
        clock.advance(0.5);
    }
    // The screen settings are static and outlast this test, so the smaller screen is put back for
    // those that follow.
    UIScreen::configure(480, 1);
}

TEST_F(CityPickerTest, FirstRunAlertConfirmStoresNothing) {
    CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied);
    openPicker(true);
    ASSERT_TRUE(systemAlert());
    systemAlert()->clickButtonAtIndex(1);
    // Confirming leaves the key absent, unlike the first button, which stores "1", so this answer
    // doesn't switch off later attempts.
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->objectForKey("localcity").is_null());
}

TEST_F(CityPickerTest, FailuresAreSilentOnlyForTheAutomaticAttempt) {
    CLLocationManager::setFailure(NSError{kCLErrorDomain, kCLErrorLocationUnknown, "no fix"});
    openPicker(true);
    clock.advance(1.0);
    EXPECT_TRUE(alertMessages().empty());
    // A failed automatic attempt leaves "0", not the "1" that stops the picker from trying again.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("localcity"), "0");
    EXPECT_FALSE(ProgressOverlay::HUDForView(picker()->view()));

    tapSection(0);
    clock.advance(1.0);
    // The same failure is reported this time because the user asked for the position.
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"操作失败,请检查网络连接！"});

    // The location failure is lifted first, so a fix arrives and the attempt gets as far as the
    // geocoder, whose failure has a message of its own.
    CLLocationManager::setFailure(std::nullopt);
    MKReverseGeocoder::setFailure(NSError{MKErrorDomain, MKErrorServerFailure, "down"});
    tapSection(0);
    clock.advance(1.0);
    // The alert from the tap before is still in the list, so only the last one is compared.
    EXPECT_EQ(alertMessages().back(), "很抱歉，自动定位失败，请重试！");
    EXPECT_EQ(picker()->provinceData()[0], "自动定位");
    EXPECT_FALSE(ProgressOverlay::HUDForView(picker()->view()));
}

TEST_F(CityPickerTest, BackStopsARunningAttemptAndAReleasedPickerHearsNoAnswer) {
    CLLocationManager::setFixDelay(1000);
    openPicker(true);
    auto weakPicker = Weak<addCityController>(picker());
    // Held separately so it can still be asked whether it is updating after the picker has been
    // popped.
    auto manager0 = picker()->locationManager();
    ASSERT_TRUE(manager0 && manager0->isUpdatingLocation());
    ASSERT_TRUE(picker()->navigationItem()->leftBarButtonItem());
    picker()->leftBtn();
    EXPECT_EQ(nav->topViewController(), manager()) << "pops without animation";
    EXPECT_FALSE(manager0->isUpdatingLocation());
    // The test gives up its own reference before checking that the picker is gone, then hands over
    // a fix that nobody should act on.
    manager0.reset();
    clock.advance(1.0);
    EXPECT_TRUE(weakPicker.expired());
    CLLocationManager::deliverFix(make<CLLocation>(24.4798, 118.0894));
    clock.advance(1.0);
    EXPECT_EQ(storedNames(), std::vector<std::string>{"福州"});
}

TEST_F(CityPickerTest, TheListStaysAboveTheKeyboard) {
    openPicker();
    // The 115 points are the part of the screen the list does not cover: a height of 480 leaves it
    // 365, and with the keyboard up it must then be below 165.
    const CGFloat full = UIScreen::mainScreen()->bounds().size.height - 115;
    EXPECT_DOUBLE_EQ(picker()->tableView()->frame().size.height, full);
    picker()->searchBar()->searchField()->becomeFirstResponder();
    clock.advance(0.5);
    EXPECT_LT(picker()->tableView()->frame().size.height, full - 200);
    // A search tap gives the keyboard up and the list its full height again.
    picker()->searchBarSearchButtonClicked(picker()->searchBar().get());
    clock.advance(0.5);
    EXPECT_DOUBLE_EQ(picker()->tableView()->frame().size.height, full);
}

// The city list read only when a screen asks for it: nothing keeps it while no screen uses
// it, and the picker keeps the one it was given while it is open (a later search finds cities
// in it, and asking again hands out that same list).
TEST_F(CityPickerTest, AListReadWhenAskedIsHeldOnlyByThePickerShowingIt) {
    gCityListTree.readWhenAsked();
    // The strong reference returned by get() ends with this statement, so the weak one survives
    // only if something else keeps the list.
    Weak<TreeNode> unused = gCityListTree.get();
    EXPECT_TRUE(unused.expired());
    openPicker();
    Weak<TreeNode> read = gCityListTree.get();
    ASSERT_FALSE(read.expired());
    type("xm");
    EXPECT_TRUE(contains(namesOf(picker()->cityData()), "厦门"));
    // Compares identity, not content, so a second reading of the same file would not pass. The
    // lock works because the open picker still holds the list.
    EXPECT_EQ(gCityListTree.get(), read.lock());
}
