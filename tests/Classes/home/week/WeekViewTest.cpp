// The week view's rows and how it moves the bottom menu, on both screen heights.
#include "ScreenTest.h"

#include "Globals.h"
#include "MenuViewController.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UINavigationController.h"
#include "UITableViewCell.h"
#include "aWeekWeather.h"

namespace {

Ref<FcModel> day(const std::string& lowt, const std::string& dayIco, const std::string& nightIco) {
    auto d = make<FcModel>();
    d->setGdt("7月15日");
    d->setWeek("周三");
    d->setHigt("33");
    d->setLowt(lowt);
    d->setWd_daytime("多云");
    d->setWd_daytime_ico(dayIco);
    d->setWd_night("晴");
    d->setWd_night_ico(nightIco);
    return d;
}

class WeekViewTest : public ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        gWeatherIconTable = {{"01", "w01.png"}, {"n00", "n00.png"}};
    }
    void TearDown() override {
        nav.reset();
        ImageNameTable().swap(gWeatherIconTable);
        ScreenTest::TearDown();
    }
    Ref<aWeekWeather> show(const std::vector<Ref<FcModel>>& days) {
        auto root = make<UIViewController>();
        nav = UINavigationController::withRootViewController(root);
        window->setRootViewController(nav);
        auto week = make<aWeekWeather>();
        week->setData(days);
        nav->pushViewController_animated(week, false);
        advance(0.5);
        week->m_tableView()->layoutIfNeeded();
        return week;
    }
    static Ref<UITableViewCell> cell(const Ref<aWeekWeather>& w, long row) {
        return w->m_tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(row, 0));
    }
    // The cell's image views and labels in the order they were added.
    static std::vector<Ref<UIImageView>> images(const Ref<UITableViewCell>& c) {
        std::vector<Ref<UIImageView>> out;
        std::function<void(const Ref<UIView>&)> walk = [&](const Ref<UIView>& v) {
            if (auto i = std::dynamic_pointer_cast<UIImageView>(v); i && v->frame().size.width <= 180) out.push_back(i);
            for (auto& s : v->subviews()) walk(s);
        };
        walk(c->contentView());
        return out;
    }
    static std::vector<Ref<UILabel>> labels(const Ref<UITableViewCell>& c) {
        std::vector<Ref<UILabel>> out;
        for (auto& v : c->contentView()->subviews())
            if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l);
        return out;
    }
    Ref<UINavigationController> nav;
};

TEST_F(WeekViewTest, RowsShowEachDayWithItsNightAndIcons) {
    auto week = show({day("25", "01", "00"), day("", "01", "00"), day("24", "99", "77"), day("23", "01", "00"),
                      day("22", "01", "00"), day("21", "01", "00")});
    EXPECT_EQ(week->m_tableView()->numberOfRowsInSection(0), 6);
    auto first = cell(week, 0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->reuseIdentifier(), "infoView0_0");
    auto l = labels(first);
    ASSERT_EQ(l.size(), 3u);
    EXPECT_EQ(l[0]->text(), "7月15日(周三)");
    EXPECT_EQ(l[1]->text(), "33℃  多云");
    EXPECT_EQ(l[2]->text(), "25℃\n晴");
    auto i = images(first);
    ASSERT_EQ(i.size(), 2u);
    EXPECT_EQ(i[0]->image(), UIImage::imageNamed("week_w01.png"));
    EXPECT_EQ(i[0]->frame(), CGRectMake(-60, -90, 180, 180));
    EXPECT_EQ(i[1]->image(), UIImage::imageNamed("n00.png"));

    // No low temperature: no night text, but the night icon.
    auto second = cell(week, 1);
    EXPECT_EQ(labels(second)[2]->text(), "");
    EXPECT_EQ(images(second)[1]->image(), UIImage::imageNamed("n00.png"));
    // Codes the table does not know leave their icons empty.
    auto third = cell(week, 2);
    EXPECT_EQ(images(third)[0]->image(), nullptr);
    EXPECT_EQ(images(third)[1]->image(), nullptr);
}

// The row's window onto the large day icon shows a whole glyph: every drawn pixel of each
// day icon the table names lies inside the window, clear of its edges.
TEST_F(WeekViewTest, TheDayIconsWindowShowsTheWholeGlyph) {
    std::vector<std::string> codes;
    for (int c = 0; c <= 20; ++c) codes.push_back((c < 10 ? "0" : "") + std::to_string(c));
    codes.push_back("29");
    std::vector<Ref<FcModel>> days;
    for (const std::string& c : codes) {
        gWeatherIconTable[c] = "w" + c + ".png";
        days.push_back(day("25", c, "00"));
    }
    auto week = show(days);
    for (std::size_t row = 0; row < codes.size(); ++row) {
        SCOPED_TRACE("w" + codes[row] + ".png");
        auto c = week->tableView_cellForRowAtIndexPath(week->m_tableView().get(),
                                                       NSIndexPath::indexPathForRow_inSection(long(row), 0));
        ASSERT_TRUE(c);
        auto icon = images(c).at(0);
        auto window = icon->superview();
        ASSERT_TRUE(window && window->clipsToBounds());
        auto image = icon->image();
        ASSERT_TRUE(image);
        // The window in the icon view's points, and the drawn pixels' box in the same points.
        const CGRect shown = window->convertRect_toView(window->bounds(), icon.get());
        const double toView = icon->bounds().size.width / image->pixelWidth();
        int x0 = image->pixelWidth(), y0 = image->pixelHeight(), x1 = -1, y1 = -1;
        for (int y = 0; y < image->pixelHeight(); ++y)
            for (int x = 0; x < image->pixelWidth(); ++x)
                if (image->pixelAt(x, y).a > 8) x0 = std::min(x0, x), y0 = std::min(y0, y), x1 = std::max(x1, x), y1 = std::max(y1, y);
        ASSERT_GE(x1, 0);
        EXPECT_GT(x0 * toView, shown.origin.x + 1);
        EXPECT_GT(y0 * toView, shown.origin.y + 1);
        EXPECT_LT((x1 + 1) * toView, shown.origin.x + shown.size.width - 1);
        EXPECT_LT((y1 + 1) * toView, shown.origin.y + shown.size.height - 1);
        // A glyph of the row's size, not a speck.
        EXPECT_GT((y1 + 1 - y0) * toView, shown.size.height / 2);
    }
}

TEST_F(WeekViewTest, AnEmptyListShowsAnEmptyTable) {
    auto week = show({});
    EXPECT_EQ(week->m_tableView()->numberOfRowsInSection(0), 0);
}

// The table reaches the screen's foot on both heights; on the taller screen the six days fit
// whole (no row cut off by the table's edge, no empty band below it).
TEST_F(WeekViewTest, TheTableFillsTheScreenToItsFoot) {
    for (int h : {480, 568}) {
        SCOPED_TRACE(h);
        UIScreen::configure(h, 1);
        window->setFrame(CGRectMake(0, 0, 320, h));
        std::vector<Ref<FcModel>> days;
        for (int i = 0; i < 6; ++i) days.push_back(day("25", "01", "00"));
        auto week = show(days);
        auto table = week->m_tableView();
        const CGRect onScreen = table->convertRect_toView(table->bounds(), nullptr);
        EXPECT_DOUBLE_EQ(onScreen.origin.y + onScreen.size.height, h);
        const CGRect last = table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(5, 0));
        if (h == 568) {
            EXPECT_LE(last.origin.y + last.size.height, table->bounds().size.height);
        }
        week->backClick();
        advance(0.5);
    }
}

TEST_F(WeekViewTest, TheMenuSlidesBetweenTheBottomAndBelowTheScreen) {
    for (int h : {480, 568}) {
        SCOPED_TRACE(h);
        UIScreen::configure(h, 1);
        auto menu = MenuViewController::sharedMenuVC()->view();
        auto week = show({day("25", "01", "00")});
        EXPECT_EQ(menu->frame(), CGRectMake(0, h, 320, 50));
        week->backClick();
        EXPECT_EQ(menu->frame(), CGRectMake(0, h - 50, 320, 50));
        advance(0.5);
        EXPECT_EQ(nav->viewControllers().size(), 1u);
    }
}

} // namespace
