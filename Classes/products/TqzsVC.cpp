/*
 * Runs the base set-up, then opens a product screen under this title.
 */
#include "TqzsVC.h"

void TqzsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("天气综述");
}

void TqzsVC::backAction() { backRestoringMenu(); }
