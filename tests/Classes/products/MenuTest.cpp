// The products tab: the catalogue and its province strip, the plug-in grid and its dispatch.
#include "ProductsFixture.h"

#include "Fjfx.h"
#include "JXYuntuVC.h"
#include "LeiDaVC.h"
#include "NSUserDefaults.h"
#include "PluginDetailVC.h"
#include "PluginViewController.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "UIScreen.h"
#include "YuntuVC.h"
#include "ZYNetworkHelper.h"
#include "qixiangVC.h"
#include "setting.h"

namespace {

// The id is kept as text because the dispatch test below also feeds it values such as "abc", which
// are not numbers at all.
Ref<PluginModel> plugin(const std::string& id, const std::string& name = "产品", const std::string& url = "") {
    auto p = make<PluginModel>();
    p->setPluginID(id);
    p->setName(name);
    p->setUrl(url);
    p->setIco("plug_leida.png");
    return p;
}

// Channel ids run upward from 5000, while the others cycle through 6001 to 6008: with 12 others,
// items 8 to 11 repeat 6001 to 6004. The grid tests therefore rely on counts and positions, not on
// unique ids.
Ref<ProvincePlugsModel> set(const std::string& name, int channels, int others = 0, const std::string& title = "气象产品") {
    auto s = make<ProvincePlugsModel>();
    s->setName(name);
    s->setTitle(title);
    s->setTitleSub("专业服务");
    std::vector<Ref<PluginModel>> a, b;
    for (int i = 0; i < channels; ++i) a.push_back(plugin(std::to_string(5000 + i)));
    for (int i = 0; i < others; ++i) b.push_back(plugin(std::to_string(6001 + i % 8)));
    s->setChannels(a);
    s->setChannelsSub(b);
    return s;
}


} // namespace

TEST(Catalogue, TheLastSetOfTheCitysProvinceIsChosen) {
    // Sets 1 and 3 share a province so that the last match can be told from the first. A
    // "channels" value that is not a list leaves its set in place with no channels, while an entry
    // that is not an object is dropped, so four entries give three sets.
    const Json root = {{"provincePlugs",
                        Json::array({Json{{"id", "1"}, {"name", "福建省"}, {"title", "甲"}, {"channels", Json::array({Json{{"id", 5000}, {"name", "雷达"}}})}},
                                     Json{{"id", "2"}, {"name", "海南省"}, {"channels_other", Json::array({Json{{"id", "6001"}}})}},
                                     Json{{"id", "3"}, {"name", "福建省"}, {"channels", "not a list"}},
                                     "not a set"})}};
    const auto sets = qixiangVC::catalogueFromJson(root);
    ASSERT_EQ(sets.size(), 3u);
    EXPECT_EQ(sets[0]->channels().at(0)->pluginID(), "5000") << "a number reads as its text";
    EXPECT_TRUE(sets[1]->channelsSub().empty()) << "the menu reads no second lists";
    EXPECT_TRUE(sets[2]->channels().empty());
    struct Case {
        std::string province;
        std::optional<int> index;
    };
    // The city's province comes without the suffix that the set names carry. "福建" matches indexes
    // 0 and 2 and yields 2, although that set has no channels. An empty province has to give no
    // index instead of matching every name.
    for (const Case& c : {Case{"福建", 2}, Case{"海南", 1}, Case{"北京", std::nullopt}, Case{"", std::nullopt}}) {
        SCOPED_TRACE(c.province);
        EXPECT_EQ(qixiangVC::indexOfProvince(sets, c.province), c.index);
    }
    // "海南省" loses its last character before "气象" is added, but "广西壮族自治区" keeps its full name.
    EXPECT_EQ(qixiangVC::titleForSetName("海南省"), "海南气象");
    EXPECT_EQ(qixiangVC::titleForSetName("广西壮族自治区"), "广西壮族自治区气象");
    // A root that is an array instead of an object yields no sets.
    EXPECT_TRUE(qixiangVC::catalogueFromJson(Json::array()).empty());
}

TEST(Dispatch, IdsChooseTheirProductAndEdition) {
    using A = PluginViewController::Action;
    struct Case {
        int id;
        A action;
        int edition;
    };
    // The thousands digit sets the edition: 5xxx gives 200, 6xxx 201, 4xxx 202 and 3xxx 203. It
    // does so even where no action exists, so 3000 pairs None with 203, while 0 and -1 give
    // edition 0. The last digits alone do not fix the action: 3004 is tflj but 4004 is tqzs.
    const Case cases[] = {
        {3001, A::qxld, 203}, {4001, A::qxld, 202}, {5000, A::qxld, 200}, {6001, A::qxld, 201}, {3002, A::wxyt, 203},
        {4002, A::wxyt, 202}, {3004, A::tflj, 203}, {4004, A::tqzs, 202}, {4003, A::zdsk, 202}, {5002, A::hytq, 200},
        {6003, A::hytq, 201}, {4005, A::wdtj, 202}, {4006, A::ylfb, 202}, {5006, A::yqwd, 200}, {5008, A::qxfw, 200},
        {5009, A::fjfx, 200}, {5010, A::qxwb, 200}, {5011, A::qxwb, 200}, {6008, A::ztyb, 201}, {3006, A::szyb, 203},
        {3000, A::None, 203}, {4000, A::None, 202}, {3007, A::None, 203}, {5012, A::None, 200}, {6009, A::None, 201},
        {0, A::None, 0}, {-1, A::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(PluginViewController::actionForPluginID(c.id), c.action);
        EXPECT_EQ(PluginViewController::editionForPluginID(c.id), c.edition);
    }
}

TEST_F(ProductsTest, GridShapeFollowsTheSetShown) {
    auto grid = make<PluginViewController>();
    grid->view();
    auto* table = grid->tableView().get();
    struct Case {
        std::vector<Ref<ProvincePlugsModel>> sets;
        int stored;
        long sections, rows0, rows1;
        double header0, header1;
        int shown;
    };
    // Rows are the item count divided by four, rounded up: 5 channels need 2 rows, 4 need 1 and 9
    // others need 3. A stored index outside the list, such as 7 for three sets or -2 for one,
    // shows set 0. A set without others still has two sections, the second with no rows and no
    // header; no sets at all means no sections.
    const Case cases[] = {
        {{set("福建省", 5)}, 0, 2, 2, 0, 30, 0, 0},
        {{set("福建省", 4, 9)}, 0, 2, 1, 3, 30, 30, 0},
        {{set("a", 1), set("b", 2), set("c", 3)}, 7, 2, 1, 0, 30, 0, 0},
        {{set("a", 1), set("b", 8)}, 1, 2, 2, 0, 30, 0, 1},
        {{set("a", 1)}, -2, 2, 1, 0, 30, 0, 0},
        {{}, 0, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.sets.size() << " sets, stored " << c.stored);
        // The index is stored before the sets are handed over, because the shown index is compared
        // right after setDataSource.
        setting::sharedSetting()->setProvinceIndex(c.stored);
        grid->setDataSource(c.sets);
        EXPECT_EQ(grid->m_provinceIndex(), c.shown);
        EXPECT_EQ(grid->numberOfSectionsInTableView(table), c.sections);
        EXPECT_EQ(grid->tableView_numberOfRowsInSection(table, 0), c.rows0);
        EXPECT_EQ(grid->tableView_numberOfRowsInSection(table, 1), c.rows1);
        EXPECT_EQ(grid->tableView_heightForHeaderInSection(table, 0), c.header0);
        EXPECT_EQ(grid->tableView_heightForHeaderInSection(table, 1), c.header1);
        EXPECT_EQ(bool(grid->tableView_viewForHeaderInSection(table, 1)), c.header1 > 0);
    }

    // Cells: four icons a row, tags section × 1000 + item, captions under them.
    grid->setDataSource({set("福建省", 5, 12, "福建气象产品")});
    // Row 2 of section 1 starts at item 2 × 4 = 8, so its tags run from 1 × 1000 + 8 to 1011. The
    // last case above left index 0 stored, which selects the single set given here.
    auto cell = grid->tableView_cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow_inSection(2, 1));
    std::vector<int> tags;
    for (const auto& v : cell->contentView()->subviews()) {
        // Captions share the content view with the icons; the cast lets only the buttons through.
        auto b = std::dynamic_pointer_cast<UIButton>(v);
        if (!b) continue;
        tags.push_back(b->tag());
        if (b->tag() == 1011) {
            // Columns are 72 points apart from x = 25, so the fourth icon starts at 25 + 216 =
            // 241.
            EXPECT_EQ(b->frame(), CGRectMake(25 + 72 * 3, 5, 50, 50));
        }
    }
    EXPECT_EQ(tags, std::vector<int>({1008, 1009, 1010, 1011}));
    auto last = grid->tableView_cellForRowAtIndexPath(table, NSIndexPath::indexPathForRow_inSection(1, 0));
    EXPECT_EQ(last->contentView()->subviews().size(), 2u) << "one icon and its caption in the second row";

    // The heading line sits further left under a four-character title.
    for (const auto& [title, x] : {std::pair<std::string, double>{"福建气象产品", 112}, {"气象产品", 62}}) {
        grid->setDataSource({set("福建省", 5, 0, title)});
        auto header = grid->tableView_viewForHeaderInSection(table, 0);
        ASSERT_TRUE(header);
        // The line is looked up by position, so it must remain the header's first subview.
        auto line = std::dynamic_pointer_cast<UIImageView>(header->subviews().at(0));
        ASSERT_TRUE(line);
        EXPECT_EQ(line->frame().origin.x, x) << title;
    }
}

TEST_F(ProductsTest, TappedIconsOpenTheirScreensConfiguredForTheEdition) {
    setCurrentCity("福州", "福建");
    showHome();
    auto grid = make<PluginViewController>();
    grid->view();
    struct Case {
        std::string id;
        std::string screen; // "" nothing opens
        int plugin, count;
    };
    // The count follows the edition: 5 for 203, 8 for 201 and 6 for 202. Although 3002, 4002 and
    // 6002 share the action wxyt, 4002 opens JXYuntuVC and the other two YuntuVC. Ids with no
    // action, and text that is not a number, must leave the home screen on top.
    const Case cases[] = {
        {"3001", "<LeiDaVC>", 203, 5}, {"6001", "<LeiDaVC>", 201, 8}, {"4001", "<LeiDaVC>", 202, 6},
        {"4002", "<JXYuntuVC>", 202, 6}, {"6002", "<YuntuVC>", 201, 8}, {"3002", "<YuntuVC>", 203, 5},
        {"5009", "<Fjfx>", 0, 0}, {"3000", "", 0, 0}, {"4000", "", 0, 0}, {"3007", "", 0, 0},
        {"5012", "", 0, 0}, {"6009", "", 0, 0}, {"0", "", 0, 0}, {"-1", "", 0, 0}, {"abc", "", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        auto s = make<ProvincePlugsModel>();
        s->setChannels({plugin(c.id)});
        setting::sharedSetting()->setProvinceIndex(0);
        grid->setDataSource({s});
        auto button = make<UIButton>(CGRectZero);
        // This button stands outside the grid, so the tag alone tells pluginAction which item was
        // tapped: 0 is section 0, item 0.
        button->setTag(0);
        grid->pluginAction(button.get());
        settle();
        if (c.screen.empty()) {
            EXPECT_EQ(top(), mainVC);
            continue;
        }
        // The case has to stop here if nothing opened, since tapBack works on whichever screen is
        // on top.
        ASSERT_NE(top(), mainVC);
        EXPECT_EQ(top()->description(), c.screen);
        if (auto radar = std::dynamic_pointer_cast<LeiDaVC>(top())) {
            EXPECT_EQ(radar->plugin(), c.plugin);
            EXPECT_EQ(radar->leidaCount(), c.count);
        } else if (auto cloud = std::dynamic_pointer_cast<YuntuVC>(top())) {
            EXPECT_EQ(cloud->plugin(), c.plugin);
            EXPECT_EQ(cloud->yuntuCount(), c.count);
        } else if (auto typed = std::dynamic_pointer_cast<JXYuntuVC>(top())) {
            EXPECT_EQ(typed->plugin(), c.plugin);
            EXPECT_EQ(typed->yuntuCount(), c.count);
        }
        tapBack();
        settle();
        // Replies arrive over real connections, which the manual clock does not drive, so the
        // opened screen's requests are finished before the next case begins.
        ASSERT_TRUE(waitForIdle());
        EXPECT_EQ(top(), mainVC);
    }

    // Web plug-ins open as a modal page with their caption and address.
    auto s = make<ProvincePlugsModel>();
    s->setChannels({plugin("5010", "气象微博", "http://127.0.0.1:8099/sh/qxwb.html")});
    grid->setDataSource({s});
    auto button = make<UIButton>(CGRectZero);
    // The button's tag is left at its initial 0, which again means the first item of the first
    // section.
    grid->pluginAction(button.get());
    settle();
    // The page is presented modally, so it is found through the home screen and not on top of the
    // navigation stack.
    auto page = std::dynamic_pointer_cast<PluginDetailVC>(mainVC->presentedViewController());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->titleLabel()->text(), "气象微博");
    EXPECT_EQ(page->loadedAddress(), "http://127.0.0.1:8099/sh/qxwb.html");
    EXPECT_FALSE(menuShown());
    page->backAction();
    // Dropping the test's own reference keeps it from holding the page alive through the
    // dismissal.
    page.reset();
    settle();
    EXPECT_TRUE(menuShown());
}

TEST_F(ProductsTest, ProductsTabShowsTheCitysProvinceAndItsStripSwitchesTheSet) {
    setCurrentCity("福州", "福建");
    setting::sharedSetting()->setProvinceIndex(3);
    auto menu = openProductsTab();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(menuShown()) << "the product menu keeps the bottom menu";
    EXPECT_EQ(menu->titleButton()->titleForState(UIControlStateNormal), "福建气象");
    // The stored 3 was a possible index among the four sets, so reading 0 here shows that the
    // city's province decided and the older choice was overwritten.
    EXPECT_EQ(setting::sharedSetting()->provinceIndex(), 0);
    ASSERT_EQ(menu->pluginVC()->tableData().size(), 4u);
    EXPECT_EQ(menu->pluginVC()->tableView_numberOfRowsInSection(menu->pluginVC()->tableView().get(), 0), 3);
    const CGRect gridFrame = menu->pluginVC()->view()->frame();

    // Two quick taps on the title open the strip once.
    menu->titleButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    // Only 0.1 seconds pass, so the second tap comes before the settling below. If it acted as a
    // toggle, the strip would be closed at the next assertion.
    clock.advance(0.1);
    menu->titleButton()->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle(0.5);
    ASSERT_TRUE(menu->isShowingProvince());
    ASSERT_TRUE(menu->pluginList());
    EXPECT_EQ(menu->pluginList()->buttons().size(), 4u);
    // The inset moves the top edge down by 84 points and the bottom edge up by 84, so the grid
    // loses 168 points of height and keeps its width.
    EXPECT_EQ(menu->pluginVC()->view()->frame(), CGRectInset(gridFrame, 0, 84));

    // The current set's button closes the strip and saves nothing.
    auto defaultsBefore = setting::sharedSetting()->provinceIndex();
    // Strip buttons follow the order of the sets, so button 0 stands for the province already
    // shown.
    menu->pluginList()->buttons()[0]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle(0.5);
    EXPECT_FALSE(menu->isShowingProvince());
    EXPECT_FALSE(menu->pluginList());
    EXPECT_EQ(menu->pluginVC()->view()->frame(), gridFrame);
    EXPECT_EQ(setting::sharedSetting()->provinceIndex(), defaultsBefore);

    // "海南省" switches the set, and the choice is kept in the settings file.
    menu->provinceAction();
    settle(0.5);
    // The earlier list went away when the strip closed, so the buttons must be fetched anew after
    // each opening.
    menu->pluginList()->buttons()[1]->sendActionsForControlEvents(UIControlEventTouchUpInside);
    settle(0.5);
    EXPECT_FALSE(menu->isShowingProvince());
    EXPECT_EQ(menu->titleButton()->titleForState(UIControlStateNormal), "海南气象");
    EXPECT_EQ(menu->pluginVC()->m_provinceIndex(), 1);
    // Reading the file itself, and not the shared setting, proves that the choice reached the disk
    // and not just memory.
    const auto saved = PropertyList::readFile(home.documents() + "/setting.plist");
    ASSERT_TRUE(saved);
    EXPECT_EQ(jsonString(*saved, "provinceIndex"), "1");
}
