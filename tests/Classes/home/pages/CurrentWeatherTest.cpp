// The current-weather page: its texts, the button column, the forecast block, the update time,
// the warning strip and the six-hour panel.
#include "PagesFixture.h"

#include "NSNotificationCenter.h"
#include "NSString.h"
#include "ShareFun.h"
#include "dayView.h"
#include "HourView.h"
#include "mainVCmainV.h"
#include "warningInfoView.h"

namespace {

// One row of the table: changes are laid over the default day conditions, so a case names only the
// fields it is about. line is the whole expected text, speech only the part after the shared
// greeting.
struct TextCase {
    const char* name;
    Json changes;
    const char* line;
    const char* speech; // after "晴屿为您播报最新天气预报，福州"
};

// Adds no state of its own; it only carries the TextCase parameter, since both functions under
// test are static and need no page.
class WeatherTextTest : public ::testing::TestWithParam<TextCase> {};

// Both texts are made from the same model, so each case also shows where the line and the
// broadcast treat a value differently.
TEST_P(WeatherTextTest, LineAndBroadcast) {
    const TextCase& c = GetParam();
    auto s = conditions(dayConditions(c.changes));
    EXPECT_EQ(mainVCmainV::weatherLine(*s), c.line);
    EXPECT_EQ(mainVCmainV::speechText(*s, "福州"), std::string("晴屿为您播报最新天气预报，福州") + c.speech);
}

// The night flags decide the order. With is_early "1" the low comes first and the day is still
// "今天"; with "0" the line gives only the night and the day becomes "明天". The broadcast turns a
// minus into "零下", so -8 is read "零下8℃", while the line keeps the raw "-8". A negative current
// temperature gets one decimal: "-3" becomes "零下3.0℃". An empty wind leaves its comma behind, but
// an empty ct drops its whole clause. The last argument names the tests, so names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Cases, WeatherTextTest,
    ::testing::Values(
        TextCase{"Day", Json::object(), "多云  33~26℃",
                 "今天白天，多云，最高温度33℃，今天夜间，阵雨，最低温度26℃，东南风3-4级，现在温度28℃，"},
        TextCase{"NightEarly", {{"is_night", 1}, {"is_early", "1"}}, "多云  26~33℃",
                 "今天夜间，阵雨，最低温度26℃，今天白天，多云，最高温度33℃，东南风3-4级，现在温度28℃，"},
        TextCase{"NightLate", {{"is_night", 1}, {"is_early", "0"}}, "夜间 阵雨  最低温度 26℃",
                 "今天夜间，阵雨，最低温度26℃，明天白天，多云，最高温度33℃，东南风3-4级，现在温度28℃，"},
        TextCase{"Negative",
                 {{"higt", "-2"}, {"lowt", "-8"}, {"ct", "-3"}, {"wd", "小雪"}, {"wd_daytime", "小雪"}, {"wd_night", "中雪"}},
                 "小雪  -2~-8℃",
                 "今天白天，小雪，最高温度零下2℃，今天夜间，中雪，最低温度零下8℃，东南风3-4级，现在温度零下3.0℃，"},
        TextCase{"ZeroLowAndDecimalNow", {{"lowt", "0"}, {"ct", "-0.5"}}, "多云  33~0℃",
                 "今天白天，多云，最高温度33℃，今天夜间，阵雨，最低温度0℃，东南风3-4级，现在温度零下0.5℃，"},
        TextCase{"NoWind", {{"wind", ""}}, "多云  33~26℃",
                 "今天白天，多云，最高温度33℃，今天夜间，阵雨，最低温度26℃，，现在温度28℃，"},
        TextCase{"NoCurrentTemperature", {{"ct", ""}}, "多云  33~26℃",
                 "今天白天，多云，最高温度33℃，今天夜间，阵雨，最低温度26℃，东南风3-4级，"},
        // Numbers beyond any temperature read as missing (the lowest 64-bit value cannot be
        // negated).
        TextCase{"OutOfRange", {{"higt", "-9223372036854775808"}, {"lowt", "99999999999999999999"}, {"ct", "1e300"}},
                 "多云  -9223372036854775808~99999999999999999999℃",
                 "今天白天，多云，最高温度℃，今天夜间，阵雨，最低温度℃，东南风3-4级，"}),
    [](const auto& info) { return std::string(info.param.name); });

// The date line always comes first; the line break and second line appear only when there is
// humidity or wind to show. Two spaces join them only when both are present.
TEST(OthersText, DateHumidityAndWind) {
    struct Case {
        const char* humidity;
        const char* wind;
        const char* expected;
    } cases[] = {
        {"76%", "东南风3-4级", "07月15日  星期三  六月初一\n湿度76%  东南风3-4级"},
        {"76%", "", "07月15日  星期三  六月初一\n湿度76%"},
        {"7", "东风", "07月15日  星期三  六月初一\n东风"}, // one character: not shown
        {"", "", "07月15日  星期三  六月初一"},
    };
    for (const auto& c : cases) {
        auto s = conditions(dayConditions({{"humidity", c.humidity}, {"wind", c.wind}}));
        // The inputs are added to the failure message, because the expected texts alone do not
        // tell which row failed.
        EXPECT_EQ(mainVCmainV::othersText(*s), c.expected) << c.humidity << "/" << c.wind;
    }
}

// The flag chooses the order only when both ends exist. With one end missing the "~" goes too, so
// a high of 33 alone gives "33℃" in either order, and with none the result is empty rather than a
// bare unit.
TEST(DayRange, OrderAndMissingEnds) {
    auto both = forecastDay("07/16", "33", "26");
    EXPECT_EQ(mainVCmainV::dayRange(*both, false), "33~26℃");
    EXPECT_EQ(mainVCmainV::dayRange(*both, true), "26~33℃");
    EXPECT_EQ(mainVCmainV::dayRange(*forecastDay("07/16", "33", ""), true), "33℃");
    EXPECT_EQ(mainVCmainV::dayRange(*forecastDay("07/16", "", "26"), false), "26℃");
    EXPECT_EQ(mainVCmainV::dayRange(*forecastDay("07/16", "", ""), false), "");
}

class CurrentPageTest : public PagesTest {
protected:
    // Made anew for each test, as GoogleTest builds a fixture object per test. The height of 350
    // is what ForecastBlock's formula, screen height less 130, gives for a 480 screen.
    Ref<mainVCmainV> page = mainVCmainV::create(CGRectMake(0, 0, 320, 350));
    // Picks the dayView children out of one half, in subview order, and passes over any other kind
    // of child. An empty half gives an empty list.
    std::vector<Ref<dayView>> days(const Ref<UIView>& half) {
        std::vector<Ref<dayView>> found;
        for (auto& v : half->subviews())
            if (auto d = std::dynamic_pointer_cast<dayView>(v)) found.push_back(d);
        return found;
    }
};

// All cases run on one page, so each update must also undo what the case before it left behind,
// such as buttons hidden or moved.
TEST_F(CurrentPageTest, ButtonColumn) {
    // share, voice, six, pm and upt are expected alphas, 1 for shown and 0 for hidden; sixY and
    // pmY are the tops of the two buttons that move. With a temperature the six-hour button is at
    // 80 and PM2.5 at 120, or at 80 when six-hour is off. Without one the six-hour button goes to
    // the top, at 0. The PM2.5 position is still set while that button is hidden.
    struct Case {
        const char *ct, *sixhtq, *pm25;
        double share, voice, six, sixY, pm, pmY, upt;
    } cases[] = {
        {"28", "1", "35", 1, 1, 1, 80, 1, 120, 1},
        {"28", "0", "35", 1, 1, 0, 80, 1, 80, 1}, // no six-hour: PM2.5 moves up
        {"28", "1", "1", 1, 1, 1, 80, 0, 120, 1}, // "1" means no PM2.5 value
        {"", "1", "35", 0, 0, 1, 0, 0, 120, 0},   // no temperature: only the six-hour button
        {"", "0", "35", 0, 0, 0, 0, 0, 80, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.ct) + "/" + c.sixhtq + "/" + c.pm25);
        page->updateView(weather(conditions(dayConditions({{"ct", c.ct}, {"sixhtq", c.sixhtq}, {"pm25", c.pm25}}))));
        EXPECT_EQ(page->view_share()->alpha(), c.share);
        EXPECT_EQ(page->view_yuyin()->alpha(), c.voice);
        EXPECT_EQ(page->bgsixView()->alpha(), c.six);
        EXPECT_EQ(page->bgsixView()->frame().origin.y, c.sixY);
        EXPECT_EQ(page->pmView()->alpha(), c.pm);
        EXPECT_EQ(page->pmView()->frame().origin.y, c.pmY);
        EXPECT_EQ(page->m_upt()->alpha(), c.upt);
        // Only y changes between cases; the column stays 50 points from the right edge of the
        // 320-point page.
        EXPECT_EQ(page->bgsixView()->frame().origin.x, 270);
    }
}

TEST_F(CurrentPageTest, ConditionsAndBackground) {
    // The table has a single entry, so the first update finds its picture for "01", while icon
    // "77" below has no entry and falls back to "w0.jpg".
    gWeatherBackgroundTable = {{"01", "w1.jpg"}};
    std::vector<std::string> posted;
    // Records every picture name posted. The page announces its background by notification, so the
    // order and number of posts are what can be checked here.
    auto token = NSNotificationCenter::defaultCenter()->addObserverForName(
        "setBgImage", nullptr, [&](const NSNotification& n) { posted.push_back(n.userInfo.value("imageName", "")); });
    page->updateView(weather(conditions(dayConditions())));
    EXPECT_EQ(page->m_tempNow()->text(), "28");
    EXPECT_EQ(page->m_centigrade()->text(), "℃");
    EXPECT_GT(page->m_centigrade()->frame().origin.x, 10);
    EXPECT_EQ(page->m_weatherVStemp()->text(), "多云  33~26℃");
    page->updateView(weather(conditions(dayConditions({{"wd_ico", "77"}}))));
    EXPECT_EQ(posted, (std::vector<std::string>{"w1.jpg", "w0.jpg"}));

    // No model: the labels reset, the rest stays.
    page->updateView(nullptr);
    EXPECT_EQ(page->m_tempNow()->text(), "");
    EXPECT_EQ(page->m_weatherVStemp()->text(), "N/A");
    EXPECT_EQ(days(page->m_weekWeather1()).size(), 0u);
    EXPECT_EQ(posted.size(), 2u);
    // The table is global and would be seen by later tests. The checks above are all EXPECT, which
    // carry on after a failure, so the line is still reached then.
    gWeatherBackgroundTable.clear();
}

// Eight days still fill only six places, three in each half, and two days use the first half
// alone. With no days the block is hidden and both texts move down 124 points, as from 155 to 279.
// The others text stays 27 points below the weather line in each case.
TEST_F(CurrentPageTest, ForecastBlock) {
    struct Case {
        double height;
        int days;
        std::size_t first, second;
        double alpha, lineY, othersY;
    } cases[] = {
        {480, 8, 3, 3, 1, 155, 182}, {480, 2, 2, 0, 1, 155, 182}, {480, 0, 0, 0, 0, 279, 306},
        {568, 8, 3, 3, 1, 240, 267}, {568, 2, 2, 0, 1, 240, 267}, {568, 0, 0, 0, 0, 364, 391},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.height)) + " " + std::to_string(c.days));
        // The screen is sized before the page is made, and each case gets a fresh page, so the
        // layout is worked out for that height from the start.
        UIScreen::configure(c.height, 2);
        auto p = mainVCmainV::create(CGRectMake(0, 0, 320, c.height - 130));
        p->updateView(weather(conditions(dayConditions()), c.days));
        EXPECT_EQ(days(p->m_weekWeather1()).size(), c.first);
        EXPECT_EQ(days(p->m_weekWeather2()).size(), c.second);
        EXPECT_EQ(p->m_weekWeatherBg()->alpha(), c.alpha);
        EXPECT_EQ(p->m_weatherVStemp()->frame().origin.y, c.lineY);
        EXPECT_EQ(p->m_others()->frame().origin.y, c.othersY);
        // A second update replaces the days rather than adding to them.
        p->updateView(weather(conditions(dayConditions()), c.days));
        // The sum of both halves must stay the same: with eight days, a page that kept the old
        // views would now hold twelve instead of six.
        EXPECT_EQ(days(p->m_weekWeather1()).size() + days(p->m_weekWeather2()).size(), c.first + c.second);
    }
}

// Which half is showing belongs to the page, not to the weather data: the button flips it, and
// only the button or setCurrentWeekView changes it here.
TEST_F(CurrentPageTest, ForecastHalvesFlip) {
    page->updateView(weather(conditions(dayConditions({{"is_night", 1}})), 6));
    auto first = days(page->m_weekWeather1());
    ASSERT_EQ(first.size(), 3u);
    EXPECT_EQ(first[0]->m_tempRange()->text(), "26~33℃"); // night: low first
    EXPECT_EQ(first[1]->frame().origin.x, 110);
    EXPECT_EQ(first[0]->m_dateVSweek()->text(), "07/15 周四");
    EXPECT_TRUE(page->m_weekWeather2()->isHidden());
    // One click swaps the two halves, so exactly one of them is visible at a time.
    page->weekBtnClick();
    EXPECT_TRUE(page->m_weekWeather1()->isHidden());
    EXPECT_FALSE(page->m_weekWeather2()->isHidden());
    page->updateView(weather(conditions(dayConditions()), 6)); // an update keeps the half
    EXPECT_FALSE(page->m_weekWeather2()->isHidden());
    // Goes back to the first half rather than toggling, so calling it twice, as below, has the
    // same result as calling it once.
    page->setCurrentWeekView();
    EXPECT_FALSE(page->m_weekWeather1()->isHidden());
    page->setCurrentWeekView(); // already on the first half
    EXPECT_FALSE(page->m_weekWeather1()->isHidden());
}

TEST_F(CurrentPageTest, UpdateTimeWaitsForTheRefreshToStop) {
    // Built with ShareFun's own conversions, so the test does not fix how the date is written,
    // only that " 更新" follows it.
    const std::string expected =
        ShareFun::NSDateToNSString(*ShareFun::NSStringToNSDate("2026-07-15 09:30:00")) + " 更新";
    // The label's own text marks a running refresh. While it reads "更新中...", updateView keeps the
    // new text in m_uptText and leaves the label alone.
    page->m_upt()->setText("更新中...");
    page->updateView(weather(conditions(dayConditions())));
    EXPECT_EQ(page->m_upt()->text(), "更新中...");
    EXPECT_EQ(page->m_uptText(), expected);
    // The button's stop notification is what moves the waiting text from m_uptText to the label.
    NSNotificationCenter::defaultCenter()->postNotificationName("DAReloadActivityButtonStop");
    EXPECT_EQ(page->m_upt()->text(), expected);

    // Not refreshing: at once. A failed refresh shows "更新失败" until the button stops.
    page->updateView(weather(conditions(dayConditions({{"upt", "2026-07-15 08:00"}}))));
    EXPECT_NE(page->m_upt()->text(), expected);
    // Kept before the label is overwritten, because it is what the next stop notification has to
    // bring back.
    const std::string later = page->m_upt()->text();
    page->m_upt()->setText("更新失败");
    NSNotificationCenter::defaultCenter()->postNotificationName("DAReloadActivityButtonStop");
    EXPECT_EQ(page->m_upt()->text(), later);
}

// Tips of kind "2" are passed over and the first of kind "1" is taken, so the rainstorm warning in
// second place wins over both the tip before it and the heat warning after it.
TEST_F(CurrentPageTest, WarningStripShowsTheFirstWarningTip) {
    page->updateView(weather(conditions(dayConditions()), 6,
                             {tip("2", "今日提示", "x"), tip("1", "福州市气象台发布暴雨黄色预警", "02_Y"),
                              tip("1", "福州市气象台发布高温橙色预警", "07_O")}));
    ASSERT_TRUE(page->m_tipModel());
    EXPECT_EQ(page->m_tipModel()->desc(), "福州市气象台发布暴雨黄色预警");
    EXPECT_EQ(page->m_tipModel()->putStr(), "07月15日 08:00 发布");
    EXPECT_EQ(page->warningView()->superview(), page);
    EXPECT_EQ(page->warningLabel()->text(), "福州市气象台发布暴雨黄色预警");
    EXPECT_TRUE(page->warningIcon()->image());

    // The strip opens the popup of that warning.
    page->warningBtnClick(nullptr);
    auto shown = popups<warningInfoView>();
    ASSERT_EQ(shown.size(), 1u);
    // The icon tells the two warnings apart: "02_Y" is the one on the strip, "07_O" would be the
    // later one.
    EXPECT_EQ(shown[0]->info()->ico(), "02_Y");

    // With no tip of kind "1" left, the model is cleared and the strip is taken out of the page,
    // not merely made transparent.
    page->updateView(weather(conditions(dayConditions()), 6, {tip("2", "今日提示", "x")}));
    EXPECT_FALSE(page->m_tipModel());
    EXPECT_FALSE(page->warningView()->superview());
}

TEST(SixHourShareText, RowsAndEnding) {
    // minWD is a string and maxWD a number on purpose: both kinds must come out as plain digits,
    // here "26~31℃".
    auto row = [](const char* time) {
        return Json{{"time_str", time}, {"wt", "多云"}, {"minWD", "26"}, {"maxWD", 31}, {"rainfall", "0.0mm"}, {"icon", "01"}};
    };
    const Json four = Json::array({row("08时"), row("14时"), row("20时"), row("02时")});
    // Each row ends with "，" except the last, which ends with "。" and the signature. The ending
    // follows the actual number of rows, as the shorter list of two below shows.
    EXPECT_EQ(mainVCmainV::sixHourShareText("福州", four),
              "福州逐6小时天气预报：08时，多云，26~31℃，降雨量0.0mm，14时，多云，26~31℃，降雨量0.0mm，20时，多云，26~31℃，"
              "降雨量0.0mm，02时，多云，26~31℃，降雨量0.0mm。来自@晴屿");
    EXPECT_EQ(mainVCmainV::sixHourShareText("福州", Json::array({row("08时"), row("14时")})),
              "福州逐6小时天气预报：08时，多云，26~31℃，降雨量0.0mm，14时，多云，26~31℃，降雨量0.0mm。来自@晴屿");
    // A fifth entry is not read.
    Json five = four;
    // Appended to a copy, so four stays as it was for the comparison.
    five.push_back(row("08时"));
    EXPECT_EQ(mainVCmainV::sixHourShareText("福州", five), mainVCmainV::sixHourShareText("福州", four));
}

TEST_F(CurrentPageTest, SixHourPanelShortAndEmptyLists) {
    // Reads the panel's rows afresh at each call, so it reflects the replies handled so far.
    auto rows = [&] {
        std::vector<Ref<HourView>> found;
        for (auto& v : page->m_sixView()->subviews())
            if (auto r = std::dynamic_pointer_cast<HourView>(v)) found.push_back(r);
        return found;
    };
    const Json entry{{"time_str", "14时"}, {"wt", "阵雨"}, {"minWD", "25"}, {"maxWD", "30"}, {"rainfall", "2.1"}, {"icon", "03"}};
    // Hands the reply straight to the download callback, so no network is involved. The rows are
    // read from b, then sixhyb, then dataList, and pub_str gives the time shown in the panel.
    page->didFinishDownloadData_withFlag(
        Json{{"b", {{"sixhyb", {{"dataList", Json::array({entry, entry})}, {"pub_str", "14:00"}}}}}}, 965);
    auto two = rows();
    ASSERT_EQ(two.size(), 2u);
    // Two entries give two rows and no blank ones. The second has index 1, which shows in its tag
    // of 201.
    EXPECT_EQ(two[1]->frame(), CGRectMake(120, 130, 200, 70));
    EXPECT_EQ(two[1]->tag(), 201);
    EXPECT_EQ(two[0]->m_tempRange()->text(), "25~30℃");
    // The rainfall text is used as it came; no unit is added when the reply has none.
    EXPECT_EQ(two[0]->rainfall()->text(), "降雨量2.1");
    EXPECT_EQ(page->time_label()->text(), "14:00更新");
    EXPECT_TRUE(hasSuffix(page->shareStr(), "降雨量2.1。来自@晴屿"));

    // Two ways of having no forecast: an empty dataList, and a reply with no b at all. Both must
    // end in the same alert, without failing on the missing keys.
    for (const Json& reply : {Json{{"b", {{"sixhyb", {{"dataList", Json::array()}}}}}}, Json{{"h", {{"is", "1"}}}}}) {
        // Emptied for each reply, so the count of one below belongs to that reply alone.
        panels.alerts.clear();
        page->didFinishDownloadData_withFlag(reply, 965);
        ASSERT_EQ(panels.alerts.size(), 1u) << reply.dump();
        EXPECT_EQ(panels.alerts[0].message, "暂无该城市6小时预报");
        EXPECT_EQ(panels.alerts[0].title, "");
    }
}

// "--" stands for a missing index, so the button answers with an alert. The page alone is enough
// for this; opening the air screen needs a navigation controller.
TEST_F(CurrentPageTest, PM25Alert) {
    page->updateView(weather(conditions(dayConditions({{"pm25", "--"}}))));
    page->showPM25(nullptr);
    ASSERT_EQ(panels.alerts.size(), 1u);
    EXPECT_EQ(panels.alerts[0].message, "暂无该城市空气质量指数");
}

// The sheet counter is never reset, so staying at 1 after the second call proves that shareTianqi
// opened nothing.
TEST_F(CurrentPageTest, ShareTexts) {
    // The six-hour share before any reply.
    page->shareBtClick(nullptr);
    EXPECT_EQ(panels.shareSheets, 1);
    // The text to share is passed on through the user defaults under this key. Without a reply
    // there are no rows to list, so a fixed text is stored.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"), "6小时预报分享");
    // No cached weather for the city: no share sheet.
    page->shareTianqi(nullptr);
    EXPECT_EQ(panels.shareSheets, 1);
}

} // namespace
