#pragma once
// What the screens opened from the home screen need of it: its bottom menu hidden while they
// show and shown again when they go, its navigation controller to push further screens on, and
// the home screen to present a page over. Each does nothing (or gives null) while there is no
// home screen.
#include "NSObject.h"

class UINavigationController;
class UIViewController;

namespace HomeScreen {
void showMenu();
void hideMenu();
UINavigationController* navigationController();
// False (and nothing shown) without a home screen.
bool present(const Ref<UIViewController>& screen);
} // namespace HomeScreen
