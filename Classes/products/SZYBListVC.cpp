/*
 * Titles its product screen once the base class has loaded.
 */
#include "SZYBListVC.h"

void SZYBListVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("数值预报");
}

void SZYBListVC::backAction() { backRestoringMenu(); }
