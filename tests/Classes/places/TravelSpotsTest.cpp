/*
 * Tests the scenic spot screens from the picker to a spot's weather page and the list of
 * favourites, against an in-process service. A test starts on the home screen its constructor
 * shows, goes through openTravel to the picker, and from there to a spot page or the favourites.
 * The screen accessors cast whatever controller is on top of the stack, so they also tell which
 * screen is showing. Saved spots live in the user defaults, and the tests write them before
 * opening the page that depends on them. clock.advance moves screen changes and timers on, while
 * settle waits for the service's replies.
 */
#include "PlacesFixture.h"

#include "MenuViewController.h"
#include "NSNotificationCenter.h"
#include "NSPaths.h"
#include "ProgressOverlay.h"
#include "ToolViewContoller.h"
#include "TravelViewController.h"
#include "UILabel.h"
#include "UITextField.h"
#include "XMLParser.h"
#include "addLovelyCityController.h"
#include "collectTravelController.h"
#include "moreTravelController.h"
#include "setting.h"

#include <algorithm>

namespace {
// Walks the view tree depth first, a view before its children, so the texts come out in subview
// order and a test can compare the whole list.
void collect(const Ref<UIView>& v, std::vector<std::string>& out) {
    if (auto l = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(l->text());
    for (auto& s : v->subviews()) collect(s, out);
}
std::vector<std::string> labels(const Ref<UIView>& v) {
    std::vector<std::string> out;
    // A null view gives an empty list, so a missing cell shows up as a failed expectation and not
    // as a crash.
    if (v) collect(v, out);
    return out;
}
bool has(const std::vector<std::string>& v, const std::string& s) { return std::find(v.begin(), v.end(), s) != v.end(); }
// Looks at direct children only, in subview order. It gives null when none is a button, and its
// callers use the result without a check.
Ref<UIButton> firstButtonIn(const Ref<UIView>& v) {
    for (auto& s : v->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(s)) return b;
    return nullptr;
}
// Climbs from the superview of sub, so a view does not contain itself. A null sub or one that is
// not in any view gives false.
bool contains(const Ref<UIView>& v, const Ref<UIView>& sub) {
    for (auto p = sub ? sub->superview() : nullptr; p; p = p->superview())
        if (p == v) return true;
    return false;
}
} // namespace

class TravelSpotsTest : public PlacesTest {
protected:
    TravelSpotsTest() {
        // The static local parses the list once per process, at the first test, and later tests
        // share the same tree. If the file can't be read it stays null.
        static Ref<TreeNode> spots = [] {
            auto bytes = readFileContents(NSBundleResourcePath("landscapeList", "xml"));
            return bytes ? XMLParser::sharedInstance()->parseXMLFromData(*bytes) : nullptr;
        }();
        gLandscapeListTree = spots;
        // The current city has to be stored before showHome, because the home screen opens city
        // management when there is none.
        storeCities({"福州"});
        showHome();
        settle();
    }
    // Drops the global's reference only. The constructor's static still holds the tree, so the
    // next test can set the global again without parsing.
    ~TravelSpotsTest() override { gLandscapeListTree.reset(); }

    // Replaces the whole saved list at once, past the limit and duplicate checks of the add
    // button, so a test can start from any state.
    void storeSpots(const std::vector<std::string>& names) {
        NSUserDefaults::standardUserDefaults()->setObject_forKey(Json(names), "travelCity");
    }
    // Reads through the screen's own function and not the raw key, so the tests also check that
    // what storeSpots writes is what the screens read.
    static std::vector<std::string> storedSpots() { return travelWeaView::storedSpots(); }
    void openTravel() {
        mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 2);
        clock.advance(0.5);
        auto tools = std::dynamic_pointer_cast<ToolViewContoller>(nav->topViewController());
        ASSERT_TRUE(tools);
        tools->travelClick();
        clock.advance(0.5);
        ASSERT_TRUE(travel());
    }
    // Gives null when the top controller is of another class, so EXPECT_TRUE(travel()) means that
    // the picker is the screen on top.
    template <class T> Ref<T> top() const { return std::dynamic_pointer_cast<T>(nav->topViewController()); }
    Ref<TravelViewController> travel() const { return top<TravelViewController>(); }
    Ref<moreTravelController> spotPage() const { return top<moreTravelController>(); }
    Ref<collectTravelController> favourites() const { return top<collectTravelController>(); }
    // Sends the button's event directly, without hit testing, so a header built by the delegate
    // call works even when it is not on the screen.
    void tapHeader(const Ref<UIView>& header) {
        ASSERT_TRUE(header);
        firstButtonIn(header)->sendActionsForControlEvents(UIControlEventTouchUpInside);
        clock.advance(0.3);
    }
    // Needs the picker on top, since travel() is null under any other screen. A test that opens
    // several spots must go back between them.
    void openSpot(const std::string& name) {
        travel()->openSpot(name);
        clock.advance(0.5);
        ASSERT_TRUE(spotPage());
    }
    void openFavourites() {
        travel()->rightBtn();
        clock.advance(0.5);
        ASSERT_TRUE(favourites());
    }
    // Hides the base fixture's method of the same name and reads the favourites grid, so the
    // favourites screen must be on top.
    std::vector<std::string> tileNames() const {
        std::vector<std::string> out;
        for (auto& item : favourites()->gridView()->itemViews()) out.push_back(item->_identifier());
        return out;
    }
    bool overlayOn(const Ref<UIViewController>& vc) { return ProgressOverlay::HUDForView(vc->view()) != nullptr; }
};

TEST_F(TravelSpotsTest, BothSpotPickersMapTheirSectionsToTheSameProvinceRows) {
    openTravel();
    // The reference is kept because a second picker is pushed over this one below, after which
    // travel() would give null.
    auto t = travel();
    auto spotPicker = make<addLovelyCityController>();
    spotPicker->setShowReturn(true);
    spotPicker->setIsFromTravel(true);
    spotPicker->setDataSource_withCitys(gProvinceListTree, gLandscapeListTree);
    spotPicker->setM_str("选择景点");
    nav->pushViewController_animated(spotPicker, false);
    EXPECT_EQ(spotPicker->titleText(), "选择景点");
    for (const auto& titles : {t->provinceData(), spotPicker->provinceData()})
        for (const char* hidden : {"国际城市", "自动定位", "钓鱼岛"}) EXPECT_FALSE(has(titles, hidden)) << hidden;
    EXPECT_EQ(t->provinceData(), spotPicker->provinceData());
    // The ids do not follow from the section numbers by one fixed offset: section 0 gives 11, but
    // section 8 gives 31. Both pickers must agree on the mapping, or a tap would open another
    // province's spots.
    struct Case {
        long section, provinceId;
    } cases[] = {{0, 11}, {8, 31}, {9, 32}};
    for (auto& c : cases) {
        tapHeader(t->tableView_viewForHeaderInSection(t->tableView().get(), c.section));
        EXPECT_EQ(t->provinceId(), c.provinceId) << c.section;
        // An opened section is scrolled to the top at 33 points for each header before it, so
        // section 8 lands at 264 and section 9 at 297.
        EXPECT_DOUBLE_EQ(t->tableView()->contentOffset().y, 33.0 * double(c.section));
        tapHeader(spotPicker->tableView_viewForHeaderInSection(spotPicker->tableView().get(), c.section));
        EXPECT_EQ(spotPicker->provinceId(), c.provinceId) << c.section;
        EXPECT_EQ(spotPicker->cityData(), t->cityData()) << c.section;
    }
    // A spot row shows its name, and section 5 has no arrow.
    auto p = spotPicker;
    // The loop left section 9 open, so cityData holds that province's spots and row 0 is its first
    // one.
    auto cell = p->tableView_cellForRowAtIndexPath(p->tableView().get(), NSIndexPath::indexPathForRow_inSection(0, 9));
    EXPECT_EQ(labels(cell), std::vector<std::string>{"       " + p->cityData()[0]});
    auto header5 = t->tableView_viewForHeaderInSection(t->tableView().get(), 5);
    // The arrow is expected to be the header's last subview, so a view added after it in the
    // header would break this cast.
    auto arrow = std::dynamic_pointer_cast<UIButton>(header5->subviews().back());
    EXPECT_FALSE(arrow->imageForState(UIControlStateNormal));
}

TEST_F(TravelSpotsTest, SectionsOpenAndCloseAndTheSearchMatchesNamesAndSpellings) {
    openTravel();
    auto t = travel();
    long fujian = std::find(t->provinceData().begin(), t->provinceData().end(), "福建") - t->provinceData().begin();
    // A closed section reports no rows. After a tap its row count equals the size of cityData,
    // which holds the open province's spots.
    EXPECT_EQ(t->tableView()->numberOfRowsInSection(fujian), 0);
    tapHeader(t->tableView_viewForHeaderInSection(t->tableView().get(), fujian));
    EXPECT_TRUE(has(t->cityData(), "鼓浪屿"));
    EXPECT_EQ(t->tableView()->numberOfRowsInSection(fujian), long(t->cityData().size()));
    writeShot("63-travel-picker.png");
    tapHeader(t->tableView_viewForHeaderInSection(t->tableView().get(), fujian));
    EXPECT_FALSE(t->isShowing());
    // Opened a third time on purpose: the end of the test checks that a finished search brings
    // back the section that was open before it.
    tapHeader(t->tableView_viewForHeaderInSection(t->tableView().get(), fujian));

    // A part of the name, the full spelling and the initials all match, whatever the case of the
    // letters. The last text begins with the full name but has one letter too many, so a match
    // needs the whole typed text.
    struct Case {
        const char* text;
        bool finds;
    } cases[] = {{"鼓浪", true}, {"gulangyu", true}, {"GLY", true}, {"gLy", true}, {"鼓浪屿X", false}};
    auto field = t->searchBar()->searchField();
    for (auto& c : cases) {
        field->becomeFirstResponder();
        // The text goes in through the field and is later deleted one character at a time, so the
        // search follows the field's own change events both ways.
        field->insertText(c.text);
        EXPECT_TRUE(t->isSearching());
        // While searching, the provinces give way to a single section and cityData holds the
        // matches instead of a province's spots.
        EXPECT_EQ(t->tableView()->numberOfSections(), 1);
        EXPECT_EQ(has(t->cityData(), "鼓浪屿"), c.finds) << c.text;
        while (!field->text().empty()) field->deleteBackward();
    }
    EXPECT_FALSE(t->isSearching());
    // Emptying the field ends the search, and both the open section and its spot list are back as
    // before.
    EXPECT_EQ(t->openSection(), fujian);
    EXPECT_TRUE(has(t->cityData(), "鼓浪屿"));
}

TEST_F(TravelSpotsTest, ASpotTapSendsItsLxAndBothPagesFillFromTheReply) {
    // Picture addresses are this base plus the path in the reply, so pointing it at the test
    // service keeps the picture request local. It is set before the page is opened.
    setting::sharedSetting()->setFs("http://127.0.0.1:" + std::to_string(service->port()) + "/files");
    openTravel();
    auto t = travel();
    long fujian = std::find(t->provinceData().begin(), t->provinceData().end(), "福建") - t->provinceData().begin();
    tapHeader(t->tableView_viewForHeaderInSection(t->tableView().get(), fujian));
    long row = std::find(t->cityData().begin(), t->cityData().end(), "鼓浪屿") - t->cityData().begin();
    t->tableView_didSelectRowAtIndexPath(t->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, fujian));
    // The page asks as it loads; its reply is taken only once the run loop runs.
    auto page = spotPage();
    ASSERT_TRUE(page);
    // Checked before any time passes, while the request is still out. After settle the overlay
    // must be gone.
    EXPECT_TRUE(overlayOn(page));
    clock.advance(0.5);
    EXPECT_FALSE(page->fromCollect());
    settle();
    EXPECT_FALSE(overlayOn(page));
    // The cache finds a reply only by the same parameters, so this lookup proves what the page
    // sent: the lx request for six days with the spot's name as its area.
    const Json expected{{"h", {{"plug", "100"}, {"pt", "lx"}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}}},
                        {"b", {{"days", "6"}, {"area", "鼓浪屿"}}}};
    const Json reply = ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, expected);
    ASSERT_TRUE(reply.is_object()) << "the reply is cached under the exact envelope";
    const Json& e = reply["b"]["lx"]["cts"][0];
    // Six days are asked for and the table has seven rows, as row 0 is the one with the spot's
    // name and the add button.
    EXPECT_EQ(page->weaView()->tableView()->numberOfRowsInSection(0), 7);
    auto top = page->weaView()->tableView_cellForRowAtIndexPath(page->weaView()->tableView().get(),
                                                                NSIndexPath::indexPathForRow_inSection(0, 0));
    EXPECT_TRUE(has(labels(top), "鼓浪屿"));
    EXPECT_TRUE(contains(top, page->weaView()->collectButton()));
    writeShot("64-travel-spot.png");
    auto detail = page->detailView();
    EXPECT_EQ(detail->des(), e.value("des", ""));
    EXPECT_EQ(detail->imageView()->imageURL(), setting::sharedSetting()->fs() + e["imgs"][0].value("img", ""));
    // The picture is a separate load that starts from the reply, so it gets a wait of its own.
    EXPECT_TRUE(waitFor([&] { return detail->imageView()->image() != nullptr; }, 10));
    page->scrollView()->setCurrentPage(1);
    writeShot("65-travel-description.png");
    // Without a picture path nothing is asked of the image loader.
    auto bare = make<travelDetailView>(CGRectMake(0, 0, 320, 400));
    bare->updateView_withImage(std::string("文字"), std::nullopt);
    EXPECT_EQ(bare->imageView()->imageURL(), "");
}

TEST_F(TravelSpotsTest, TheAddButtonSavesUpToNineSpotsOnceEach) {
    // The limit is checked on both sides: with 8 saved the ninth goes in, with 9 saved the tenth
    // is refused. The duplicate case has only 2 saved, so its message can't come from the limit.
    struct Case {
        std::size_t saved;
        bool duplicate;
        const char* message;
    } cases[] = {{0, false, nullptr}, {8, false, nullptr}, {9, false, "最多只能收藏9个景点!"}, {2, true, "该景点已经添加！"}};
    const std::vector<std::string> nine = {"故宫", "颐和园", "天坛", "香山", "盘山", "五大道", "北戴河", "山海关", "白洋淀"};
    openTravel();
    for (auto& c : cases) {
        std::vector<std::string> saved(nine.begin(), nine.begin() + long(c.saved));
        storeSpots(saved);
        openSpot(c.duplicate ? saved[0] : "鼓浪屿");
        settle();
        auto wea = spotPage()->weaView();
        // A table gives cells only for rows it has laid out, so without this step
        // cellForRowAtIndexPath could return null.
        wea->tableView()->layoutIfNeeded();
        auto top = wea->tableView()->cellForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(0, 0));
        ASSERT_TRUE(top);
        // The button is missing only for a spot already saved. With a full list it is still there,
        // and the refusal comes when it is used.
        EXPECT_EQ(contains(top, wea->collectButton()), !c.duplicate) << c.saved;
        panels.alerts.clear();
        // Called directly, so the duplicate check runs even though that page shows no button.
        wea->collect();
        auto expected = saved;
        // A null message marks the cases that succeed, where the new spot goes to the end of the
        // list.
        if (!c.message) expected.push_back("鼓浪屿");
        EXPECT_EQ(storedSpots(), expected) << c.saved;
        if (c.message) {
            EXPECT_EQ(alertMessages(), std::vector<std::string>{c.message});
        } else {
            EXPECT_FALSE(wea->collectButton()->superview());
            auto alert = systemAlert();
            ASSERT_TRUE(alert);
            EXPECT_EQ(alert->message(), "添加收藏成功!");
            // The success alert closes by itself, within 2.1 seconds. Refusals go through the
            // shared alert helper instead and are read from alertMessages.
            clock.advance(2.1);
            EXPECT_FALSE(alert->isPending());
        }
        // Returns to the picker, which the next round's openSpot needs on top.
        spotPage()->leftBtn();
        clock.advance(0.5);
    }
}

TEST_F(TravelSpotsTest, TheFavouritesButtonOpensTheFavouritesOrGoesBackToThem) {
    storeSpots({"鼓浪屿"});
    openTravel();
    openSpot("武夷山");
    spotPage()->collect();
    clock.advance(0.5);
    ASSERT_TRUE(favourites());
    // Tile 0 is the one stored spot, so this opens a spot page from the favourites and not from
    // the picker.
    favourites()->viewSelectedWithIndex_withIndex(favourites()->gridView().get(), 0);
    clock.advance(0.5);
    ASSERT_TRUE(spotPage());
    // This flag separates the two ways in. Opened from the picker, collect() shows the favourites
    // as a new screen; opened from the favourites, it returns to them.
    EXPECT_TRUE(spotPage()->fromCollect());
    spotPage()->collect();
    clock.advance(0.5);
    ASSERT_TRUE(favourites());
    // Back returns to the spot picker, past the spot page it was opened from.
    favourites()->backClick();
    clock.advance(0.5);
    EXPECT_TRUE(travel());
    // Root, home, tools and picker make four, so neither the spot page nor the favourites is left
    // on the stack.
    EXPECT_EQ(nav->viewControllers().size(), 4u);
    openFavourites();
    favourites()->backClick();
    clock.advance(0.5);
    EXPECT_TRUE(travel());
    travel()->backAction();
    clock.advance(0.5);
    EXPECT_TRUE(top<ToolViewContoller>());
    EXPECT_FALSE(MenuViewController::sharedMenuVC()->view()->isHidden());
}

TEST_F(TravelSpotsTest, WithoutFavouritesOnlyTheAddItemShowsAndNothingIsAsked) {
    openTravel();
    // Counting starts here, so requests made on the way to the picker do not count.
    service->resetCounts();
    openFavourites();
    EXPECT_EQ(tileNames(), std::vector<std::string>{"add"});
    EXPECT_FALSE(overlayOn(favourites()));
    // Gives a late request the time to reach the service, without which a count of 0 would prove
    // little.
    settle();
    EXPECT_EQ(service->requestCount("lx"), 0);
}

TEST_F(TravelSpotsTest, EveryAnswerOfABatchCountsSoTheOverlayGoesAfterTheLast) {
    // The unknown spot stands between two good ones, so a batch that stopped at the first error
    // would lose the third answer.
    storeSpots({"鼓浪屿", "不存在的景点", "武夷山"});
    openTravel();
    service->resetCounts();
    openFavourites();
    settle();
    EXPECT_EQ(service->requestCount("lx"), 3);
    EXPECT_FALSE(overlayOn(favourites()));
    // The error reply adds no weather but still counts as an answer. If it did not, the overlay
    // would wait for a third result that never comes.
    EXPECT_EQ(favourites()->weatherData().size(), 2u);
    // A tile's identifier is the spot's name, so this finds the tile that got no weather and shows
    // the waiting text.
    auto item = favourites()->gridView()->dequeueReusableCellWithIdentifier(std::string("不存在的景点"));
    EXPECT_TRUE(has(labels(item), "数据待同步"));
    auto spot = favourites()->gridView()->dequeueReusableCellWithIdentifier(std::string("鼓浪屿"));
    EXPECT_EQ(labels(spot).size(), 3u) << "name, weather and temperatures";
    writeShot("66-travel-favourites.png");
    // The refresh step, connected to no control, asks again for all of them; the fresh
    // cached answers come inside the sends, the unknown spot's error reply was not stored so
    // the service is asked again, and the batch still ends with its last answer.
    service->resetCounts();
    favourites()->refreshClick();
    settle();
    EXPECT_EQ(service->requestCount("lx"), 1);
    EXPECT_FALSE(overlayOn(favourites()));
    EXPECT_EQ(favourites()->weatherData().size(), 2u);
}

TEST_F(TravelSpotsTest, ANinthSpotTakesTheAddItemAwayUntilDeleteModeEnds) {
    std::vector<std::string> eight = {"故宫", "颐和园", "天坛", "香山", "盘山", "五大道", "北戴河", "山海关"};
    storeSpots(eight);
    openTravel();
    openFavourites();
    settle();
    auto f = favourites();
    EXPECT_TRUE(f->showAdd());
    // Calls the favourites screen the way a picker reports its choice. It makes nine spots, which
    // leaves no room for the add tile.
    f->didSelectedCity("鼓浪屿");
    settle();
    EXPECT_FALSE(f->showAdd());
    EXPECT_FALSE(has(tileNames(), "add"));
    EXPECT_EQ(storedSpots().size(), 9u);
    panels.alerts.clear();
    f->didSelectedCity("武夷山");
    EXPECT_EQ(alertMessages(), std::vector<std::string>{"旅游气象城市数量已达到9个，请删除后再增加！"});
    // Delete mode by a long press ("editCity"), then a tap on the edit button: one done bar.
    auto grid = f->gridView();
    // The grid gives the tile's centre in its own coordinates, while longPress takes screen
    // points.
    longPress(grid->convertPointToScreen(grid->getCenterPointWithIndex(1)));
    EXPECT_TRUE(grid->deleteActiving());
    // Delete mode is already on here, so this must not put up a second bar.
    f->editClick();
    clock.advance(0.5);
    ASSERT_TRUE(f->editBar());
    long bars = 0;
    for (auto& v : nav->view()->subviews()) bars += v == f->editBar();
    EXPECT_EQ(bars, 1);
    EXPECT_EQ(onScreen(f->editBar()), navigationBarOnScreen());
    ASSERT_FALSE(grid->deleteBtns().empty());
    grid->checkDeleteWithShowAlertView(grid->deleteBtns()[0].get());
    clock.advance(0.5);
    EXPECT_EQ(storedSpots().size(), 8u);
    // With eight spots there is room again, but the add tile stays away while delete mode lasts
    // and comes back with the done button.
    EXPECT_FALSE(f->showAdd());
    writeShot("67-travel-favourites-delete.png");
    // Held in a local, so the bar can still be asked for its superview after the screen has let go
    // of it.
    auto bar = f->editBar();
    auto done = firstButtonIn(bar);
    done->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock.advance(0.5);
    EXPECT_TRUE(f->showAdd());
    EXPECT_TRUE(has(tileNames(), "add"));
    EXPECT_FALSE(bar->superview());
}

TEST_F(TravelSpotsTest, GoingToTheBackgroundEndsDeleteModeWithoutABar) {
    storeSpots({"鼓浪屿", "武夷山"});
    openTravel();
    openFavourites();
    settle();
    favourites()->editClick();
    clock.advance(0.5);
    ASSERT_TRUE(favourites()->gridView()->deleteActiving());
    // Posted by name to the default centre, so the screen hears it as it would from the
    // application.
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationDidEnterBackground");
    clock.advance(0.5);
    EXPECT_FALSE(favourites()->gridView()->deleteActiving());
    EXPECT_FALSE(favourites()->editBar());
}

TEST_F(TravelSpotsTest, ASpotWithoutWeatherSharesNothing) {
    openTravel();
    // Cuts off just the next lx reply, so the first visit to the spot fails and the second one
    // gets its weather.
    service->closeNextReplies(1, "lx");
    openSpot("鼓浪屿");
    settle();
    // A failed request must take the overlay away too, or the page would stay covered.
    EXPECT_FALSE(overlayOn(spotPage()));
    spotPage()->share();
    EXPECT_EQ(panels.shareSheets, 0);
    spotPage()->leftBtn();
    clock.advance(0.5);
    openSpot("鼓浪屿");
    settle();
    spotPage()->share();
    EXPECT_EQ(panels.shareSheets, 1);
    // The text to share is handed over in the user defaults. The comma in the search shows that
    // more follows the spot's name.
    std::string text = NSUserDefaults::standardUserDefaults()->stringForKey("shareContent");
    EXPECT_NE(text.find("鼓浪屿,"), std::string::npos) << text;
}
