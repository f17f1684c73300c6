#include "ToolViewContoller.h"

#include "UIColor.h"

void ToolViewContoller::viewDidLoad() {
    setTitle("应用中心");
    view()->setBackgroundColor(UIColor::clearColor());
}

void ToolViewContoller::qinqingCity() {}

void ToolViewContoller::travelClick() {}
