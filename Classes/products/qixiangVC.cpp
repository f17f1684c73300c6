#include "qixiangVC.h"

#include "UIColor.h"

void qixiangVC::viewDidLoad() {
    setTitle("气象产品");
    view()->setBackgroundColor(UIColor::clearColor());
}
