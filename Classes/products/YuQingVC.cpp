/*
 * Loads the base view before giving the product screen its title.
 */
#include "YuQingVC.h"

void YuQingVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("雨情温度");
}

void YuQingVC::backAction() { backRestoringMenu(); }
