/*
 * After base loading, sets up a product screen under its title.
 */
#include "ZtybVC.h"

void ZtybVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("专题预报");
}

void ZtybVC::backAction() { backRestoringMenu(); }
