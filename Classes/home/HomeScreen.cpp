/*
 * Forwards each call to the home screen that gMainViewController points to weakly, locking it anew
 * every time, so callers hold no reference and need not check whether that screen still exists.
 */
#include "HomeScreen.h"

#include "Globals.h"
#include "MainViewController.h"

namespace HomeScreen {

void showMenu() {
    if (auto home = gMainViewController.lock()) home->addMenuVC();
}

void hideMenu() {
    if (auto home = gMainViewController.lock()) home->removeMeneVC();
}

UINavigationController* navigationController() {
    auto home = gMainViewController.lock();
    return home ? home->navigationController() : nullptr;
}

bool present(const Ref<UIViewController>& screen) {
    auto home = gMainViewController.lock();
    if (!home) return false;
    home->presentViewController_animated_completion(screen, true, nullptr);
    return true;
}

} // namespace HomeScreen
