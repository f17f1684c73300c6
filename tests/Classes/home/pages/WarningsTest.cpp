// The warning popup with its defence guide, the warnings page with its city chooser, the
// life-index page, the city warnings screen and the full-screen warning detail.
#include "PagesFixture.h"

#include "JIXDialog.h"
#include "NSString.h"
#include "PropertyList.h"
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "cityWarning.h"
#include "mainVCinfoV.h"
#include "mainVClifeV.h"
#include "warningInfoView.h"
#include "warningInfoViewController.h"

namespace {

// Checks the warning views and the life-index page by calling their methods directly and reading
// back labels, frames and row counts. Table pages are driven through their data source and
// delegate methods, so no touches or scrolling are simulated. Popups are looked up among the
// subviews of the fixture's host, and dialogs are taken from the page or screen that opened them.
// Animated steps finish when a test advances the manual clock. The small builders here supply
// records whose texts derive from one description, so expected strings can be worked out from the
// arguments.
Ref<dwsModel> warning(const std::string& desc, const std::string& ico, const std::string& colo = "") {
    auto w = make<dwsModel>();
    w->setDesc(desc);
    w->setIco(ico);
    w->setColo(colo);
    w->setInf(desc + "，请注意防范。");
    w->setPt("07-15 08:00");
    w->setPutStr("2026年07月15日08时发布");
    return w;
}

// Every label text under a view, depth first.
void collectTexts(const Ref<UIView>& v, std::vector<std::string>& out) {
    // Label texts are kept even when empty, while buttons count only with a title. A title may
    // turn up twice if the button also holds a label, which does no harm to a search for presence.
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
    if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && !b->currentTitle().empty()) out.push_back(b->currentTitle());
    for (auto& s : v->subviews()) collectTexts(s, out);
}
// A null view gives an empty list, so hasText on a page that was not built is false instead of a
// crash.
std::vector<std::string> texts(const Ref<UIView>& v) {
    std::vector<std::string> out;
    if (v) collectTexts(v, out);
    return out;
}
// Compares whole strings: "暴雨黄色预警" does not match a label reading "暴雨黄色预警（更新）". The popup tests
// rely on this to tell the two headings apart.
bool hasText(const Ref<UIView>& v, const std::string& t) {
    auto all = texts(v);
    return std::find(all.begin(), all.end(), t) != all.end();
}

// Uses plain TEST without the fixture, since it calls static functions and needs no window or
// service.
TEST(WarningTexts, TypeShareTextAndLevel) {
    // The type is what follows the last "：", or the whole text when there is none, as "A：B：暴雨" and
    // "暴雨预警" show. guideType also drops the bracketed ending.
    EXPECT_EQ(warningInfoView::warningType("福建省气象台发布：暴雨黄色预警（更新）"), "暴雨黄色预警（更新）");
    EXPECT_EQ(warningInfoView::guideType("福建省气象台发布：暴雨黄色预警（更新）"), "暴雨黄色预警");
    EXPECT_EQ(warningInfoView::warningType("A：B：暴雨"), "暴雨");
    EXPECT_EQ(warningInfoView::warningType("暴雨预警"), "暴雨预警");
    EXPECT_EQ(warningInfoView::warningType(""), "");

    // The placeholder is "-weather-。" with its full stop, so the warning's own punctuation is not
    // doubled. A template without it gets the text in front, and an empty one has a fixed ending.
    // With two placeholders the text goes in once and what follows the second is dropped: "a…b…c"
    // gives "aTEXTb".
    struct Case {
        const char *tpl, *expected;
    } cases[] = {
        {"分享：-weather-。来自晴屿", "分享：TEXT来自晴屿"},
        {"分享：-weather-。", "分享：TEXT"},
        {"来自晴屿", "TEXT来自晴屿"},
        {"", "TEXT@晴屿 "},
        {"a-weather-。b-weather-。c", "aTEXTb"},
    };
    for (const auto& c : cases) EXPECT_EQ(warningInfoView::shareText("TEXT", c.tpl), c.expected) << c.tpl;

    // The colour field wins when it is set. Otherwise the letter is the second piece of the icon
    // code split at "_": "02_O_x" gives "O". A code without "_" is returned whole, so "OY" stays
    // "OY".
    struct Level {
        const char *colo, *ico, *letter;
    } levels[] = {{"R", "02_Y", "R"}, {"", "02_Y", "Y"}, {"", "02_O_x", "O"}, {"", "OY", "OY"}, {"", "", ""}};
    for (const auto& l : levels) {
        auto w = warning("d", l.ico, l.colo);
        EXPECT_EQ(warningInfoViewController::levelLetter(*w), l.letter) << l.ico;
    }
    EXPECT_TRUE(warningInfoViewController::levelColor("Y")->isEqual(*UIColor::yellowColor()));
    // A letter outside the known levels falls back to white.
    EXPECT_TRUE(warningInfoViewController::levelColor("OY")->isEqual(*UIColor::whiteColor()));
}

// Adds nothing to PagesTest but gives the tests that open popups, screens and dialogs a name of
// their own.
class PopupTest : public PagesTest {};

TEST_F(PopupTest, ShowsTheWarningAndTurnsToItsGuide) {
    auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
    popup->setInfo(warning("福州市气象台发布：暴雨黄色预警（更新）", "02_Y"));
    popup->show(false);
    // show puts the popup into the host's view, where popups() finds it. Without animation the
    // panel has its final frame and full opacity at once, so the clock is not moved.
    ASSERT_EQ(popups<warningInfoView>().size(), 1u);
    EXPECT_EQ(popup->panelView()->frame(), CGRectMake(8, 66, 303, 357));
    EXPECT_EQ(popup->panelView()->alpha(), 1);
    EXPECT_TRUE(hasText(popup->yjxxView(), "暴雨黄色预警（更新）"));
    EXPECT_TRUE(hasText(popup->yjxxView(), "2026年07月15日08时发布"));
    EXPECT_TRUE(hasText(popup->yjxxView(), "防御指南"));

    popup->fyznClick();
    // The guide texts are looked up by icon code in the same table the popup uses, so rewording a
    // guide does not break this test.
    const Json entry = warningInfoView::fyznDic().at("02_Y");
    ASSERT_TRUE(popup->fyznView());
    // The guide takes the place of the warning page, which leaves its superview instead of staying
    // underneath.
    EXPECT_FALSE(popup->yjxxView()->superview());
    // The guide's heading is the type without "（更新）"; the exact comparison would fail if the
    // ending were still there.
    EXPECT_TRUE(hasText(popup->fyznView(), "暴雨黄色预警"));
    EXPECT_TRUE(hasText(popup->fyznView(), entry.at("standard").get<std::string>()));
    EXPECT_TRUE(hasText(popup->fyznView(), entry.at("fyzn").get<std::string>()));
    EXPECT_TRUE(hasText(popup->fyznView(), "知道了"));

    popup->hide(false);
    EXPECT_TRUE(popups<warningInfoView>().empty());
}

TEST_F(PopupTest, UnknownGuideAndAnimations) {
    // A weak reference lets the test see who keeps the popup alive: once the inner block ends, the
    // test holds no strong one.
    std::weak_ptr<warningInfoView> weak;
    {
        auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
        weak = popup;
        popup->setInfo(warning("无名预警", "99_X"));
        popup->show(true);
        // Read before the clock moves, when the opening animation has not yet gone beyond its
        // starting scale; half a second later the scale is exactly 1.
        EXPECT_LT(popup->panelView()->transform().a, 1.2);
        popup->fyznClick(); // no guide: empty texts, the page still builds
        EXPECT_TRUE(hasText(popup->fyznView(), "知道了"));
    }
    clock.advance(0.5);
    ASSERT_FALSE(weak.expired()); // the host keeps the popup
    EXPECT_EQ(weak.lock()->panelView()->alpha(), 1);
    EXPECT_EQ(weak.lock()->panelView()->transform().a, 1);
    // The popup is still in the host after 0.25 s and gone after 0.35 s, so the fade must end
    // between the two. A changed duration has to stay in that range or these steps need new times.
    weak.lock()->closePopInfoView(nullptr);
    clock.advance(0.25);
    EXPECT_EQ(popups<warningInfoView>().size(), 1u); // fading
    clock.advance(0.1);
    EXPECT_TRUE(popups<warningInfoView>().empty());
    // Nothing may hold on to the popup after its fade; a reference left in a finished animation
    // would show up here.
    EXPECT_TRUE(weak.expired());
}

TEST_F(PopupTest, ShareUsesTheTemplate) {
    // The template's "-weather-。" is replaced by the warning's information text, "暴雨黄色预警，请注意防范。",
    // which brings its own full stop. The result therefore has a single "。" before "下载晴屿".
    setting::sharedSetting()->setInfo_shareWeather("【晴屿】-weather-。下载晴屿");
    auto popup = warningInfoView::create(CGRectMake(8, 66, 303, 357));
    popup->setInfo(warning("暴雨黄色预警", "02_Y"));
    popup->show(false);
    popup->shareBtClick(nullptr);
    EXPECT_EQ(panels.shareSheets, 1);
    // The shared text is read back from the user defaults, where the share action leaves it.
    EXPECT_EQ(NSUserDefaults::standardUserDefaults()->stringForKey("shareContent"),
              "【晴屿】暴雨黄色预警，请注意防范。下载晴屿");
}

// A target of the city chooser.
struct ChooserTarget : NSObject {
    std::vector<std::string> chosen;
    // Just records the title of the pressed button. It does not close the dialog, so the test
    // closes it through the page.
    void closeDialog(const Ref<UIButton>& b) { chosen.push_back(b->currentTitle()); }
};

class InfoPageTest : public PagesTest {
protected:
    Ref<mainVCinfoV> page = mainVCinfoV::create(CGRectMake(0, 0, 320, 350));
    Ref<ChooserTarget> target = make<ChooserTarget>();
    // The target has to be set before the chooser opens, as its buttons report to it.
    InfoPageTest() { page->setM_target(target); }

    // Builds the three sections from counts; the numbered descriptions start at 0, so row 1 of a
    // section shows the record ending in "0". The two kinds of warning have different icon codes.
    static Ref<warningModel> model(int services, int province, int city, const std::string& citys = "") {
        auto m = make<warningModel>();
        std::vector<Ref<dwsModel>> sh, pr, ct;
        for (int i = 0; i < services; ++i) {
            auto s = make<dwsModel>();
            s->setDesc("防御指南" + std::to_string(i));
            s->setUrl(i == 0 ? "http://127.0.0.1:1/sh/fyzn.html" : "file:///etc/passwd");
            sh.push_back(s);
        }
        for (int i = 0; i < province; ++i) pr.push_back(warning("省预警" + std::to_string(i), "02_Y"));
        for (int i = 0; i < city; ++i) ct.push_back(warning("市预警" + std::to_string(i), "07_O"));
        m->setDws_sh_name("防御和专项服务");
        m->setDws_sh_list(sh);
        m->setDws_province_name("福建省预警");
        m->setDws_province_list(pr);
        m->setDws_city_name("福州市预警");
        m->setDws_city_list(ct);
        m->setCitys(citys);
        return m;
    }
    long rows(long s) { return page->tableView_numberOfRowsInSection(page->m_tableView().get(), s); }
    // NSIndexPath takes the row first, while these helpers take the section first; tap(1, 0) is
    // the heading of the province section.
    void tap(long s, long r) { page->tableView_didSelectRowAtIndexPath(page->m_tableView().get(), NSIndexPath(r, s)); }
    Ref<UITableViewCell> cell(long s, long r) {
        return page->tableView_cellForRowAtIndexPath(page->m_tableView().get(), NSIndexPath(r, s));
    }
    // The button tagged 100 is not a city and is left out, so the rest can be compared by position
    // with chooserCities.
    static std::vector<Ref<UIButton>> cityButtons(const Ref<JIXDialog>& dialog) {
        std::vector<Ref<UIButton>> found;
        for (auto& v : dialog->dialogView()->subviews())
            if (auto b = std::dynamic_pointer_cast<UIButton>(v); b && b->tag() != 100) found.push_back(b);
        return found;
    }
};

TEST_F(InfoPageTest, SectionsShowThreeUntilOpened) {
    // Row counts include the heading. Services and province show at most three records while
    // closed: 5 give 4 rows. The city section shows its full list: 4 give 5 rows. With no records
    // the province keeps its heading, while the other two sections have no rows.
    struct Case {
        int sh, pr, ct;
        long rows0, rows1, rows2;
    } cases[] = {{0, 0, 0, 0, 1, 0}, {2, 5, 4, 3, 4, 5}, {5, 3, 0, 4, 4, 0}};
    for (const auto& c : cases) {
        page->updateView(model(c.sh, c.pr, c.ct));
        EXPECT_EQ(rows(0), c.rows0);
        EXPECT_EQ(rows(1), c.rows1);
        EXPECT_EQ(rows(2), c.rows2);
    }
    page->updateView(nullptr);
    EXPECT_EQ(rows(0) + rows(1) + rows(2), 1); // the province heading alone

    page->updateView(model(5, 5, 0));
    // Closed, row 3 is the last of the section and has the closing background. Opened, the section
    // has 1 + 5 = 6 rows, so the same row lies in the middle and its background changes.
    EXPECT_EQ(rows(1), 4);
    auto texts3 = texts(cell(1, 3));
    EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(cell(1, 3)->backgroundView())->image(), UIImage::imageNamed("cellBg3.png"));
    tap(1, 0);
    EXPECT_EQ(page->expandSec(), 1);
    EXPECT_EQ(rows(1), 6);
    EXPECT_EQ(std::dynamic_pointer_cast<UIImageView>(cell(1, 3)->backgroundView())->image(), UIImage::imageNamed("cellBg2.png"));
    tap(0, 0); // one section in full at a time
    EXPECT_EQ(rows(0), 6);
    EXPECT_EQ(rows(1), 4);
    tap(0, 0);
    // A second tap on an open heading closes it, and -1 stands for no open section.
    EXPECT_EQ(page->expandSec(), -1);
    EXPECT_EQ(rows(0), 4);
}

TEST_F(InfoPageTest, WarningRowsOpenTheirPopups) {
    page->updateView(model(2, 1, 1));
    // Row 0 is the heading, so row 1 opens the first record.
    tap(1, 1);
    auto shown = popups<warningInfoView>();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0]->info()->desc(), "省预警0");
    tap(2, 1);
    // The first popup is still open; a further tap adds another one instead of replacing it.
    EXPECT_EQ(popups<warningInfoView>().size(), 2u);
    EXPECT_TRUE(hasText(cell(2, 1), "市预警0"));
    EXPECT_TRUE(hasText(cell(2, 1), "07-15 08:00"));
}

TEST_F(InfoPageTest, CityChooserMakesAButtonPerCity) {
    // The height is 92 plus 40 for each started row of three buttons: four cities need two rows,
    // 92 + 80 = 172, and one to three need 132. Empty pieces between semicolons make no button.
    struct Case {
        const char* citys;
        std::vector<std::string> cities;
        double height;
    } cases[] = {
        {"福州;厦门;泉州;漳州;", {"福州", "厦门", "泉州", "漳州"}, 172},
        {"福州;厦门;泉州", {"福州", "厦门", "泉州"}, 132}, // no trailing ";": the last city stays
        {"福州", {"福州"}, 132},
        {";;福州;;", {"福州"}, 132},
        {"", {}, 92},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.citys);
        EXPECT_EQ(mainVCinfoV::chooserCities(c.citys), c.cities);
        // One city warning is needed even though the chooser is what is tested: without any, the
        // city section has no heading to tap.
        page->updateView(model(0, 0, 1, c.citys));
        tap(2, 0); // the city heading opens the chooser
        auto dialog = page->dialog();
        ASSERT_TRUE(dialog);
        // Relies on the dialog's order of subviews, with the background first and the logo last.
        auto bg = std::dynamic_pointer_cast<UIImageView>(dialog->dialogView()->subviews()[0]);
        EXPECT_EQ(bg->frame().size.height, c.height);
        const double x0 = bg->frame().origin.x, y0 = bg->frame().origin.y;
        EXPECT_EQ(x0, 38);
        EXPECT_EQ(y0, 240 - c.height / 2);
        auto buttons = cityButtons(dialog);
        ASSERT_EQ(buttons.size(), c.cities.size());
        for (std::size_t i = 0; i < buttons.size(); ++i) {
            EXPECT_EQ(buttons[i]->currentTitle(), c.cities[i]);
            // Three buttons to a row, 73 apart across and 40 down; i / 3 is an integer division.
            // For the fourth of four cities, i = 3 gives x = 38 + 17 = 55 and, with y0 = 240 - 86
            // = 154, y = 154 + 50 + 40 = 244.
            EXPECT_EQ(buttons[i]->frame(), CGRectMake(x0 + 17 + 73 * double(i % 3), y0 + 50 + 40 * double(i / 3), 60, 30));
        }
        auto logo = dialog->dialogView()->subviews().back();
        EXPECT_EQ(logo->frame().origin.y, y0 + c.height - 50);
        if (!buttons.empty()) {
            // Fires the control event itself, so the button's link to the target is tested along
            // with its title.
            buttons.back()->sendActionsForControlEvents(UIControlEventTouchUpInside);
            EXPECT_EQ(target->chosen.back(), c.cities.back());
        }
        page->closeDialog();
        // The dialog goes away with an animation; the clock must pass its end before the next case
        // opens another one.
        clock.advance(0.5);
        EXPECT_FALSE(dialog->superview());
        EXPECT_FALSE(JIXDialog::maskWindow());
    }
}

class LifePageTest : public PagesTest {
protected:
    // The page is not added to the host; its table methods are called directly, with section 0 as
    // the single section used.
    Ref<mainVClifeV> page = mainVClifeV::create(CGRectMake(0, 0, 320, 350));
    long rows() { return page->tableView_numberOfRowsInSection(page->m_tableView().get(), 0); }
    double height(long r) { return page->tableView_heightForRowAtIndexPath(page->m_tableView().get(), NSIndexPath(r, 0)); }
    void tap(long r) { page->tableView_didSelectRowAtIndexPath(page->m_tableView().get(), NSIndexPath(r, 0)); }
    static Ref<idexModel> index(const std::string& ico, const std::string& inf) {
        auto i = make<idexModel>();
        i->setIco(ico);
        i->setNm("舒适度");
        i->setDesc("较舒适");
        i->setInf(inf);
        return i;
    }
};

TEST_F(LifePageTest, OneRowOpensAtATime) {
    // No list at all hides the page, and a list shows it again.
    page->updateView(std::nullopt);
    EXPECT_TRUE(page->isHidden());
    page->updateView(std::vector<Ref<idexModel>>{index("/ico/shzs/ssdzs.png", "白天天气晴好，感觉舒适。"),
                                                 index("/ico/shzs/unknown.png", "")});
    EXPECT_FALSE(page->isHidden());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(height(0), 60);
    tap(0);
    // An opened row grows to fit its advice. An empty advice adds just 5 to the closed height of
    // 60, so the first row, which has text, must exceed 65.
    EXPECT_GT(height(0), 65);
    EXPECT_EQ(height(1), 60);
    tap(1);
    EXPECT_EQ(page->expandRow(), 1);
    // Opening the second row has closed the first, which is back at its closed height.
    EXPECT_EQ(height(0), 60);
    EXPECT_EQ(height(1), 65); // no advice
    tap(1);
    EXPECT_EQ(page->expandRow(), -1);
}

TEST_F(LifePageTest, IconsFromTheTableOrTheFileServer) {
    useFileServer();
    // The table is a global, so it is emptied at the end of the test to keep the entry from
    // reaching later ones.
    gLifeIndexIconTable = {{"/ico/shzs/ssdzs.png", "zs_01.png"}};
    page->updateView(std::vector<Ref<idexModel>>{index("/ico/shzs/ssdzs.png", "a"), index("/ico/shzs/other.png", "b")});
    auto iconOf = [&](long r) {
        auto cell = page->tableView_cellForRowAtIndexPath(page->m_tableView().get(), NSIndexPath(r, 0));
        // Takes the icon to be the first subview of the cell's content view.
        return std::dynamic_pointer_cast<UIImageView>(cell->contentView()->subviews()[0]);
    };
    EXPECT_EQ(iconOf(0)->image(), UIImage::imageNamed("zs_01.png"));
    // An icon found in the table comes from the bundled images and sets no URL. One that is not
    // found gets the file server's base followed by its path; the check covers the ending, as the
    // front depends on the local service's address.
    EXPECT_EQ(iconOf(0)->imageURL(), "");
    EXPECT_TRUE(hasSuffix(iconOf(1)->imageURL(), "/files/ico/shzs/other.png"));
    gLifeIndexIconTable.clear();
}

TEST_F(PopupTest, CityWarningsScreen) {
    auto screen = make<cityWarning>();
    auto m = make<warningModel>();
    m->setDws_city_name("厦门市预警");
    screen->setData(m);
    // The view is asked for before the table is read, because the table belongs to it. The raw
    // table pointer taken next is valid while the screen holds the table.
    screen->view();
    auto table = screen->tableView().get();
    EXPECT_EQ(screen->tableView_numberOfRowsInSection(table, 0), 1); // the heading alone
    EXPECT_TRUE(hasText(screen->tableView_cellForRowAtIndexPath(table, NSIndexPath(0, 0)), "厦门市预警"));
    m->setDws_city_list({warning("厦门市气象台发布：大风蓝色预警", "05_B")});
    // The list was changed on the same model object, and the data is set again before the rows are
    // counted: heading plus one warning.
    screen->setData(m);
    EXPECT_EQ(screen->tableView_numberOfRowsInSection(table, 0), 2);
    EXPECT_EQ(screen->tableView_heightForRowAtIndexPath(table, NSIndexPath(1, 0)), 50);
    // A tap on the heading opens nothing; row 1 stands for the first warning in the list.
    screen->tableView_didSelectRowAtIndexPath(table, NSIndexPath(0, 0));
    EXPECT_TRUE(popups<warningInfoView>().empty());
    screen->tableView_didSelectRowAtIndexPath(table, NSIndexPath(1, 0));
    ASSERT_EQ(popups<warningInfoView>().size(), 1u);
    EXPECT_EQ(popups<warningInfoView>()[0]->info()->ico(), "05_B");
}

TEST_F(PopupTest, FullScreenDetailGuideDialog) {
    auto screen = make<warningInfoViewController>();
    screen->setInfo(warning("大风蓝色预警", "05_B"));
    screen->view();
    EXPECT_FALSE(screen->getShouldHideMenu());
    screen->fyznClick();
    // This screen shows the guide in a dialog of its own, not by turning a popup's page, so the
    // text is searched under the dialog's view.
    auto dialog = screen->dialog();
    ASSERT_TRUE(dialog);
    const Json entry = warningInfoView::fyznDic().at("05_B");
    EXPECT_TRUE(hasText(dialog->dialogView(), entry.at("fyzn").get<std::string>()));
    screen->closeDialog();
    // Closing is animated, so the dialog leaves its superview once the clock has moved on.
    clock.advance(0.5);
    EXPECT_FALSE(dialog->superview());
}

} // namespace
