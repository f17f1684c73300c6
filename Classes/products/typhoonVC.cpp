/*
 * Titles the bare screen and wires back to the menu-restoring helper.
 */
#include "typhoonVC.h"

void typhoonVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("台风路径");
}

void typhoonVC::backAction() { backRestoringMenu(); }
