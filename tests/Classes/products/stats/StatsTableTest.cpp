// The statistics tables: the reply conversion, the tab's sections, rows, heights and column
// layouts by type, the county buttons, the query's dates and hours, the time list and the
// rainfall-sum popup.
#include "StatsSupport.h"

#include "NSUserDefaults.h"
#include "TimePicker.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "jylDialog.h"

namespace {

class StatsTableTest : public HomeStackTest {};

// A missing view gives a rectangle of -1s, so the comparison fails with a readable message instead
// of a null access.
CGRect frameOf(const Ref<UIView>& v) { return v ? v->frame() : CGRectMake(-1, -1, -1, -1); }

} // namespace

TEST_F(StatsTableTest, ConversionKeepsTheListedOrderAndSkipsMissingKeys) {
    // Table "a" holds the row cases: "len" as text, "len" as a number, a "len" that is no number,
    // and a row that is not an object. The other keys cover a missing, an empty and a wrongly
    // typed table.
    const Json payload{{"a", {{"tab_name", "A"}, {"tab", Json::array({Json{{"len", "3"}, {"tds", "x$$y$$z$$"}}, Json{{"len", 3}, {"tds", " p$$q"}},
                                                                        Json{{"len", "x"}}, Json("row")})}}},
                       {"b", {{"tab_name", "B"}}},
                       {"c", {{"tab_name", "C"}, {"tab", Json::array()}}},
                       {"d", "not a table"}};
    // The key list sets the order, not the payload. Five keys less the missing one give four
    // tables.
    const auto list = tableModel::tablesOf(payload, {"a", "missing", "b", "c", "d"});
    ASSERT_EQ(list.size(), 4u);
    EXPECT_EQ(list[0]->tableName(), "A");
    EXPECT_EQ(list[1]->tableName(), "B"); // the missing key's table is left out; the rest move up
    // Unreadable rows are kept as rows with defaults, len 0 or empty "tds", so the rows after them
    // do not move up.
    ASSERT_EQ(list[0]->tableRows().size(), 4u);
    EXPECT_EQ(list[0]->tableRows()[0]->len(), 3);
    EXPECT_EQ(list[0]->tableRows()[1]->len(), 3);
    EXPECT_EQ(list[0]->tableRows()[1]->tds(), " p$$q"); // verbatim
    EXPECT_EQ(list[0]->tableRows()[2]->len(), 0);
    EXPECT_EQ(list[0]->tableRows()[3]->tds(), "");
    EXPECT_TRUE(list[1]->tableRows().empty()); // "tab_name" without "tab"
    EXPECT_TRUE(list[2]->tableRows().empty());
    EXPECT_EQ(list[3]->tableName(), "");       // a table of the wrong type reads as an empty one
    EXPECT_TRUE(tableModel::tablesOf(Json("x"), {"a"}).empty());

    // A titled table without rows draws its title row and nothing else.
    auto tab = loadedTab(2, {list[1]});
    EXPECT_EQ(tab->numberOfSectionsInTableView(nullptr), 1);
    EXPECT_EQ(tab->tableView_numberOfRowsInSection(nullptr, 0), 1);
    EXPECT_EQ(textsOf(cellOf(tab, 0, 0)), std::vector<std::string>{"B"});
}

TEST_F(StatsTableTest, SectionsRowsAndHeightsByTypeAndTableCount) {
    for (int type = 0; type <= 4; ++type)
        for (int n = 0; n <= 3; ++n) {
            SCOPED_TRACE("type " + std::to_string(type) + ", " + std::to_string(n) + " tables");
            std::vector<Ref<tableModel>> data;
            // Two data rows per table give each kind of height its own row: 0 is the title, 1 an
            // ordinary row, 2 the last one.
            for (int i = 0; i < n; ++i) data.push_back(makeTable("t", {{2, "a$$b$$"}, {2, "c$$d$$"}}));
            auto tab = loadedTab(type, data);
            const long sections = tab->numberOfSectionsInTableView(tab->tableView().get());
            // The two extra sections of type 0 come with the data: without tables the count is 0,
            // not 2. With three tables it is 3 + 2 = 5.
            EXPECT_EQ(sections, n == 0 ? 0 : n + (type == 0 ? 2 : 0));
            EXPECT_EQ(tab->tableView()->numberOfSections(), sections);
            for (int s = 0; s < n; ++s) {
                EXPECT_EQ(tab->tableView_numberOfRowsInSection(nullptr, s), 3);
                // The first title row of type 4 is 40 points higher because it also carries the
                // query row. Later titles of that type have the usual 60.
                EXPECT_EQ(heightOf(tab, s, 0), s == 0 && type == 4 ? 100 : 60);
                EXPECT_EQ(heightOf(tab, s, 1), type == 4 ? 35 : 20);
                // The last row is higher than an ordinary one, by 10 points, or by 5 in type 4 (35
                // to 40).
                EXPECT_EQ(heightOf(tab, s, 2), type == 4 ? 40 : 30);
            }
            if (type != 0 || n == 0) continue;
            // The rain-map row and the county block follow the last table, whatever their number.
            EXPECT_EQ(tab->tableView_numberOfRowsInSection(nullptr, n), 1);
            EXPECT_EQ(heightOf(tab, n, 0), 60);
            EXPECT_EQ(textsOf(cellOf(tab, n, 0)), std::vector<std::string>{"福建省雨量分布图"});
            // A heading and three rows of county buttons. At four buttons a row this makes room
            // for twelve.
            EXPECT_EQ(tab->tableView_numberOfRowsInSection(nullptr, n + 1), 4);
            EXPECT_EQ(heightOf(tab, n + 1, 0), 50);
            EXPECT_EQ(heightOf(tab, n + 1, 1), 35);
            EXPECT_EQ(heightOf(tab, n + 1, 2), 35);
            EXPECT_EQ(heightOf(tab, n + 1, 3), 40);
            EXPECT_EQ(textsOf(cellOf(tab, n + 1, 0)), std::vector<std::string>{"选择各县市雨量统计图表"});
        }
    // The table leaves room for the strip and the bottom: 120 points, 70 in the comparison.
    const double H = UIScreen::mainScreen()->bounds().size.height;
    // On the 568-point screen this is 448 for the rain tab and 498 for the comparison, whatever
    // frame the tab's view was given.
    EXPECT_EQ(loadedTab(0)->tableView()->frame().size.height, H - 120);
    EXPECT_EQ(loadedTab(4)->tableView()->frame().size.height, H - 70);
}

TEST_F(StatsTableTest, ColumnLayoutsByCellCount) {
    // One layout to check: the number of cells and the tab's type, then the frames expected of the
    // labels and the x of the vertical lines between them.
    struct Case {
        int len, type;
        std::vector<std::array<double, 3>> cells; // x, width, height
        std::vector<double> lines;
    };
    // A cell starts where the one before it ends, for example 10 + 100 = 110 and 110 + 60 = 170,
    // and the lines repeat the x of each cell after the first. Type matters too: two cells are 230
    // and 80 wide in type 4 but 100 and 60 in type 0. Eight cells take the three-cell columns, and
    // the labels and lines beyond them stay at zero.
    const std::vector<Case> cases = {
        {2, 4, {{10, 230, 35}, {240, 80, 35}}, {240}},
        {2, 0, {{10, 100, 20}, {110, 60, 20}}, {110}},
        {3, 4, {{10, 100, 20}, {110, 60, 20}, {170, 140, 20}}, {110, 170}},
        {4, 1, {{10, 100, 20}, {110, 55, 20}, {165, 55, 20}, {220, 90, 20}}, {110, 165, 220}},
        {5, 2, {{10, 80, 20}, {90, 55, 20}, {145, 55, 20}, {200, 55, 20}, {255, 55, 20}}, {90, 145, 200, 255}},
        {7, 4, {{10, 80, 35}, {90, 38, 35}, {128, 38, 35}, {166, 38, 35}, {204, 38, 35}, {242, 38, 35}, {280, 38, 35}},
         {90, 128, 166, 204, 242, 280}},
        {7, 2, {{10, 80, 20}, {90, 38, 20}, {128, 38, 20}, {166, 38, 20}, {204, 38, 20}, {242, 38, 20}, {280, 38, 20}},
         {90, 128, 166, 204, 242, 280}},
        {8, 3, {{10, 100, 20}, {110, 60, 20}, {170, 140, 20}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}},
         {110, 170, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("len " + std::to_string(c.len) + " type " + std::to_string(c.type));
        std::string tds;
        for (int i = 0; i < c.len; ++i) tds += "c" + std::to_string(i) + "$$";
        // The row is given twice so that row 1 is not the last one, which has its own height and
        // bottom picture.
        auto tab = loadedTab(c.type, {makeTable("t", {{c.len, tds}, {c.len, tds}})});
        auto cell = cellOf(tab, 0, 1);
        // viewsOf goes through the subviews in order, so label i is expected to be cell i.
        auto labels = viewsOf<UILabel>(cell->contentView());
        ASSERT_EQ(labels.size(), c.cells.size());
        for (std::size_t i = 0; i < labels.size(); ++i) {
            const CGRect f = labels[i]->frame();
            EXPECT_EQ((std::array<double, 3>{f.origin.x, f.size.width, f.size.height}), c.cells[i]) << "cell " << i;
            EXPECT_EQ(labels[i]->text(), "c" + std::to_string(i));
            // The higher rows of type 4 let a text wrap onto a second line.
            EXPECT_EQ(labels[i]->numberOfLines(), c.type == 4 ? 2 : 1);
        }
        // The background, the row's top line, then one vertical line per further cell.
        std::vector<double> lines;
        // A width of 1 picks out the vertical lines; the background and the top line are 310 and
        // 300 wide.
        for (const auto& img : viewsOf<UIImageView>(cell->contentView()))
            if (img->frame().size.width == 1) {
                lines.push_back(img->frame().origin.x);
                // A line spans the ordinary row height even where the labels are lower: three
                // cells in type 4 have labels of 20 beside lines of 35.
                EXPECT_EQ(img->frame().size.height, c.type == 4 ? 35 : 20);
            }
        EXPECT_EQ(lines, c.lines);
    }

    // A piece-count mismatch, len 0 and a non-numeric len: the background and line only.
    for (const auto& [len, tds] : std::vector<std::pair<int, std::string>>{{3, "a$$b$$"}, {2, "a$$b$$c$$"}, {0, "a$$"}, {0, ""}}) {
        SCOPED_TRACE(tds);
        auto tab = loadedTab(0, {makeTable("t", {{len, tds}})});
        auto cell = cellOf(tab, 0, 1);
        // Cells are drawn when the number of pieces equals len. "a$$b$$" is two pieces against 3,
        // "a$$b$$c$$" three against 2, and a len of 0 draws none with or without text.
        EXPECT_TRUE(viewsOf<UILabel>(cell->contentView()).empty());
        const auto images = viewsOf<UIImageView>(cell->contentView());
        // The frames below are read by index, so the count is asserted first. The single data row
        // is also the last, which is why its background is 30 high.
        ASSERT_EQ(images.size(), 2u);
        EXPECT_EQ(frameOf(images[0]), CGRectMake(5, 0, 310, 30)); // the last row's bottom picture
        EXPECT_EQ(frameOf(images[1]), CGRectMake(10, 0, 300, 1));
    }
}

TEST_F(StatsTableTest, CountyButtonsAtMostTwelve) {
    std::string thirteen;
    for (int i = 0; i < 13; ++i) thirteen += "县" + std::to_string(i) + ";";
    auto tab = loadedTab(0, {makeTable("rain", {{2, "a$$b$$"}})});
    // Each name ends with ";", so this is exactly thirteen names, one more than the block has room
    // for.
    tab->setT_area(thirteen);
    std::vector<int> tags;
    std::vector<std::string> names;
    // With one table the map row is section 1 and the county block section 2. Row 0 of the block
    // is its heading, so the buttons are in rows 1 to 3.
    for (long r = 1; r <= 3; ++r)
        for (const auto& b : viewsOf<UIButton>(cellOf(tab, 2, r)->contentView())) {
            tags.push_back(b->tag());
            names.push_back(b->titleForState(UIControlStateNormal));
            // Four buttons a row, 75 points apart. Tag 5 is the second button of the second row:
            // 10 + 75 * (5 % 4) = 85.
            EXPECT_EQ(b->frame().origin.x, 10 + 75 * (b->tag() % 4));
        }
    // The tags run on from row to row and so serve as the index into the county list. 县12, the
    // thirteenth name, gets no button.
    EXPECT_EQ(tags, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(names.back(), "县11");
    tab->setT_area("");
    // The three rows are still there without counties; they are just empty.
    for (long r = 1; r <= 3; ++r) EXPECT_TRUE(viewsOf<UIButton>(cellOf(tab, 2, r)->contentView()).empty());
    // The link of the first table only.
    const auto links = viewsOf<UIButton>(cellOf(tab, 0, 0)->contentView());
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links[0]->titleForState(UIControlStateNormal), "降雨量统计对比");
    // In the wind tab the button belongs to the second table, so the first title row must stay
    // without one.
    auto wind = loadedTab(1, {makeTable("max", {}), makeTable("all", {})});
    EXPECT_TRUE(viewsOf<UIButton>(cellOf(wind, 0, 0)->contentView()).empty());
    const auto map = viewsOf<UIButton>(cellOf(wind, 1, 0)->contentView());
    ASSERT_EQ(map.size(), 1u);
    EXPECT_EQ(map[0]->titleForState(UIControlStateNormal), "地图显示");
    EXPECT_EQ(map[0]->frame(), CGRectMake(225, 28, 82, 25));
}

TEST_F(StatsTableTest, QueryDatesAreTodayAndThreeDaysBeforeInChinaTime) {
    clock.advance(13.5 * 3600); // 2026-07-15 23:30 China time (15:30 UTC)
    // The dates and hours belong to the tab as it is loaded, so each time of day is checked on a
    // new tab.
    auto late = loadedTab(4);
    EXPECT_EQ(late->dateArray(), (std::vector<std::string>{"20260715", "20260714", "20260713", "20260712"}));
    EXPECT_EQ(late->toTimeHour(), "23");
    clock.advance(3600); // 00:30 of the 16th, still the 15th in UTC
    auto early = loadedTab(4);
    // China time is eight hours ahead of UTC, so 16:30 UTC is 00:30 of the next day. Dates taken
    // in UTC would still begin with the 15th.
    EXPECT_EQ(early->dateArray(), (std::vector<std::string>{"20260716", "20260715", "20260714", "20260713"}));
    // The defaults run from today at 00 to the current hour. Just after midnight both hours are
    // therefore "00".
    EXPECT_EQ(early->fromtimeDate(), "20260716");
    EXPECT_EQ(early->fromtimeHour(), "00");
    EXPECT_EQ(early->toTimeHour(), "00");
    // Hours have two digits, so they can be appended to the date as they are.
    ASSERT_EQ(early->hourArray().size(), 24u);
    EXPECT_EQ(early->hourArray().front(), "00");
    EXPECT_EQ(early->hourArray().back(), "23");
}

namespace {

// Checks, when told a row, that the picker has already left its parent and is still alive.
class PickRecorder : public NSObject, public TimePickDelegate {
public:
    // The picker is looked at during the call itself; after it returns, the order of leaving and
    // telling could no longer be seen.
    void selectTable_type(int row, int tag) override {
        picks.emplace_back(row, tag);
        auto p = picker.lock();
        aliveAndDetached = p && !p->superview();
    }
    // Weak on purpose: a strong reference here would keep the picker alive and make the check pass
    // whatever the picker does.
    Weak<TimePicker> picker;
    std::vector<std::pair<int, int>> picks;
    bool aliveAndDetached = false;
};

} // namespace

TEST_F(StatsTableTest, TimePickerPlacesItsListAndLeavesBeforeTellingTheRow) {
    auto parent = make<UIView>(UIScreen::mainScreen()->bounds());
    auto picker = make<TimePicker>(UIScreen::mainScreen()->bounds());
    picker->setDataArray_tag_tableFrame({"00", "01", "02"}, 1002, CGRectMake(75, 90, 100, 150));
    EXPECT_EQ(picker->bgImageView()->frame(), CGRectMake(75, 90, 100, 150));
    // The table lies inside the picture: 15 points below its top, 1 narrower, and ending at 105 +
    // 134 = 239, one point above the picture's bottom at 240.
    EXPECT_EQ(picker->tableView()->frame(), CGRectMake(75, 105, 99, 134));
    parent->addSubview(picker);
    EXPECT_EQ(picker->tableView()->numberOfRowsInSection(0), 3);
    EXPECT_EQ(picker->tableView()->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(1, 0)).size.height, 30);

    // Without a delegate a tap does nothing.
    picker->tableView_didSelectRowAtIndexPath(picker->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    // The picker stays in its parent, so it leaves only when there is someone to tell.
    EXPECT_EQ(picker->superview().get(), parent.get());

    auto recorder = make<PickRecorder>();
    recorder->picker = picker;
    picker->setDelegate(recorder);
    // Only the parent holds the picker while the row is handled.
    TimePicker* raw = picker.get();
    Weak<TimePicker> weak = picker;
    // From here the parent holds the last strong reference. Leaving the parent would destroy the
    // picker in the middle of its own method unless that method keeps it alive until the delegate
    // has been told.
    picker.reset();
    raw->tableView_didSelectRowAtIndexPath(raw->tableView().get(), NSIndexPath::indexPathForRow_inSection(2, 0));
    // The delegate gets the row together with the tag given with the data, which tells the four
    // query buttons apart.
    EXPECT_EQ(recorder->picks, (std::vector<std::pair<int, int>>{{2, 1002}}));
    EXPECT_TRUE(recorder->aliveAndDetached);
    // Whatever kept the picker alive during the call must be released by its end; a reference left
    // over would show here.
    EXPECT_TRUE(weak.expired());
    EXPECT_TRUE(parent->subviews().empty());
}

TEST_F(StatsTableTest, RainSumPopupAsksForTheCurrentCity) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(Json{{"city", "厦门"}, {"province", "福建"}, {"pCity", "厦门"}}, "crtCity");
    auto holder = make<UIView>(UIScreen::mainScreen()->bounds());
    auto dialog = make<jylDialog>(UIScreen::mainScreen()->bounds());
    holder->addSubview(dialog);
    // The times are year, month, day and hour in ten digits. The period text shows the same
    // values, with the month without its leading zero.
    dialog->getData_To("2026071500", "2026071510");
    ASSERT_TRUE(waitFor([&] { return !dialog->m_tjsd()->text().empty(); }));
    EXPECT_EQ(dialog->m_tjsd()->text(), "7月15日00时至7月15日10时");
    // Just the unit at the end is checked, as the amount is the service's own figure.
    EXPECT_EQ(dialog->m_jyzl()->text().substr(dialog->m_jyzl()->text().size() - 2), "mm");
    // The request as sent: ten-digit times and the current city's "city".
    const Json sent{{"h", {{"dt", "1"}, {"p", setting::sharedSetting()->app()}, {"n", "0"}, {"pt", "rainSum"}}},
                    {"b", {{"begTime", "2026071500"}, {"endTime", "2026071510"}, {"city", "厦门"}}}};
    // The cache is asked with the complete request, so an entry under exactly these parameters
    // shows that this request was the one sent.
    EXPECT_FALSE(ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, sent).is_null());

    // A reply without "b": "无" twice; a reply of another flag is ignored.
    dialog->didFinishDownloadData_withFlag(Json{{"h", {{"is", "1"}, {"pt", "rainSum"}}}}, jylDialog::kFlag);
    EXPECT_EQ(dialog->m_tjsd()->text(), "无");
    EXPECT_EQ(dialog->m_jyzl()->text(), "无");
    // The flag is not kFlag, so even a complete reply must leave "无" standing.
    dialog->didFinishDownloadData_withFlag(reply("rainSum", Json{{"tjsd", "x"}, {"jyzl", "y"}}), 1);
    EXPECT_EQ(dialog->m_tjsd()->text(), "无");

    // "返回" removes the dialog; a reply that comes after only fills its detached labels.
    auto late = make<jylDialog>(UIScreen::mainScreen()->bounds());
    holder->addSubview(late);
    // This reference keeps the label readable after the dialog itself is gone.
    const Ref<UILabel> period = late->m_tjsd();
    Weak<jylDialog> weak = late;
    // The delay makes sure that "返回" is tapped while the request is still open.
    service->delayNextReplies(0.5, 1, "rainSum");
    late->getData_To("2026071400", "2026071410");
    late->backButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    late.reset();
    // The one view left is the first dialog, which was not closed.
    EXPECT_EQ(holder->subviews().size(), 1u);
    ASSERT_TRUE(waitFor([&] { return !period->text().empty(); }));
    EXPECT_EQ(period->text(), "7月14日00时至7月14日10时");
    // Work still queued can hold the last reference to the dialog, so the loop runs empty before
    // the check that it has been released.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired());

    // Without a current city the service refuses: "无" and the no-data caption.
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("crtCity");
    auto none = make<jylDialog>(UIScreen::mainScreen()->bounds());
    holder->addSubview(none);
    none->getData_To("2026071500", "2026071510");
    ASSERT_TRUE(waitFor([&] { return !none->m_tjsd()->text().empty(); }));
    EXPECT_EQ(none->m_jyzl()->text(), "无");

    // A failed request is told; the fields stay empty until "返回".
    auto failed = make<jylDialog>(UIScreen::mainScreen()->bounds());
    holder->addSubview(failed);
    service->closeNextReplies(5, "rainSum");
    failed->getData_To("2026071500", "2026071510");
    // The manual clock is advanced at each poll so that timed steps can come due before the
    // failure is told.
    ASSERT_TRUE(waitFor([&] { clock.advance(1); return !panels.alerts.empty(); }, 20));
    EXPECT_EQ(panels.alerts.back().title, "晴屿");
    EXPECT_EQ(panels.alerts.back().message, "请检查网络连接！");
    EXPECT_EQ(panels.alerts.back().cancel, "确定");
    // This sets a failed request apart from a refused one, which writes "无" into both fields.
    EXPECT_EQ(failed->m_tjsd()->text(), "");
}
