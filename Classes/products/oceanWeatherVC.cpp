/*
 * Sets up the titled screen; leaving it restores the menu.
 */
#include "oceanWeatherVC.h"

void oceanWeatherVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("海洋天气");
}

void oceanWeatherVC::backAction() { backRestoringMenu(); }
