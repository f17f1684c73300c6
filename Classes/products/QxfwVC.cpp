/*
 * Sets up a titled product screen after the base class's own setup.
 */
#include "QxfwVC.h"

void QxfwVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setUpProductScreen("气象服务");
}

void QxfwVC::backAction() { backRestoringMenu(); }
