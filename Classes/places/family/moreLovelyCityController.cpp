/*
 * Shows the stored family cities as sideways pages and shares the weather of the page in view.
 * viewDidLoad reads the names, and createScrollView builds one lovelyMore page per name with the
 * record found under that name in the table from setCity_tq. Table and start index therefore have
 * to be set before createScrollView runs. Page numbers are positions in fav_city, which share
 * relies on to find the city again.
 */
#include "moreLovelyCityController.h"

#include "NSUserDefaults.h"
#include "PlaceScreens.h"
#include "RootScreen.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"

moreLovelyCityController::moreLovelyCityController(const std::string& nibName) : UIViewController(nibName) {}

void moreLovelyCityController::viewDidLoad() {
    auto self = selfRef<moreLovelyCityController>();
    view()->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setTintColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     self, &moreLovelyCityController::leftBtn));
    navigationItem()->setRightBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 40, 40), "share.png",
                                                                      self, &moreLovelyCityController::share));
    setTitle("亲情城市");

    fav_city.clear();
    Json stored = NSUserDefaults::standardUserDefaults()->objectForKey("lovelyCity");
    if (stored.is_array())
        for (auto& n : stored)
            if (n.is_string()) fav_city.push_back(n.get<std::string>());
}

void moreLovelyCityController::createScrollView() {
    // Loading the view runs viewDidLoad, which fills fav_city; without it the loop below could
    // find no names.
    auto v = view(); // builds the screen first
    // A repeated call replaces the earlier pages instead of stacking a second scroll view on them.
    if (m_scrollView) m_scrollView->removeFromSuperview();
    m_scrollView = make<JIXScrollView>(CGRectMake(0, 0, 320, screenHeight() - 65));
    v->addSubview(m_scrollView);
    m_scrollView->setDelegate(selfRef<moreLovelyCityController>());
    for (auto& name : fav_city) {
        auto page = make<lovelyMore>(CGRectMake(0, 0, 320, screenHeight() - 80));
        page->setLovelyCity(name);
        Ref<mainVCmainVModel> record;
        // A missing table or city leaves the record null. The page is added all the same, so page
        // numbers keep matching fav_city.
        if (city_tq)
            if (auto it = city_tq->find(name); it != city_tq->end()) record = it->second;
        page->updateView(record);
        m_scrollView->addSlideView(page);
    }
    // With a single city there is nothing to scroll to.
    m_scrollView->setScroll(fav_city.size() >= 2);
    // Comes after the loop, when the page to open has been added.
    m_scrollView->setCurrentPage(tag);
}

void moreLovelyCityController::viewWillAppear(bool) { RootScreen::relayBackground(m_gdBg, "chengshibg.jpg"); }

void moreLovelyCityController::viewDidDisappear(bool) { RootScreen::removeBackground(m_gdBg); }

// A page number outside the list gives no text; a city without a record is passed on to ShareFun
// with a null record.
std::optional<std::string> moreLovelyCityController::shareTextOfPage(long p) const {
    if (p < 0 || std::size_t(p) >= fav_city.size()) return std::nullopt;
    const std::string& name = fav_city[std::size_t(p)];
    Ref<mainVCmainVModel> record;
    if (city_tq)
        if (auto it = city_tq->find(name); it != city_tq->end()) record = it->second;
    return ShareFun::weatherShareText(name, record);
}

void moreLovelyCityController::share() {
    if (!m_scrollView) return;
    // A page without weather has nothing to share.
    auto text = shareTextOfPage(m_scrollView->getCurrentPage());
    if (!text) return;
    // The screen is captured before the share notice is put up, so the notice is not in the
    // picture.
    ShareFun::saveShareImage(ShareFun::captureScreen());
    ShareFun::actionNoticeWithView_withContent(view(), text);
}

void moreLovelyCityController::leftBtn() {
    // Popping may release the last other reference to this screen, so one is held until the method
    // returns.
    auto keep = selfRef<moreLovelyCityController>();
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(false);
}
