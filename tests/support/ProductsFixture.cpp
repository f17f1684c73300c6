/*
 * Builds the window stack for a products-tab test, moves through it by clock and simulated taps,
 * and takes it down again. showHome pushes the home screen over the stack the constructor laid,
 * and openProductsTab goes on from there through the menu's selection callback. settle moves the
 * manual clock, while waitForIdle watches the request queue. TearDown lets the home screen go
 * before the destructor releases the stack.
 */
#include "ProductsFixture.h"

#include "CityRecord.h"
#include "NSUserDefaults.h"
#include "RunLoop.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIImageView.h"
#include "UIScreen.h"
#include "ZYNetworkHelper.h"

ProductsTest::ProductsTest() {
    obtainClientKey();
    layStack();
    // The application-wide background and the dim layer at the back of the stack's view, as
    // the root screen lays them.
    auto host = nav->view();
    const double height = UIScreen::mainScreen()->bounds().size.height;
    auto dim = make<UIView>(CGRectMake(0, 0, 320, height));
    dim->setBackgroundColor(UIColor::blackColor());
    dim->setAlpha(0.3);
    dim->setUserInteractionEnabled(false);
    // Both layers go in at index 0, so the image view inserted second ends up behind the dim
    // layer.
    host->insertSubview_atIndex(dim, 0);
    host->insertSubview_atIndex(make<UIImageView>(CGRectMake(0, 0, 320, height)), 0);
}

void ProductsTest::TearDown() {
    // Weak, so that watching the home screen does not itself keep it alive past releaseHome.
    Weak<MainViewController> weak = mainVC;
    settle();
    releaseHome();
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "the home screen outlived its navigation stack";
}

ProductsTest::~ProductsTest() { releaseStack(); }

void ProductsTest::setCurrentCity(const std::string& city, const std::string& province) {
    NSUserDefaults::standardUserDefaults()->setObject_forKey(makeCityRecord(city, province, city), "crtCity");
}

void ProductsTest::showHome() {
    mainVC = make<MainViewController>();
    nav->pushViewController_animated(mainVC, false);
    settle();
    ASSERT_TRUE(waitForIdle());
    // Replies handled during the wait may have started transitions, which end only as the clock
    // moves.
    settle();
}

Ref<qixiangVC> ProductsTest::openProductsTab() {
    showHome();
    mainVC->didSelectMenuItem_withIndex(MenuViewController::sharedMenuVC().get(), 1);
    settle();
    return std::dynamic_pointer_cast<qixiangVC>(top());
}

void ProductsTest::settle(double seconds) {
    // Each tenth of the time passes only once the replies on their way have arrived.
    for (int i = 0; i < 10; ++i) {
        if (!holdsReplies) ClientTest::settle([] { return false; });
        clock.advance(seconds / 10);
    }
    RunLoop::main().runUntilIdle();
}

bool ProductsTest::waitForIdle(double realLimit) {
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    return waitFor([&] { return helper->queuedCount() == 0; }, realLimit);
}

void ProductsTest::tapBack() {
    auto item = top()->navigationItem()->leftBarButtonItem();
    ASSERT_TRUE(item);
    auto button = std::dynamic_pointer_cast<UIButton>(item->customView());
    ASSERT_TRUE(button);
    button->sendActionsForControlEvents(UIControlEventTouchUpInside);
}

bool ProductsTest::menuShown() const {
    auto menu = MenuViewController::sharedMenuVC();
    // A menu moved down to the screen's bottom edge counts as not shown: at height 480, an
    // origin.y of 480 gives false.
    return !menu->view()->isHidden() && menu->view()->frame().origin.y < UIScreen::mainScreen()->bounds().size.height &&
           menu->delegate() == mainVC;
}
