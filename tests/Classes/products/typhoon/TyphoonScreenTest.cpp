// The typhoon product end to end: the plug-in opens typhoonVC against the in-process service,
// which lists three typhoons and answers the first one's track; the map, its playback (manual
// clock), locating, the legend, the map type, the picker and leaving. Then the map alone on
// small records, the action sheet and the list screen.
#include "ProductsFixture.h"

#include "CLLocationManager.h"
#include "DrawnFrame.h"
#include "CustomActionSheet.h"
#include "NSNotificationCenter.h"
#include "NSString.h"
#include "PluginModel.h"
#include "PluginViewController.h"
#include "ProgressOverlay.h"
#include "ShareFun.h"
#include "WildcardGestureRecognizer.h"
#include "qixiangVC.h"
#include "setting.h"
#include "tfDetailView.h"
#include "tf_detailViewController.h"
#include "tf_historyViewController.h"
#include "typhoonVC.h"

namespace {

// alertsWith compares whole messages, so this must match the text of the alert character for
// character.
const char* const kLocateFailed = "获取您的位置信息失败，请在设置中打开定位服务！";

// What an overlay is drawn as: its stroke colour and whether it is dashed or a circle.
struct Look {
    // Either a name from colourName or "no view", which looks() writes when the map gives no view
    // for an overlay.
    std::string colour;
    bool dashed;
    bool circle;
    bool operator==(const Look& o) const { return colour == o.colour && dashed == o.dashed && circle == o.circle; }
};
// Lets a failed comparison print readable looks, such as "green dashed", in place of raw bytes.
std::ostream& operator<<(std::ostream& os, const Look& l) { return os << l.colour << (l.dashed ? " dashed" : "") << (l.circle ? " circle" : ""); }

std::string colourName(const Ref<UIColor>& c) {
    if (!c) return "none";
    // Alpha is set to 1 before comparing, so a translucent stroke still matches its plain colour.
    // A null colour gives "none" and an unlisted one "other".
    const auto k = c->colorWithAlphaComponent(1);
    for (auto& [name, ref] : std::vector<std::pair<std::string, Ref<UIColor>>>{{"red", UIColor::redColor()},
                                                                              {"black", UIColor::blackColor()},
                                                                              {"blue", UIColor::blueColor()},
                                                                              {"green", UIColor::greenColor()},
                                                                              {"yellow", UIColor::yellowColor()}})
        if (k->isEqual(*ref)) return name;
    return "other";
}

// Keeps the map's overlay order. The tests compare whole lists, so a change in drawing order fails
// them just as a wrong colour does.
std::vector<Look> looks(typhoonView& map) {
    std::vector<Look> out;
    for (auto& o : map.mapView->overlays()) {
        auto v = map.mapView->viewForOverlay(o);
        if (!v) {
            out.push_back({"no view", false, false});
            continue;
        }
        out.push_back({colourName(v->strokeColor()), !v->lineDashPattern().empty(), bool(std::dynamic_pointer_cast<MKCircle>(o))});
    }
    return out;
}

int circles(typhoonView& map) {
    int n = 0;
    for (auto& o : map.mapView->overlays()) n += bool(std::dynamic_pointer_cast<MKCircle>(o));
    return n;
}

std::vector<Ref<PlaceMark>> marks(typhoonView& map) {
    std::vector<Ref<PlaceMark>> out;
    for (auto& a : map.mapView->annotations())
        if (auto m = std::dynamic_pointer_cast<PlaceMark>(a)) out.push_back(m);
    return out;
}

// Tags encode list and index: 100 starts dotted_points, 200 dotted_1_points, 300 dotted_2_points
// and 400 the track. Track point 7 is therefore 407. Gives null when no mark has the tag.
Ref<PlaceMark> markTagged(typhoonView& map, int tag) {
    for (auto& m : marks(map))
        if (m->mTag() == tag) return m;
    return nullptr;
}

// Declared in the order of a full drawing: two warning lines, three forecasts, the fl_10 circle,
// the fl_7 circle, the track. kWarn2 and kF3 are equal as looks, so only their position in the
// list tells them apart.
const Look kWarn1{"green", true, false}, kWarn2{"blue", true, false}, kF1{"red", true, false}, kF2{"black", true, false},
    kF3{"blue", true, false}, kC10{"green", false, true}, kC7{"yellow", false, true}, kTrack{"red", false, false};

class TyphoonScreenTest : public ProductsTest {
protected:
    TyphoonScreenTest() {
        // The flag is shared by all maps. Left set by an earlier test, it would suppress the alert
        // that a later one counts.
        typhoonView::locationAlertShown() = false;
        CLLocationManager::resetForTests();
        setCurrentCity("福州", "福建");
    }
    // Clears a fix delay or failure set in the test body, so that it does not reach the next test.
    ~TyphoonScreenTest() override { CLLocationManager::resetForTests(); }

    // The products tab, then the typhoon plug-in 5004; waits for its list and first map.
    Ref<typhoonVC> openTyphoon(bool waitForMap = true) {
        auto menu = openProductsTab();
        if (!menu) return nullptr;
        auto entry = make<PluginModel>();
        entry->setPluginID("5004");
        menu->pluginVC()->tfljAction(entry);
        settle(0.5);
        // Gives null when some other screen is on top. The callers check this with ASSERT_TRUE,
        // which cannot be used in a function that returns a value.
        auto screen = std::dynamic_pointer_cast<typhoonVC>(top());
        if (screen && waitForMap) waitForMapOf(screen);
        return screen;
    }
    bool waitForMapOf(const Ref<typhoonVC>& s) {
        // After a switch of typhoon the old map is still in place, so a non-null mapView alone
        // would end the wait too early. The empty request queue is what shows that the new reply
        // has come in.
        bool ok = waitFor([&] { return s->mapView() && ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; });
        settle(0.2);
        return ok;
    }
    // Builds the request as the screen sends it. It serves as a cache key in sent(), so header
    // fields and body must match, including "plug", which goes with tf_points but not with
    // tf_list.
    Json envelope(const std::string& name, const Json& body, bool plug) const {
        Json h{{"pt", name}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}};
        if (plug) h["plug"] = "100";
        return Json{{"h", h}, {"b", body}};
    }
    // A cached reply under exactly these parameters shows both that the request went out and that
    // its contents were as expected.
    bool sent(const Json& env) const { return !ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, env).is_null(); }
    static void press(const Ref<UIBarButtonItem>& item) { item->sendAction(); }
    // The toolbar item with this title.
    Ref<UIBarButtonItem> item(const Ref<typhoonVC>& s, const std::string& title) const {
        // Gives null for an unknown title, and press() would then dereference it. The play item
        // changes its title while playing, so the tests reach it through playButton() instead.
        for (auto& i : s->toolbarItems())
            if (i->title() == title) return i;
        return nullptr;
    }
    Ref<UIBarButtonItem> locateItem(const Ref<typhoonVC>& s) const {
        // The locate item is recognised by its image, as the first toolbar item that has one.
        for (auto& i : s->toolbarItems())
            if (i->image()) return i;
        return nullptr;
    }
    // Counts over the whole test so far, so expected numbers are running totals and not the alerts
    // since the last press.
    long alertsWith(const std::string& message) const {
        return std::count_if(panels.alerts.begin(), panels.alerts.end(), [&](auto& a) { return a.message == message; });
    }
    // Opens the picker, picks a row as a person would and confirms.
    void pick(const Ref<typhoonVC>& s, int row) {
        press(item(s, "台风列表"));
        settle(0.5);
        // A failing ASSERT here leaves pick() alone, not the calling test, which carries on with
        // its own checks.
        ASSERT_TRUE(s->sheet() && s->sheet()->isVisible());
        // The delegate method is called by hand in place of a scroll. It stores the row, and the
        // sheet's right item then confirms whichever row is stored.
        s->pickerView_didSelectRow_inComponent(s->picker().get(), row, 0);
        s->sheet()->rightItem()->sendAction();
        settle(0.5);
    }
};

} // namespace

TEST_F(TyphoonScreenTest, OpensTheFirstTyphoonWithItsTrackLinesCirclesMarkersAndPanel) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen);
    ASSERT_TRUE(screen->mapView());
    EXPECT_FALSE(menuShown());
    EXPECT_FALSE(nav->isToolbarHidden());
    std::vector<std::string> titles;
    for (auto& i : screen->toolbarItems())
        if (!i->title().empty()) titles.push_back(i->title());
    EXPECT_EQ(titles, (std::vector<std::string>{"播放", "图例", "台风列表", "地图切换"}));
    // Frames are valid only after layout, and the right edge of each subview is then held against
    // the 320 points of the bar.
    nav->toolbar()->layoutIfNeeded();
    for (auto& v : nav->toolbar()->subviews()) EXPECT_LE(v->frame().origin.x + v->frame().size.width, 320) << "every item fits the bar";
    ASSERT_EQ(screen->typhoonList().size(), 3u);
    const auto first = screen->typhoonList()[0];
    EXPECT_TRUE(sent(envelope("tf_list", Json::object(), false)));
    EXPECT_TRUE(sent(envelope("tf_points", {{"code", first->code()}}, true)));
    EXPECT_EQ(screen->title(), first->name());
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));

    auto& map = *screen->mapView();
    auto t = screen->shownTyphoon();
    const size_t n = t->ful_points().size();
    ASSERT_GE(n, 20u);
    EXPECT_EQ(looks(map), (std::vector<Look>{kWarn1, kWarn2, kF1, kF2, kF3, kC10, kC7, kTrack}));
    auto c10 = std::dynamic_pointer_cast<MKCircle>(map.mapView->overlays()[5]);
    ASSERT_TRUE(c10);
    // Radii in the record are kilometres and the circle takes metres: an fl_10 of "120" would give
    // 120000. Index 5 is the place of kC10 in the list checked above.
    EXPECT_DOUBLE_EQ(c10->radius(), doubleValue(t->ful_points().back()->fl_10()) * 1000);
    auto track = std::dynamic_pointer_cast<MKPolyline>(map.mapView->overlays()[7]);
    EXPECT_EQ(size_t(track->pointCount()), n);

    // Every track point has a marker, the last one the current position's; forecast markers
    // only where the lead time is positive ("0" has none).
    auto last = markTagged(map, 400 + int(n) - 1);
    ASSERT_TRUE(last);
    // The code -2 marks the current position, whatever wind level the point has. It selects the
    // yellow image checked further down.
    EXPECT_EQ(last->fl(), -2);
    EXPECT_EQ(last->title(), "时间:" + typhoonTimeText(t->ful_points().back()->time()));
    size_t forecastMarks = 0, positive = 0;
    for (auto* list : {&t->dotted_points(), &t->dotted_1_points(), &t->dotted_2_points()})
        for (auto& p : *list) positive += intValue(p->tip()) > 0;
    // Tags below 400 belong to the three forecast lists, as the track starts at 400.
    for (auto& m : marks(map)) forecastMarks += m->mTag() < 400;
    EXPECT_EQ(forecastMarks, positive);
    // Makes sure the data holds at least one forecast point without a positive lead time. Without
    // it the count above would pass even if such points were given markers.
    EXPECT_LT(positive, t->dotted_points().size() + t->dotted_1_points().size() + t->dotted_2_points().size());
    EXPECT_EQ(marks(map).size(), positive + n);

    // The panel shows the last point; the map centres on it.
    auto panel = tfDetailView::shareTfDetailView();
    EXPECT_TRUE(panel->isDescendantOfView(screen->mapView().get()));
    EXPECT_FALSE(panel->isHidden());
    EXPECT_EQ(panel->m_label[0]->text(), typhoonTimeText(t->ful_points().back()->time()));
    const auto centre = map.mapView->region().center;
    EXPECT_NEAR(centre.latitude, doubleValue(t->ful_points().back()->wd()), 0.05);
    EXPECT_NEAR(centre.longitude, doubleValue(t->ful_points().back()->jd()), 0.05);
    // The view spans at least 10 degrees of latitude. The small margin absorbs rounding in the
    // region.
    EXPECT_GE(map.mapView->region().span.latitudeDelta, 10 - 1e-6);

    // The marker views: the current position is yellow with the turning icon, callouts carry
    // a detail button tagged with the point.
    auto view = map.mapView_viewForAnnotation(map.mapView.get(), last);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->image(), UIImage::imageNamed("yellow.png"));
    EXPECT_TRUE(map.typhoonImageView->isDescendantOfView(view.get()));
    EXPECT_TRUE(view->canShowCallout());
    // btn() finds the point again from this tag, so it must equal the tag of the mark.
    EXPECT_EQ(view->rightCalloutAccessoryView()->tag(), 400 + int(n) - 1);
}

// A tick comes every 0.5 s on the manual clock. Ticks 1 to n draw one point each, and tick n + 1
// ends the playback. With 20 points that is 10 s of steps and the end at 10.5 s.
TEST_F(TyphoonScreenTest, PlaysTheTrackStepByStepAndStopsToTheFullDrawing) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto& map = *screen->mapView();
    const int n = int(screen->shownTyphoon()->ful_points().size());
    press(screen->playButton());
    EXPECT_EQ(screen->playButton()->title(), "停止");
    EXPECT_EQ(looks(map), (std::vector<Look>{kWarn1, kWarn2})) << "play starts from the warning lines alone";
    for (int i = 0; i < n; ++i) {
        clock.advance(0.5);
        ASSERT_EQ(map.currentPlayPoint, i + 1);
        // The two circles are replaced at each step and stay two, while the markers add up: after
        // the third step there are three.
        ASSERT_EQ(circles(map), 2) << "step " << i;
        EXPECT_EQ(marks(map).size(), size_t(i + 1));
    }
    auto last = markTagged(map, 400 + n - 1);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->fl(), -2);
    // Playback writes the time with its own pattern, "09-15 14:00:00", unlike the title of the
    // same point when the typhoon is first opened.
    EXPECT_EQ(last->title(), "时间:" + typhoonTimeText(screen->shownTyphoon()->ful_points().back()->time(), "%1-%2 %3:00:00"));
    // The last point is drawn but the timer still runs, so the button keeps its stop title until
    // the next tick.
    EXPECT_EQ(screen->playButton()->title(), "停止");
    clock.advance(0.5); // the (n + 1)th tick ends the playback and puts the forecasts back
    EXPECT_EQ(map.currentPlayPoint, 0);
    EXPECT_FALSE(map.showTimer);
    EXPECT_EQ(screen->playButton()->title(), "播放");
    const auto after = looks(map);
    // Guards the iterator arithmetic below, which would step before the beginning of a shorter
    // list.
    ASSERT_GE(after.size(), 3u);
    // After a playback that runs to its end the forecasts are the last overlays, as they are added
    // behind what the steps drew. In a full drawing they come before the circles and the track.
    EXPECT_EQ((std::vector<Look>(after.end() - 3, after.end())), (std::vector<Look>{kF1, kF2, kF3}));
    // Two seconds are four ticks, enough to move the counter if the timer were still alive.
    clock.advance(2);
    EXPECT_EQ(map.currentPlayPoint, 0);

    // A second play, stopped mid-way: the whole typhoon again, the last point "当前位置".
    press(screen->playButton());
    // Three ticks of 0.5 s, hence the counter of 3.
    clock.advance(1.5);
    EXPECT_EQ(map.currentPlayPoint, 3);
    // The same button stops a running playback. Stopping midway clears the steps and draws the
    // typhoon in full order, unlike the natural end above.
    press(screen->playButton());
    EXPECT_EQ(screen->playButton()->title(), "播放");
    EXPECT_EQ(map.currentPlayPoint, 0);
    EXPECT_EQ(looks(map), (std::vector<Look>{kWarn1, kWarn2, kF1, kF2, kF3, kC10, kC7, kTrack}));
    auto current = markTagged(map, 400 + n - 1);
    ASSERT_TRUE(current);
    // After a stop the last point is titled as the current position and not with its time, while
    // earlier points keep their times in the default pattern.
    EXPECT_EQ(current->title(), "当前位置");
    EXPECT_EQ(markTagged(map, 400)->title(), "时间:" + typhoonTimeText(screen->shownTyphoon()->ful_points()[0]->time()));
    clock.advance(1);
    EXPECT_EQ(map.currentPlayPoint, 0) << "the playback timer is gone";
}

// Playback moves the map to each new point until the user touches it. canTouch holds that state:
// true while recentring is allowed, false after a touch that follows the first step.
TEST_F(TyphoonScreenTest, ATouchAfterTheFirstStepEndsRecentring) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto& map = *screen->mapView();
    const auto& track = screen->shownTyphoon()->ful_points();
    press(screen->playButton());
    map.m_touchWatcher->touchesBegan_withEvent({}, nullptr);
    EXPECT_TRUE(map.canTouch) << "a touch before the first step changes nothing";
    clock.advance(0.5);
    map.m_touchWatcher->touchesBegan_withEvent({}, nullptr);
    EXPECT_FALSE(map.canTouch);
    // The centre is kept at the first point. One more second draws points 2 and 3, and neither may
    // move the map.
    const auto held = map.mapView->region().center;
    clock.advance(1.0);
    EXPECT_EQ(map.currentPlayPoint, 3);
    EXPECT_DOUBLE_EQ(map.mapView->region().center.latitude, held.latitude);
    EXPECT_DOUBLE_EQ(map.mapView->region().center.longitude, held.longitude);
    // Shows that the third point lies at another latitude, so an unmoved centre really means that
    // recentring was off.
    EXPECT_NE(doubleValue(track[2]->wd()), held.latitude);
    // The next playback re-centres again.
    press(screen->playButton());
    // The press before this one stops the running playback and this one starts a new one, which
    // sets canTouch back to true.
    press(screen->playButton());
    EXPECT_TRUE(map.canTouch);
    clock.advance(0.5);
    EXPECT_NEAR(map.mapView->region().center.latitude, doubleValue(track[0]->wd()), 0.05);
}

TEST_F(TyphoonScreenTest, LocatingAlertsBeforeAFixAndAddsOneMarkerAfterIt) {
    // The delay is set before the map opens, so that no fix arrives by itself and the first two
    // presses meet a map without a position.
    CLLocationManager::setFixDelay(1000);
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto& map = *screen->mapView();
    press(locateItem(screen));
    press(locateItem(screen));
    EXPECT_EQ(alertsWith(kLocateFailed), 2) << "every press before the fix";
    CLLocationManager::deliverFix(make<CLLocation>(24.5, 118.1));
    settle(0.2);
    // Coordinates are kept as text with four decimals, so 24.5 becomes "24.5000".
    EXPECT_EQ(map.strLat, "24.5000");
    EXPECT_EQ(map.strLng, "118.1000");
    const size_t before = map.mapView->annotations().size();
    press(locateItem(screen));
    press(locateItem(screen));
    EXPECT_EQ(alertsWith(kLocateFailed), 2);
    // Two presses after the fix add one marker in total: the second must not leave a duplicate
    // behind.
    ASSERT_EQ(map.mapView->annotations().size(), before + 1);
    auto me = std::dynamic_pointer_cast<PlaceMark>(map.mapView->annotations().back());
    ASSERT_TRUE(me);
    EXPECT_EQ(me->title(), "我的位置");
    EXPECT_FALSE(map.mapView_viewForAnnotation(map.mapView.get(), me)) << "the map's standard pin";
    // The region now fits every point and the user.
    const auto r = map.mapView->region();
    // The centre plus half the span is the northern edge and the centre minus half the span the
    // western one. The position 24.5, 118.1 has to lie within both.
    EXPECT_GE(r.center.latitude + r.span.latitudeDelta / 2, 24.5);
    EXPECT_LE(r.center.longitude - r.span.longitudeDelta / 2, 118.1);
}

TEST_F(TyphoonScreenTest, TheLocationFailureAlertShowsOnceAcrossMaps) {
    // The failure is set before opening, as the map starts locating on its own and no button is
    // pressed here.
    CLLocationManager::setFailure(NSError{kCLErrorDomain, kCLErrorDenied, ""});
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    settle(1);
    EXPECT_EQ(alertsWith(kLocateFailed), 1);
    auto firstMap = screen->mapView();
    // A second typhoon brings a new map with its own locating. The count stays at 1 because the
    // flag for the alert belongs to the class and not to one map.
    pick(screen, 1);
    ASSERT_TRUE(waitForMapOf(screen));
    settle(1);
    EXPECT_NE(screen->mapView(), firstMap);
    EXPECT_EQ(alertsWith(kLocateFailed), 1);
}

TEST_F(TyphoonScreenTest, PickerSwitchesTyphoonKeepsTheMapTypeAndStopsThePlayback) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    press(item(screen, "地图切换"));
    EXPECT_EQ(screen->mapView()->mapType(), MKMapTypeHybrid);
    // The screen keeps the mode itself, 2 standing for hybrid, and hands it to the next map. The
    // old map cannot carry it over, since it is replaced.
    EXPECT_EQ(screen->mapMode(), 2);
    press(screen->playButton());
    // Two ticks, so a playback is truly under way when the typhoon is switched.
    clock.advance(1);
    std::vector<std::string> posted;
    auto center = NSNotificationCenter::defaultCenter();
    auto watcher = make<NSObject>();
    // The callback writes to a local vector, so the observer has to be removed before that vector
    // goes out of scope.
    for (const char* name : {"stopTyphoonTimer", "stopPlayTimer"})
        center->addObserver(watcher, name, [&posted](const NSNotification& n) { posted.push_back(n.name); });
    auto oldMap = screen->mapView();
    const auto second = screen->typhoonList()[1];
    pick(screen, 1);
    // Confirming the picker posts both notifications, once each and in this order. The old map's
    // timers end through this switch, without a press on the play button.
    EXPECT_EQ(posted, (std::vector<std::string>{"stopTyphoonTimer", "stopPlayTimer"}));
    center->removeObserver(watcher);
    EXPECT_FALSE(oldMap->showTimer);
    EXPECT_FALSE(oldMap->typhoonPlayTimer);
    EXPECT_EQ(screen->playButton()->title(), "播放");
    EXPECT_EQ(screen->title(), second->name());
    EXPECT_EQ(screen->currentCode(), second->code());
    ASSERT_TRUE(waitForMapOf(screen));
    EXPECT_NE(screen->mapView(), oldMap);
    EXPECT_EQ(screen->shownTyphoon()->code(), second->code());
    EXPECT_EQ(screen->mapView()->mapType(), MKMapTypeHybrid) << "the map type carries over";
    EXPECT_EQ(screen->mapView()->currentPlayPoint, 0);
    Weak<typhoonView> gone = oldMap;
    // The local reference has to go first, or it would keep the old map alive by itself. The map
    // then expires only if no timer, observer or view still holds it.
    oldMap.reset();
    settle(2);
    EXPECT_TRUE(gone.expired()) << "the replaced map is freed";

    // Cancelling after scrolling keeps the row; the picker reopens on it.
    press(item(screen, "台风列表"));
    settle(0.5);
    // Scrolling stores row 2 at once. Cancelling neither takes the row back nor requests a track,
    // so the shown typhoon and the picker row may differ.
    screen->pickerView_didSelectRow_inComponent(screen->picker().get(), 2, 0);
    screen->sheet()->leftItem()->sendAction();
    settle(0.5);
    EXPECT_FALSE(screen->sheet()->isVisible());
    EXPECT_EQ(screen->pickerRow(), 2);
    EXPECT_EQ(screen->shownTyphoon()->code(), second->code());
    press(item(screen, "台风列表"));
    settle(0.5);
    EXPECT_EQ(screen->picker()->selectedRowInComponent(0), 2);
    screen->sheet()->leftItem()->sendAction();
    settle(0.5);
}

TEST_F(TyphoonScreenTest, LegendHidesTheToolbarAndTheBackButtonClosesItFirst) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    const std::string name = screen->title();
    // The legend's picture is held only while the legend is open.
    EXPECT_FALSE(screen->mapView()->m_legendPicture->image());
    press(item(screen, "图例"));
    settle(0.5);
    EXPECT_EQ(screen->title(), "图例");
    EXPECT_TRUE(nav->isToolbarHidden());
    // The legend slides down to y 0 when open and rests at a negative y, above the view, when
    // closed.
    EXPECT_EQ(screen->mapView()->m_viewLegend->frame().origin.y, 0);
    EXPECT_EQ(screen->mapView()->m_legendPicture->image(), UIImage::imageNamed("imageExplain.png"));
    // The back button has two meanings here. With the legend open it closes the legend and
    // restores title and toolbar, and only the next press leaves the screen.
    tapBack();
    settle(0.5);
    EXPECT_EQ(top(), screen) << "the first press closes the legend";
    EXPECT_LT(screen->mapView()->m_viewLegend->frame().origin.y, 0);
    EXPECT_FALSE(screen->mapView()->m_legendPicture->image());
    EXPECT_EQ(screen->title(), name);
    EXPECT_FALSE(nav->isToolbarHidden());
    // Weak references observe without keeping anything alive. After the strong one is reset below,
    // screen and map must both be gone, which would fail if a timer or callback still held either.
    Weak<typhoonVC> weakScreen = screen;
    Weak<typhoonView> weakMap = screen->mapView();
    tapBack();
    settle(0.5);
    EXPECT_NE(top(), screen);
    EXPECT_TRUE(menuShown());
    EXPECT_TRUE(nav->isToolbarHidden());
    screen.reset();
    settle(2);
    EXPECT_TRUE(weakScreen.expired());
    EXPECT_TRUE(weakMap.expired());
}

TEST_F(TyphoonScreenTest, CalloutButtonsOpenDetailsOnlyForPointsThatExist) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto& map = *screen->mapView();
    auto t = screen->shownTyphoon();
    const int n = int(t->ful_points().size());
    // The real list sizes give the last valid tag and the first invalid one. With 8 points in
    // dotted_points, 107 opens details and 108 does not.
    const int first = int(t->dotted_points().size()), second = int(t->dotted_1_points().size());
    struct Case {
        int tag;
        int kind; // 0: nothing opens
        int index;
    };
    // The hundreds of a tag choose the list and the rest is the index: 205 is index 5 of the
    // second forecast list, so it opens kind 2 only if that list has more than 5 points. The cases
    // 199, 399 and 523 count on lists too short to reach index 99, or 123 for the track. Tags
    // under 100 belong to no list.
    const Case cases[] = {
        {100, 1, 0}, {100 + first - 1, 1, first - 1}, {100 + first, 0, 0}, {199, 0, 0},       {205, second > 5 ? 2 : 0, 5},
        {399, 0, 0}, {400, 4, 0},                      {400 + n - 1, 4, n - 1}, {400 + n, 0, 0}, {523, 0, 0}, {-1, 0, 0}, {99, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tag);
        // A bare button stands in for the callout's button, as the tag is all that identifies the
        // point.
        auto button = make<UIButton>(CGRectZero);
        button->setTag(c.tag);
        map.btn(button.get());
        settle(0.5);
        auto details = std::dynamic_pointer_cast<tf_detailViewController>(top());
        if (!c.kind) {
            EXPECT_EQ(top(), screen);
            continue;
        }
        ASSERT_TRUE(details);
        EXPECT_EQ(details->m_type, c.kind);
        EXPECT_EQ(details->m_num, c.index);
        EXPECT_TRUE(nav->isToolbarHidden());
        // Going back returns to the map and brings its toolbar back, which the next case relies
        // on.
        details->backAction();
        settle(0.5);
        EXPECT_EQ(top(), screen);
        EXPECT_FALSE(nav->isToolbarHidden());
    }
}

TEST_F(TyphoonScreenTest, DetailsTablesOfTrackAndForecastPoints) {
    auto t = typhoonYearModel::typhoonFromPayload(Json::parse(R"({"typhoon": {"name": "海葵",
        "dotted_1_points": [{"jd": "125", "wd": "22", "tip": "48"}],
        "ful_points": [{"time": "091514", "jd": "120.1", "wd": "23", "fl": "12", "fs_max": "33", "qy": "965",
                        "fl_7": "300"}, {"jd": "121", "wd": "24"}]}})"));
    auto d = make<tf_detailViewController>();
    // The second argument is the index in a list and the third picks the list: 4 is the track and
    // 2 is dotted_1_points.
    d->setMapData_withNum_withType(t, 0, 4);
    EXPECT_EQ(d->m_str, "历史路径信息");
    // A track point has eight rows, a heading row with the typhoon's name and seven values.
    // Forecast points, checked below, have three.
    EXPECT_EQ(d->tableView_numberOfRowsInSection(nullptr, 0), 8);
    // Each pair is caption and value. The heading row has no caption, and a missing number shows
    // as "N/A" with its unit, as fl_10 does here.
    const std::pair<std::string, std::string> track[] = {
        {"", "海葵 (历史路径信息)"},        {"过去时间：", "09月15日 14时"}, {"中心位置：", "120.1°，23°"},
        {"最大风力：", "12(级)"},           {"最大风速：", "33(米/秒)"},    {"中心气压：", "965(百帕)"},
        {"七级风圈半径：", "300(公里)"},     {"十级风圈半径：", "N/A(公里)"},
    };
    for (long r = 0; r < 8; ++r) EXPECT_EQ(d->rowTexts(r), track[r]) << r;
    // Index 1 is the last of two track points, so the heading names the current position. Index 0
    // was headed as part of the past track.
    d->setMapData_withNum_withType(t, 1, 4);
    EXPECT_EQ(d->m_str, "当前位置信息");
    EXPECT_EQ(d->rowTexts(1).second, "") << "a missing time leaves the value empty";
    EXPECT_EQ(d->rowTexts(3).second, "N/A(级)");
    d->setMapData_withNum_withType(t, 0, 2);
    EXPECT_EQ(d->m_str, "东京预报");
    EXPECT_EQ(d->tableView_numberOfRowsInSection(nullptr, 0), 3);
    EXPECT_EQ(d->rowTexts(1), (std::pair<std::string, std::string>{"预报时长：", "48"}));
    // A null record returns early: type, index and record stay as the previous call left them, so
    // the type is still 2 and not 1.
    d->setMapData_withNum_withType(nullptr, 5, 1);
    EXPECT_EQ(d->m_type, 2) << "a nil record changes nothing";
}

// The details screen over the typhoon tab's dark picture, as drawn: the dark grey captions
// and the values stand on a plain light ground at 4.5:1 or more.
TEST_F(TyphoonScreenTest, TheDetailsCaptionsAndValuesReadOnTheDrawnScreen) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto button = make<UIButton>(CGRectZero);
    // The tag of the last track point, which opens the details with all eight rows.
    button->setTag(400 + int(screen->shownTyphoon()->ful_points().size()) - 1);
    screen->mapView()->btn(button.get());
    settle(1);
    auto details = std::dynamic_pointer_cast<tf_detailViewController>(top());
    ASSERT_TRUE(details);
    const auto frame = SimScreen::render(2);
    ASSERT_TRUE(frame);
    // Plain pointers are enough here, because the view tree owns the labels and details is held
    // until the end.
    std::vector<UILabel*> labels;
    // A named std::function is needed because the walk calls itself for the subviews.
    std::function<void(UIView*)> walk = [&](UIView* v) {
        if (auto* l = dynamic_cast<UILabel*>(v); l && !l->text().empty()) labels.push_back(l);
        for (auto& sub : v->subviews()) walk(sub.get());
    };
    walk(details->view().get());
    int captions = 0;
    for (UILabel* label : labels) {
        SCOPED_TRACE(label->text());
        // Captions end in a full-width colon, which tells them from values. The heading row has
        // none, so eight rows give the seven expected at the end.
        captions += hasSuffix(label->text(), "：");
        const DrawnFrame::Area ground = DrawnFrame::areaOf(*frame, DrawnFrame::screenRectOf(*label));
        // The commonest colour in the label's area is taken as the ground. It has to cover more
        // than 60 percent, or the contrast below would be measured against a colour that is not
        // really the background.
        EXPECT_GT(ground.share, 0.6) << "the ground behind the text is plain";
        EXPECT_GE(DrawnFrame::contrast(DrawnFrame::colourOf(*label->textColor()), ground.commonest), 4.5);
    }
    EXPECT_EQ(captions, 7);
    details->backAction();
    settle(0.5);
}

TEST_F(TyphoonScreenTest, FailuresAndMalformedRepliesHideTheOverlayAndKeepTheScreen) {
    auto screen = openTyphoon();
    ASSERT_TRUE(screen && screen->mapView());
    auto map = screen->mapView();
    const std::string title = screen->title();
    // A failed points request: the overlay goes, list, title and map stay.
    service->failNextReplies(1, "tf_points");
    pick(screen, 1);
    EXPECT_TRUE(waitForIdle());
    settle(0.2);
    EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
    EXPECT_EQ(screen->mapView(), map);
    EXPECT_EQ(screen->typhoonList().size(), 3u);

    // Replies the screen cannot read.
    const std::pair<int, const char*> bad[] = {
        {typhoonVC::kFlagList, "null"},
        {typhoonVC::kFlagList, R"({"b": {}})"},
        {typhoonVC::kFlagList, R"({"b": {"tf_list": {"typhoons": {"a": 1}}}})"},
        {typhoonVC::kFlagList, R"({"b": {"tf_list": []}})"},
        {typhoonVC::kFlagPoints, R"({"h": {}})"},
        {typhoonVC::kFlagPoints, R"({"b": {"tf_points": "x"}})"},
    };
    for (auto& [flag, text] : bad) {
        SCOPED_TRACE(text);
        // Cleared for each case, so that the comparison below finds exactly one message and not
        // those of earlier cases.
        panels.messages.clear();
        // The reply is handed over by hand, without a request to put up the overlay. It is shown
        // here so that the handler has something to take down.
        ProgressOverlay::showHUDAddedTo_animated(screen->view(), false);
        screen->didFinishDownloadData_withFlag(Json::parse(text), flag);
        settle(0.2);
        EXPECT_FALSE(ProgressOverlay::HUDForView(screen->view()));
        EXPECT_EQ(panels.messages, std::vector<std::string>{"暂无数据"});
        EXPECT_EQ(screen->mapView(), map);
        EXPECT_EQ(screen->typhoonList().size(), 3u);
    }
    // An empty list keeps what is shown; nothing to confirm in it.
    screen->didFinishDownloadData_withFlag(Json::parse(R"({"b": {"tf_list": {"typhoons": []}}})"), typhoonVC::kFlagList);
    // An empty array is a valid reply, unlike the cases above, and it does replace the list.
    EXPECT_TRUE(screen->typhoonList().empty());
    EXPECT_EQ(screen->mapView(), map);
    const int sentBefore = service->requestCount("tf_points");
    // Confirming with an empty list must not index into it, and no track request may follow. The
    // count is compared with the one taken just before.
    screen->doneBtnClicked();
    settle(0.2);
    EXPECT_EQ(service->requestCount("tf_points"), sentBefore);
    EXPECT_EQ(screen->playButton()->title(), "播放");
}

TEST_F(TyphoonScreenTest, ToolbarDoesNothingBeforeTheFirstMapAndALateReplyIsDropped) {
    holdsReplies = true;
    // Set before the screen opens, because the list is requested on opening.
    service->delayNextReplies(5, 1, "tf_list"); // on the loop's clock
    // Passing false skips the wait for a map, which could not appear while the list is held.
    auto screen = openTyphoon(false);
    ASSERT_TRUE(screen);
    ASSERT_TRUE(waitFor([this] { return service->requestCount("tf_list") == 1; })) << "the service holds the list";
    EXPECT_FALSE(screen->mapView());
    // With no map and no list, each item has to return without effect: no playback, no alert and
    // no sheet.
    for (auto& i : screen->toolbarItems()) press(i);
    settle(0.5);
    EXPECT_FALSE(screen->mapView());
    EXPECT_EQ(screen->playButton()->title(), "播放");
    EXPECT_TRUE(panels.alerts.empty());
    EXPECT_FALSE(screen->sheet());
    Weak<typhoonVC> weak = screen;
    tapBack();
    settle(0.5);
    // The local reference goes before the clock moves past the 5 s delay, so the late reply finds
    // no screen that this test keeps alive.
    screen.reset();
    clock.advance(6); // the held list is answered now, to a screen that is gone
    // The condition is never true, so the wait lasts its full time and gives a wrongly sent track
    // request the chance to arrive.
    waitFor([] { return false; }, 1);
    settle(1);
    EXPECT_TRUE(weak.expired());
    EXPECT_EQ(service->requestCount("tf_points"), 0) << "the late list asked for no track";
    EXPECT_TRUE(panels.alerts.empty()) << "no map, no location alert";
}

// ---- the map alone

namespace {

class TyphoonMapTest : public ProductsTest {
protected:
    // These tests build maps without the product screen, so they clear the shared alert flag
    // themselves.
    TyphoonMapTest() { typhoonView::locationAlertShown() = false; }
    // Wraps the record in the "typhoon" key that typhoonFromPayload reads. The model has to be set
    // before showMapRoute(), which draws from it. The window holds the map afterwards, so each
    // test removes it at its end.
    Ref<typhoonView> draw(const char* typhoonJson) {
        auto t = typhoonYearModel::typhoonFromPayload(Json{{"typhoon", Json::parse(typhoonJson)}});
        auto map = typhoonView::initWithFrame(CGRectMake(0, 0, 320, 504));
        window->addSubview(map);
        map->setMapModel(t);
        map->showMapRoute();
        return map;
    }
};

} // namespace

TEST(TyphoonMapTables, MarkerImagesByCode) {
    // Codes 0 to 23 are wind levels, with steps at 8, 11, 12, 15 and 16. Forecast codes add 0, 100
    // or 200 for red, black or blue to the lead hours: 248 is 200 + 48 and gives "48h_blue.png". A
    // remainder that is no known lead time, as in 30 or 112, gives an empty name.
    const std::pair<int, const char*> cases[] = {
        {-2, "yellow.png"},     {0, "green.png"},       {7, "green.png"},       {8, "blue.png"},        {11, "yellow.png"},
        {12, "darkYellow.png"}, {15, "cyan.png"},       {16, "red.png"},        {23, "red.png"},        {24, "24h_red.png"},
        {30, ""},               {112, ""},              {124, "24h_black.png"}, {212, ""},              {248, "48h_blue.png"},
        {296, "96h_blue.png"},  {300, ""},
    };
    for (auto& [fl, image] : cases) EXPECT_EQ(typhoonView::markerImageName(fl), image) << fl;
}

TEST(TyphoonMapTables, FitFactorByScreenMode) {
    EXPECT_DOUBLE_EQ(typhoonView::fitFactor(CGSizeMake(640, 1136)), 1.6);
    EXPECT_DOUBLE_EQ(typhoonView::fitFactor(CGSizeMake(640, 960)), 1.2);
    // Without a screen mode the factor falls back to 1.2, the same as for 640 by 960.
    EXPECT_DOUBLE_EQ(typhoonView::fitFactor(std::nullopt), 1.2);
}

TEST_F(TyphoonMapTest, OnePointAndEmptyTracks) {
    // A single point is first and last at once, so it is marked as the current position. The track
    // is still drawn as a line with one point.
    auto one = draw(R"({"ful_points": [{"jd": 128, "wd": 20, "fl": "9", "fl_10": "50", "fl_7": 180, "time": "091514"}]})");
    EXPECT_EQ(looks(*one), (std::vector<Look>{kWarn1, kWarn2, kF1, kF2, kF3, kC10, kC7, kTrack}));
    ASSERT_EQ(marks(*one).size(), 1u);
    EXPECT_EQ(marks(*one)[0]->fl(), -2);
    EXPECT_EQ(std::dynamic_pointer_cast<MKPolyline>(one->mapView->overlays()[7])->pointCount(), 1u);
    // Index 6 is the fl_7 circle: 180 kilometres, given as a number this time, become 180000
    // metres.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<MKCircle>(one->mapView->overlays()[6])->radius(), 180000);
    EXPECT_EQ(tfDetailView::shareTfDetailView()->m_label[0]->text(), "09月15日 14时");
    EXPECT_NEAR(one->mapView->region().center.latitude, 20, 0.05);
    one->didPlayMap();
    // Two ticks of 0.5 s: the first draws the only point and the second ends the playback.
    clock.advance(1.0);
    EXPECT_EQ(one->currentPlayPoint, 0) << "one step and the end";
    one->removeFromSuperview();

    auto empty = draw("{}");
    // Without track points there are no circles, as they need a centre. The forecast and track
    // lines are still added, though they hold no points.
    EXPECT_EQ(looks(*empty), (std::vector<Look>{kWarn1, kWarn2, kF1, kF2, kF3, kTrack}));
    EXPECT_TRUE(marks(*empty).empty());
    EXPECT_NEAR(empty->mapView->region().center.latitude, 25, 1e-6) << "nothing to centre on: a new map's region";
    EXPECT_NEAR(empty->mapView->region().center.longitude, 120, 1e-6);
    empty->didPlayMap();
    EXPECT_FALSE(empty->showTimer) << "nothing to play";
    // Locating on a map without points must get through with nothing to fit. No expectation
    // follows, so a crash is what would show here.
    empty->didFindSelf();
    empty->removeFromSuperview();
}

TEST_F(TyphoonMapTest, ForecastPointsAfterIndex99GetNoMarker) {
    Json points = Json::array();
    // Indexes 0 to 101. The first hundred take tags 100 to 199, while index 100 would need tag
    // 200, which belongs to the first point of the next list.
    for (int i = 0; i < 102; ++i) points.push_back({{"jd", 120 + i * 0.1}, {"wd", 20}, {"tip", "24"}});
    Json t{{"dotted_points", points}, {"ful_points", Json::array({{{"jd", 130}, {"wd", 18}}})}};
    auto map = draw(t.dump().c_str());
    int forecast = 0;
    for (auto& m : marks(*map)) forecast += m->mTag() < 400;
    EXPECT_EQ(forecast, 100);
    EXPECT_FALSE(markTagged(*map, 200)) << "no tag runs into the next list";
    // The limit applies to markers alone: the line keeps its 102 points, and routes holds those
    // plus the one track point, 103.
    EXPECT_EQ(std::dynamic_pointer_cast<MKPolyline>(map->mapView->overlays()[2])->pointCount(), 102u);
    EXPECT_EQ(map->routes.size(), 103u);
    map->removeFromSuperview();
}

TEST_F(TyphoonMapTest, ChangeMapModeTakesOnlyOneAndTwo) {
    auto map = draw("{}");
    // Modes other than 1 and 2 are ignored, so the map stays at the standard type it started with.
    for (int mode : {0, 3, -1}) {
        map->changeMapMode(mode);
        EXPECT_EQ(map->mapType(), MKMapTypeStandard) << mode;
    }
    // The toggle goes to hybrid from any type but hybrid, satellite included, and from hybrid back
    // to standard.
    map->mapView->setMapType(MKMapTypeSatellite);
    map->didChangeMap();
    EXPECT_EQ(map->mapType(), MKMapTypeHybrid);
    map->didChangeMap();
    EXPECT_EQ(map->mapType(), MKMapTypeStandard);
    map->removeFromSuperview();
}

// ---- the action sheet and the list screen

TEST_F(ProductsTest, ActionSheetBlankButtonsAndTheDelegateBeforeTheDismissal) {
    // The counts agree with whole steps of 50 above the first 40: 89 falls just short of one, 90
    // reaches it, 140 gives two, and 284 gives four with a rest.
    const std::pair<double, int> heights[] = {{89, 0}, {90, 1}, {140, 2}, {284, 4}};
    for (auto& [h, n] : heights) {
        EXPECT_EQ(CustomActionSheet::blankButtonsForHeight(h), n) << h;
        EXPECT_EQ(CustomActionSheet::initWithHeight_WithSheetTitle_withLeftBtn_withRightBtn(h, "t", "返回", "确认")->numberOfButtons(), n);
    }
    struct Watcher : CustomActionSheetDelegate, NSObject {
        Ref<CustomActionSheet> sheet;
        std::vector<bool> visibleWhenDone;
        // Notes whether the sheet is still showing at the moment of the call. This is how the
        // order of delegate call and dismissal becomes visible.
        void doneBtnClicked() override { visibleWhenDone.push_back(sheet->isVisible()); }
    };
    auto watcher = make<Watcher>();
    auto sheet = CustomActionSheet::initWithHeight_WithSheetTitle_withLeftBtn_withRightBtn(284, "选择要查看的台风", "返回", "确认");
    // Has to be set before the confirm button is used, since the callback reads the sheet through
    // it.
    watcher->sheet = sheet;
    sheet->setCustomDelegate(watcher);
    sheet->showInView(window);
    settle(0.5);
    EXPECT_EQ(sheet->frame().size.height, 284);
    EXPECT_EQ(sheet->titleLabel()->text(), "选择要查看的台风");
    // The content starts below the bar of 44 and fills the rest: 284 - 44 = 240.
    EXPECT_EQ(sheet->view()->frame(), CGRectMake(0, 44, 320, 240));
    // The last subview is drawn in front, so the bar stays reachable above the blank buttons.
    EXPECT_EQ(sheet->subviews().back(), sheet->toolBar()) << "bar and content lie over the blank buttons";
    sheet->rightItem()->sendAction();
    EXPECT_EQ(watcher->visibleWhenDone, std::vector<bool>{true});
    EXPECT_FALSE(sheet->isVisible());
    // A dismissed sheet can be shown again, which the second half uses to try the cancel button.
    sheet->showInView(window);
    sheet->leftItem()->sendAction(); // the delegate has no cancel: the sheet still closes
    EXPECT_FALSE(sheet->isVisible());
    // The watcher holds the sheet strongly and is itself the sheet's delegate, so the link is cut
    // by hand.
    watcher->sheet.reset();
}

TEST_F(ProductsTest, TyphoonListScreenTellsItsDelegateBeforeItGoesBack) {
    showHome();
    auto list = std::vector<Ref<typhoonYearModel>>{make<typhoonYearModel>(), make<typhoonYearModel>()};
    list[0]->setName("海葵");
    list[1]->setName("杜苏芮");
    struct Listener : tf_historyViewControllerDelegate, NSObject {
        Ref<UINavigationController> nav;
        std::vector<std::pair<int, size_t>> heard; // row, stack depth at the time
        // The stack depth at the time of the call shows whether the screen had already been
        // popped.
        void didSelectedTf(int row) override { heard.push_back({row, nav->viewControllers().size()}); }
    };
    auto screen = make<tf_historyViewController>();
    screen->setTyphoonList(list);
    nav->pushViewController_animated(screen, false);
    settle();
    // Taken with the list screen on the stack. Hearing this same depth later means the delegate
    // was told first and the screen left afterwards.
    const size_t depth = nav->viewControllers().size();
    EXPECT_EQ(screen->title(), "台风列表");
    ASSERT_EQ(screen->tableView_numberOfRowsInSection(screen->tableView().get(), 0), 2);
    EXPECT_EQ(screen->tableView_cellForRowAtIndexPath(screen->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0))
                  ->textLabel()->text(), "杜苏芮");
    // Without a delegate the row is only deselected, 0.2 s later.
    screen->tableView()->selectRowAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForRow_inSection(1, 0), false, UITableViewScrollPositionNone);
    // Calling the delegate method does not select a row by itself, so the row was selected in the
    // step before. Otherwise there would be nothing to deselect.
    screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    // At 0.1 s the row is still selected. The next wait brings the total to 0.4 s, well past the
    // 0.2 s delay.
    settle(0.1);
    EXPECT_TRUE(screen->tableView()->indexPathForSelectedRow());
    settle(0.3);
    EXPECT_FALSE(screen->tableView()->indexPathForSelectedRow());
    EXPECT_EQ(top(), screen);
    auto listener = make<Listener>();
    listener->nav = nav;
    screen->setDelegate(listener);
    // With a delegate set, the same tap reports row 1 and then leaves the screen, while without
    // one the screen stayed on top.
    screen->tableView_didSelectRowAtIndexPath(screen->tableView().get(), NSIndexPath::indexPathForRow_inSection(1, 0));
    settle();
    EXPECT_EQ(listener->heard, (std::vector<std::pair<int, size_t>>{{1, depth}}));
    EXPECT_NE(top(), screen);
    // Releases the navigation controller, which the listener held strongly to read the stack.
    listener->nav.reset();
}
