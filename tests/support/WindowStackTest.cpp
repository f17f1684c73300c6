#include "WindowStackTest.h"

#include "Globals.h"
#include "MenuViewController.h"
#include "RunLoop.h"
#include "UIScreen.h"
#include "ZYNetworkHelper.h"

void WindowStackTest::layStack(bool withPresenter) {
    app = make<StackAppDelegate>();
    window = make<UIWindow>(UIScreen::mainScreen()->bounds());
    rootStandIn = make<UIViewController>();
    nav = UINavigationController::withRootViewController(rootStandIn);
    window->setRootViewController(nav);
    window->makeKeyAndVisible();
    app->m_window = window;
    UIApplication::sharedApplication()->setDelegate(app);
    if (!withPresenter) return;
    presenter = make<RootViewController>();
    presenter->setView(make<UIView>(UIScreen::mainScreen()->bounds())); // a presenter only, without the start
    gRootViewController = presenter;
}

void WindowStackTest::releaseHome() {
    if (mainVC && mainVC->presentedViewController()) mainVC->dismissViewControllerAnimated_completion(false, nullptr);
    // The fixture's own reference goes here, and the pop below drops the stack's.
    mainVC.reset();
    if (nav) nav->popToRootViewControllerAnimated(false);
    MenuViewController::sharedMenuVC()->setDelegate(nullptr);
    // A queued request keeps its delegate until answered.
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    // The queue gets up to 3 seconds to empty; a reply held back would keep it from doing so,
    // hence the cancel.
    if (!waitFor([&] { return helper->queuedCount() == 0; }, 3)) helper->cancelRequest();
}

void WindowStackTest::releaseStack() {
    // The shared menu outlives the test: take it off this test's window.
    auto menu = MenuViewController::sharedMenuVC();
    menu->setDelegate(nullptr);
    menu->view()->removeFromSuperview();
    UIApplication::sharedApplication()->setDelegate(nullptr);
    mainVC.reset();
    nav.reset();
    window.reset();
    presenter.reset();
    RunLoop::main().runUntilIdle();
}
