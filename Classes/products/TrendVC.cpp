/*
 * Base loading comes first, then the product screen gets its title.
 */
#include "TrendVC.h"

void TrendVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("整点实况");
}

void TrendVC::backAction() { backRestoringMenu(); }
