/*
 * Builds the app state that the place-screen tests run on and plays the user's part in them. The
 * constructor resets the simulated services, fills the global city lists and icon table and then
 * lays the controller stack; the destructor takes these down again. In between, helpers write city
 * records to user defaults, open screens, and send touches or control events. Most of them step
 * the manual clock afterwards, so delayed work has run by the time a test checks the result.
 */
#include "PlacesFixture.h"

#include "NSPaths.h"
#include "ProgressOverlay.h"
#include "RunLoop.h"
#include "SimScreen.h"
#include "TreeNode.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIScreen.h"
#include "XMLParser.h"

#include <cstdlib>
#include <filesystem>

namespace {
// Gives null when the packaged file yields no bytes.
Ref<TreeNode> readList(const std::string& name) {
    auto bytes = readFileContents(NSBundleResourcePath(name, "xml"));
    return bytes ? XMLParser::sharedInstance()->parseXMLFromData(*bytes) : nullptr;
}

void collectLabels(const Ref<UIView>& v, std::vector<std::string>& out) {
    if (auto label = std::dynamic_pointer_cast<UILabel>(v)) out.push_back(label->text());
    for (auto& s : v->subviews()) collectLabels(s, out);
}

Ref<UIButton> firstButton(const Ref<UIView>& v) {
    for (auto& s : v->subviews())
        if (auto b = std::dynamic_pointer_cast<UIButton>(s)) return b;
    return nullptr;
}
} // namespace

PlacesTest::PlacesTest() {
    obtainClientKey();
    UIScreen::configure(480, 1);
    CLLocationManager::resetForTests();
    MKReverseGeocoder::resetForTests();
    UIAlertView::resetForTests();
    // Parsed once per process. The destructor resets only the global pointers, so these statics
    // keep the trees alive and all tests share the same nodes; a test that changed a node would
    // affect those after it.
    static Ref<TreeNode> provinces = readList("provinceList");
    static Ref<TreeNode> cities = readList("cityList");
    gProvinceListTree = provinces;
    gCityListTree = cities;
    // Codes are padded to two digits: 7 becomes "07" with w07.png by day, and "n07" with n07.png
    // at night.
    for (int code = 0; code <= 33; ++code) {
        std::string c = (code < 10 ? "0" : "") + std::to_string(code);
        gWeatherIconTable[c] = "w" + c + ".png";
        gWeatherIconTable["n" + c] = "n" + c + ".png";
    }
    // Comes last so that the stack is created with the lists and icons already in place.
    layStack(false);
}

PlacesTest::~PlacesTest() {
    // The keyboard is shared: give it up so the next test starts without it.
    if (auto r = UIResponder::currentFirstResponder()) r->resignFirstResponder();
    // Lets pending animations and timers run out while the controllers still exist.
    clock.advance(1.0);
    UIAlertView::resetForTests();
    // The stack goes before the global lists, so its screens are released while the trees are
    // still set.
    releaseStack();
    gProvinceListTree.reset();
    gCityListTree.reset();
    gWeatherIconTable.clear();
    CLLocationManager::resetForTests();
    MKReverseGeocoder::resetForTests();
    RunLoop::main().runUntilIdle();
}

// Joins the two lists: column 1 of a city row is matched with column 0 of the province rows, and
// column 2 holds the name in both. The first row with the name wins. An unknown name still gives a
// record, with the province and the last field empty.
CityRecord PlacesTest::recordOf(const std::string& name) {
    Ref<TreeNode> cities = gCityListTree;
    for (auto& row : *cities) {
        // Turns a missing cell or a cell without a value into an empty string, so the comparisons
        // need no null checks.
        auto f = [&](std::size_t i) {
            auto n = row->objectAtIndex(i);
            return n && n->leafvalue ? *n->leafvalue : std::string();
        };
        if (f(2) != name) continue;
        std::string province;
        for (auto& p : *gProvinceListTree) {
            auto id = p->objectAtIndex(0), pn = p->objectAtIndex(2);
            if (id && id->leafvalue && *id->leafvalue == f(1) && pn && pn->leafvalue) province = *pn->leafvalue;
        }
        return makeCityRecord(name, province, f(5));
    }
    return makeCityRecord(name, "", "");
}

void PlacesTest::storeCities(const std::vector<std::string>& names, bool firstIsCurrent) {
    Json list = Json::array();
    for (auto& n : names) list.push_back(recordOf(n));
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject_forKey(list, "cityManger");
    // When this is skipped, an earlier "crtCity" value is left as it was, not cleared.
    if (firstIsCurrent && !names.empty()) defaults->setObject_forKey(list[0], "crtCity");
}

std::vector<std::string> PlacesTest::storedNames() {
    std::vector<std::string> out;
    Json list = NSUserDefaults::standardUserDefaults()->objectForKey("cityManger");
    if (list.is_array())
        for (auto& r : list) out.push_back(cityRecordText(r, "city"));
    return out;
}

std::string PlacesTest::currentName() {
    return cityRecordText(NSUserDefaults::standardUserDefaults()->objectForKey("crtCity"), "city");
}

void PlacesTest::showHome() {
    mainVC = make<MainViewController>();
    nav->pushViewController_animated(mainVC, false);
    clock.advance(0.1);
}

void PlacesTest::openCityManager() {
    if (!mainVC) showHome();
    // Lets the home screen's queued requests finish before the city manager covers it.
    settle();
    mainVC->cityManageClick();
    clock.advance(0.5);
}

Ref<cityMgrViewController> PlacesTest::manager() const {
    for (auto& vc : nav->viewControllers())
        if (auto m = std::dynamic_pointer_cast<cityMgrViewController>(vc)) return m;
    return nullptr;
}

Ref<addCityController> PlacesTest::picker() const {
    return std::dynamic_pointer_cast<addCityController>(nav->topViewController());
}

std::vector<std::string> PlacesTest::tileNames() const {
    std::vector<std::string> out;
    for (auto& item : manager()->gridView()->itemViews()) out.push_back(item->_identifier());
    return out;
}

// An identifier with no tile gives an empty vector, but the manager must already be on the stack.
std::vector<std::string> PlacesTest::tileTexts(const std::string& identifier) const {
    std::vector<std::string> out;
    if (auto item = manager()->gridView()->dequeueReusableCellWithIdentifier(identifier)) collectLabels(item, out);
    return out;
}

// Works in two kinds of time: it waits up to realLimit for the request queue to empty, then moves
// the manual clock one second so that delayed screen work can finish. The clock moves even after a
// timeout, which is reported by returning false.
bool PlacesTest::settle(double realLimit) {
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    bool idle = waitFor([&] { return helper->queuedCount() == 0; }, realLimit);
    clock.advance(1.0);
    return idle;
}

// Touches are sent in screen points, so the grid's own coordinates have to be converted first.
CGPoint PlacesTest::tileCenter(long index) const {
    auto grid = manager()->gridView();
    return grid->convertPointToScreen(grid->getCenterPointWithIndex(index));
}

void PlacesTest::touch(UITouchPhase phase, CGPoint p) { UIApplication::sharedApplication()->sendTouch(phase, p); }

void PlacesTest::tap(CGPoint p) {
    touch(UITouchPhaseBegan, p);
    clock.advance(0.05);
    touch(UITouchPhaseEnded, p);
    clock.advance(0.05);
}

void PlacesTest::longPress(CGPoint p) {
    touch(UITouchPhaseBegan, p);
    // Held far longer than the 0.05 s of tap(), long enough for the grid to take it as a long
    // press.
    clock.advance(1.7);
    touch(UITouchPhaseEnded, p);
    clock.advance(0.5);
}

void PlacesTest::tapSection(long section) {
    auto p = picker();
    auto header = p->tableView()->headerViewForSection(section);
    // The table may have no header view for this section at the moment; the controller is then
    // asked to build one, whose button works the same way.
    if (!header) header = p->tableView_viewForHeaderInSection(p->tableView().get(), section);
    ASSERT_TRUE(header) << "no header " << section;
    auto button = firstButton(header);
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(UIControlEventTouchDown);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
    clock.advance(0.3);
}

// Search results are all in section 0. Otherwise the row counts within the open province, so
// tapSection has to be called first.
void PlacesTest::tapRow(long row) {
    auto p = picker();
    long section = p->isSearching() ? 0 : p->openSection();
    p->tableView_didSelectRowAtIndexPath(p->tableView().get(), NSIndexPath::indexPathForRow_inSection(row, section));
    clock.advance(0.5);
}

long PlacesTest::sectionOf(const std::string& province) const {
    auto& titles = picker()->provinceData();
    for (std::size_t i = 0; i < titles.size(); ++i)
        if (titles[i] == province) return long(i);
    return -1;
}

std::vector<std::string> PlacesTest::alertMessages() const {
    std::vector<std::string> out;
    for (auto& a : panels.alerts) out.push_back(a.message);
    return out;
}

std::string PlacesTest::shotPath(const std::string& name) {
    const char* dir = std::getenv("QINGYU_PLACES_SHOTS");
    // An environment variable that is set but empty counts as unset, and the test temp directory
    // is used.
    std::filesystem::path p = dir && *dir ? dir : ::testing::TempDir();
    std::filesystem::create_directories(p);
    return (p / name).string();
}

void PlacesTest::writeShot(const std::string& name) {
    // Gives running animations a second to end, so the picture shows the screen at rest.
    clock.advance(1.0);
    ASSERT_TRUE(SimScreen::writePNG(shotPath(name), 1));
}
