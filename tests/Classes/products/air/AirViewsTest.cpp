// The 24-hour chart and the two air-quality popups on their own: the chart's labels, line
// and markers for lists of several lengths, the text and list popups, and the city picker's
// search over the packaged "pm25city" read on the reader's thread.
#include "AirDialog.h"
#include "CGContext.h"
#include "CityRankDialog.h"
#include "ClientTestSupport.h"
#include "PMView.h"
#include "RunLoop.h"
#include "UIImage.h"
#include "UIScreen.h"

#include <cstdlib>

namespace {

Json points(int n, int aqiBase = 40) {
    Json list = Json::array();
    for (int i = 0; i < n; ++i)
        list.push_back(Json{{"time_hour", std::to_string(10 + i)}, {"aqi", std::to_string(aqiBase + 7 * i)}});
    return list;
}

class AirViewsTest : public ClientTest {
protected:
    AirViewsTest() { host = make<UIView>(UIScreen::mainScreen()->bounds()); }
    Ref<UIView> host;
};

// Only the views the chart adds for a list: labels under the points, the line, the markers.
int timeLabels(const PMView& v) {
    int n = 0;
    for (const auto& l : v.abscissa()) n += l && l->superview() != nullptr;
    return n;
}

TEST_F(AirViewsTest, ChartLaysOutLabelsLineAndMarkersForTheFirst24Points) {
    auto chart = make<PMView>(CGRectMake(0, 330, 320, 250));
    host->addSubview(chart);
    chart->layoutIfNeeded();
    // Strips and scale only.
    const std::size_t fixed = chart->subviews().size() - 1; // less the empty line picture
    EXPECT_EQ(fixed, 13u);
    EXPECT_EQ(timeLabels(*chart), 0);
    EXPECT_TRUE(chart->markers().empty());
    ASSERT_TRUE(chart->lineImage());
    EXPECT_FALSE(chart->lineImage()->image());
    EXPECT_EQ(chart->ordinate()[0]->text(), "500");
    EXPECT_EQ(chart->ordinate()[6]->frame(), CGRectMake(0, 205, 25, 15));

    struct Case {
        int n, labels, markers;
        bool line;
    };
    for (const Case& c : {Case{1, 1, 1, false}, Case{24, 8, 24, true}, Case{30, 8, 24, true}, Case{0, 0, 0, false}}) {
        SCOPED_TRACE(c.n);
        chart->setArray(points(c.n));
        chart->layoutIfNeeded();
        EXPECT_EQ(timeLabels(*chart), c.labels);
        ASSERT_EQ(chart->markers().size(), std::size_t(c.markers));
        EXPECT_EQ(bool(chart->lineImage()->image()), c.line);
        EXPECT_EQ(chart->subviews().size(), fixed + 1 + std::size_t(c.labels + c.markers));
        if (c.n >= 24) {
            for (int i = 0; i < 24; i += 3) {
                ASSERT_TRUE(chart->abscissa()[std::size_t(i)]) << i;
                EXPECT_EQ(chart->abscissa()[std::size_t(i)]->frame(), CGRectMake(12 * i + 30, 210, 18, 15));
                EXPECT_EQ(chart->abscissa()[std::size_t(i)]->text(), std::to_string(10 + i));
            }
            EXPECT_FALSE(chart->abscissa()[1]);
            EXPECT_DOUBLE_EQ(chart->markers().front()->frame().origin.x, 31 - 4);
            EXPECT_DOUBLE_EQ(chart->markers().back()->frame().origin.x, 307 - 4);
            // The marker sits on the point's height: AQI 40 + 7 · 23 = 201 → 205 − 120.3.
            EXPECT_NEAR(chart->markers().back()->frame().origin.y, PMView::pointY(201) - 4, 1e-4);
        }
    }

    // Two lists in a row leave one drawing, that of the last.
    const int before = chart->drawings();
    chart->setArray(points(5));
    chart->setArray(points(2, 300));
    chart->layoutIfNeeded();
    EXPECT_EQ(chart->drawings(), before + 1);
    EXPECT_EQ(timeLabels(*chart), 1);
    ASSERT_EQ(chart->markers().size(), 2u);
    EXPECT_DOUBLE_EQ(chart->markers()[0]->frame().origin.y, 55 - 4);
    EXPECT_EQ(chart->subviews().size(), fixed + 1 + 3);
    // Values that are not texts, and entries that are not objects, read as 0.
    chart->setArray(Json::array({Json{{"aqi", 80}}, "x", Json{{"aqi", Json::array()}}}));
    chart->layoutIfNeeded();
    ASSERT_EQ(chart->markers().size(), 3u);
    EXPECT_DOUBLE_EQ(chart->markers()[1]->frame().origin.y, 205 - 4);
    chart->setArray(Json{{"not", "a list"}});
    chart->layoutIfNeeded();
    EXPECT_TRUE(chart->markers().empty());
}

TEST_F(AirViewsTest, LineIsOnePathStrokedOnceWithItsShadowInAPictureOfThePartItCovers) {
    // The picture, at its place in the chart, equals the whole line stroked once with its
    // shadow over the chart; nothing of the line lies outside the picture.
    const Json list = Json::array({Json{{"aqi", "20"}}, Json{{"aqi", "480"}}, Json{{"aqi", "-9"}}, Json{{"aqi", "160"}},
                                   Json{{"aqi", "160"}}, Json{{"aqi", "90"}}});
    auto chart = make<PMView>(CGRectMake(0, 0, 320, 250));
    host->addSubview(chart);
    chart->setArray(list);
    chart->layoutIfNeeded();
    auto drawn = chart->lineImage()->image();
    ASSERT_TRUE(drawn);
    const CGRect place = chart->lineImage()->frame();
    EXPECT_LT(place.size.width * place.size.height, 320 * 250) << "only the part the line covers";
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(320, 250), false, 0);
    CGContext* ctx = UIGraphicsGetCurrentContext();
    ctx->setLineCap(kCGLineCapRound);
    ctx->setLineJoin(kCGLineJoinRound);
    ctx->setLineWidth(4);
    ctx->setRGBStrokeColor(1.0, 215 / 255.0, 95 / 255.0, 1.0);
    for (std::size_t i = 0; i < list.size(); ++i) {
        const CGFloat x = PMView::pointX(int(i)), y = PMView::pointY(std::atoi(list[i]["aqi"].get<std::string>().c_str()));
        if (i == 0) ctx->moveToPoint(x, y);
        else ctx->addLineToPoint(x, y);
    }
    ctx->setShadow(CGSizeMake(2, 2), 3);
    ctx->strokePath();
    const Ref<UIImage> reference = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    const double k = drawn->scale();
    ASSERT_EQ(drawn->pixelWidth(), int(place.size.width * k));
    const int ox = int(place.origin.x * k), oy = int(place.origin.y * k);
    int differing = 0, painted = 0;
    for (int y = 0; y < reference->pixelHeight(); ++y)
        for (int x = 0; x < reference->pixelWidth(); ++x) {
            const bool inside = x >= ox && y >= oy && x < ox + drawn->pixelWidth() && y < oy + drawn->pixelHeight();
            const RGBA8 a = inside ? drawn->pixelAt(x - ox, y - oy) : RGBA8{0, 0, 0, 0}, b = reference->pixelAt(x, y);
            painted += a.a > 0;
            differing += std::abs(a.r - b.r) > 1 || std::abs(a.g - b.g) > 1 || std::abs(a.b - b.b) > 1 ||
                         std::abs(a.a - b.a) > 1;
        }
    EXPECT_GT(painted, 1000);
    EXPECT_EQ(differing, 0);
}

TEST_F(AirViewsTest, TextPopupScrollsItsWholeTextAndListPopupTellsItsDelegate) {
    // A long text: the label is as high as its wrapped lines, inside the scrolling area.
    std::string longText;
    for (int i = 0; i < 40; ++i) longText += "空气质量指数是定量描述空气质量状况的指数。";
    auto text = make<AirDialog>(UIScreen::mainScreen()->bounds());
    text->initWithArray_Value_labelString_flag({}, {}, longText, 0);
    host->addSubview(text);
    ASSERT_EQ(text->scrollView()->superview().get(), text.get());
    EXPECT_FALSE(text->tableView()->superview());
    EXPECT_EQ(text->scrollView()->frame(), CGRectMake(60, 66, 220, 300));
    const CGFloat h = text->m_label()->frame().size.height;
    EXPECT_GT(h, 300);
    EXPECT_EQ(text->scrollView()->contentSize(), CGSizeMake(220, h));
    // Every line fits: the label's own layout needs no more than its height.
    EXPECT_LE(text->m_label()->sizeThatFits(CGSizeMake(220, 100000)).height, h - 5 + 0.5);
    EXPECT_EQ(text->m_label()->text(), longText);

    auto empty = make<AirDialog>(UIScreen::mainScreen()->bounds());
    empty->initWithArray_Value_labelString_flag({}, {}, "", 0);
    EXPECT_EQ(empty->m_label()->frame(), CGRectMake(0, 0, 220, 5));

    // Without a delegate a row tap does nothing; the close button removes the popup.
    auto list = make<AirDialog>(UIScreen::mainScreen()->bounds());
    list->initWithArray_Value_labelString_flag({"AQI空气质量指数", "PM2.5细颗粒物"}, {"AQI", "PM2.5"}, "", 2);
    host->addSubview(list);
    ASSERT_EQ(list->tableView()->superview().get(), list.get());
    EXPECT_EQ(list->tableView()->frame(), CGRectMake(60, 70, 220, 295));
    list->tableView_didSelectRowAtIndexPath(list->tableView().get(), NSIndexPath(1, 0));
    EXPECT_EQ(list->superview().get(), host.get());
    auto close = std::dynamic_pointer_cast<UIButton>(list->viewWithTag(100));
    ASSERT_TRUE(close);
    EXPECT_EQ(close->frame(), CGRectMake(62, 30, 30, 30));
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(list->superview());

    // With a delegate: it hears the row and the kind, then the popup goes. The popup is
    // held by nothing but its parent, and stays alive while the handler runs.
    struct Picker : NSObject, AirDialogDelegate {
        std::vector<std::pair<long, int>> picks;
        Weak<AirDialog> popup;
        bool aliveDuringPick = false;
        void selectTable_type(long row, int type) override {
            picks.emplace_back(row, type);
            aliveDuringPick = !popup.expired();
        }
    };
    auto picker = make<Picker>();
    Weak<AirDialog> weak;
    {
        auto dialog = make<AirDialog>(UIScreen::mainScreen()->bounds());
        dialog->initWithArray_Value_labelString_flag({"a", "b", "c"}, {"1", "2", "3"}, "", 2);
        dialog->setDelegate(picker);
        host->addSubview(dialog);
        weak = dialog;
        picker->popup = dialog;
    }
    auto shown = weak.lock();
    ASSERT_TRUE(shown);
    auto table = shown->tableView();
    ASSERT_EQ(shown->tableView_numberOfRowsInSection(table.get(), 0), 3);
    shown.reset();
    table->delegate()->tableView_didSelectRowAtIndexPath(table.get(), NSIndexPath(2, 0));
    EXPECT_EQ(picker->picks, (std::vector<std::pair<long, int>>{{2, 2}}));
    EXPECT_TRUE(picker->aliveDuringPick);
    EXPECT_TRUE(weak.expired());
}

TEST_F(AirViewsTest, TwoColumnRowsSplitAtTheirCommas) {
    auto list = make<AirDialog>(UIScreen::mainScreen()->bounds());
    list->initWithArray_Value_labelString_flag({"福建,福州,x", "北京"}, {}, "", 1);
    auto texts = [&](long row) {
        std::vector<std::pair<std::string, CGRect>> out;
        auto cell = list->tableView_cellForRowAtIndexPath(list->tableView().get(), NSIndexPath(row, 0));
        for (const auto& v : cell->contentView()->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.emplace_back(l->text(), l->frame());
        return out;
    };
    EXPECT_EQ(texts(0), (std::vector<std::pair<std::string, CGRect>>{{"福建", CGRectMake(0, 0, 50, 30)},
                                                                      {"福州", CGRectMake(50, 0, 100, 30)}}));
    EXPECT_EQ(texts(1), (std::vector<std::pair<std::string, CGRect>>{{"北京", CGRectMake(0, 0, 50, 30)}}));
}

class CityPickTest : public AirViewsTest {
protected:
    struct Delegate : NSObject, CityDialogDelegate {
        std::vector<std::string> cities;
        void selectTable(const std::string& city) override { cities.push_back(city); }
    };
    CityPickTest() {
        popup = make<CityRankDialog>(UIScreen::mainScreen()->bounds());
        popup->setData_Value({"福建,福州", "北京,北京"}, {"福州", "北京"});
        popup->setDelegate(delegate);
        host->addSubview(popup);
    }
    void type(const std::string& text) {
        popup->searchBar()->setText(text);
        popup->searchBar_textDidChange(popup->searchBar().get(), text);
    }
    std::vector<std::string> rowTexts() {
        std::vector<std::string> out;
        const long n = popup->tableView_numberOfRowsInSection(popup->tableView().get(), 0);
        for (long r = 0; r < n; ++r) {
            auto cell = popup->tableView_cellForRowAtIndexPath(popup->tableView().get(), NSIndexPath(r, 0));
            std::string row;
            for (const auto& v : cell->contentView()->subviews())
                if (auto l = std::dynamic_pointer_cast<UILabel>(v)) row += (row.empty() ? "" : "|") + l->text();
            out.push_back(row);
        }
        return out;
    }
    void pick(long row) { popup->tableView_didSelectRowAtIndexPath(popup->tableView().get(), NSIndexPath(row, 0)); }
    bool waitForList() { return waitFor([&] { return popup->listRead(); }); }

    Ref<Delegate> delegate = make<Delegate>();
    Ref<CityRankDialog> popup;
};

TEST_F(CityPickTest, SearchByNameOrPinyinAndThePickOfEachMode) {
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"福建|福州", "北京|北京"}));
    EXPECT_EQ(popup->searchBar()->placeholder(), "选择城市");
    EXPECT_EQ(popup->searchBar()->frame(), CGRectMake(56, 61, 224, 45));
    EXPECT_EQ(popup->tableView()->frame(), CGRectMake(56, 106, 224, 257));

    // Typed before the list is read: search mode, no rows (no "province,city" row can be
    // taken for a city); the list's arrival filters the text at once.
    type("cheng");
    EXPECT_TRUE(popup->isSearch());
    EXPECT_TRUE(popup->tableData().empty());
    ASSERT_TRUE(waitForList());
    const auto found = popup->tableData();
    EXPECT_NE(std::find(found.begin(), found.end(), "成都"), found.end());
    EXPECT_NE(std::find(found.begin(), found.end(), "承德"), found.end());
    EXPECT_EQ(std::find(found.begin(), found.end(), "福州"), found.end());

    // A name outside the opener's rows; lower-case pinyin; a name that is also in the rows.
    type("成");
    EXPECT_EQ(std::find(popup->tableData().begin(), popup->tableData().end(), "北京"), popup->tableData().end());
    ASSERT_FALSE(popup->tableData().empty());
    EXPECT_NE(std::find(popup->tableData().begin(), popup->tableData().end(), "成都"), popup->tableData().end());
    type("chengdu");
    EXPECT_EQ(popup->tableData(), (std::vector<std::string>{"成都"}));
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"成都"}));
    type("CHENGDU");
    EXPECT_EQ(popup->tableData(), (std::vector<std::string>{"成都"}));
    type("zzzz");
    EXPECT_TRUE(popup->tableData().empty());

    // Cleared: the opener's rows in two columns again, and a pick passes the row's city.
    type("");
    EXPECT_FALSE(popup->isSearch());
    EXPECT_EQ(rowTexts(), (std::vector<std::string>{"福建|福州", "北京|北京"}));
    type("chengdu");
    pick(0);
    EXPECT_EQ(delegate->cities, (std::vector<std::string>{"成都"}));
    EXPECT_FALSE(popup->superview());
}

TEST_F(CityPickTest, PickOfTheOpenersRowsAndTheCloseButton) {
    pick(1);
    EXPECT_EQ(delegate->cities, (std::vector<std::string>{"北京"}));
    EXPECT_FALSE(popup->superview());

    auto other = make<CityRankDialog>(UIScreen::mainScreen()->bounds());
    other->setData_Value({}, {});
    host->addSubview(other);
    EXPECT_EQ(other->tableView_numberOfRowsInSection(other->tableView().get(), 0), 0) << "an empty city list";
    auto close = std::dynamic_pointer_cast<UIButton>(other->viewWithTag(100));
    ASSERT_TRUE(close);
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_FALSE(other->superview());
}

TEST_F(CityPickTest, AReadEndingAfterThePopupClosedIsDropped) {
    // Closed before the reader delivers: a popup still referenced hears nothing, and one that
    // is gone is not called at all.
    auto close = std::dynamic_pointer_cast<UIButton>(popup->viewWithTag(100));
    ASSERT_TRUE(close);
    close->sendActionsForControlEvents(UIControlEventTouchUpInside);
    Weak<CityRankDialog> gone;
    {
        auto second = make<CityRankDialog>(UIScreen::mainScreen()->bounds());
        second->setData_Value({}, {});
        host->addSubview(second);
        gone = second;
    }
    std::dynamic_pointer_cast<UIButton>(gone.lock()->viewWithTag(100))->sendActionsForControlEvents(UIControlEventTouchUpInside);
    EXPECT_TRUE(gone.expired());
    // Let both reads finish.
    auto third = make<CityRankDialog>(UIScreen::mainScreen()->bounds());
    third->setData_Value({}, {});
    host->addSubview(third);
    ASSERT_TRUE(waitFor([&] { return third->listRead(); }));
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(popup->listRead());
}

} // namespace
