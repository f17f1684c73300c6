/*
 * Titles the screen by its kind; any non-zero value means rainfall.
 */
#include "imageVC.h"

void imageVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen(_type != 0 ? "雨量分布" : "温度统计");
}

void imageVC::backAction() { backRestoringMenu(); }
