/*
 * Defines the cityMgrViewController methods with bodies that do nothing: handlers are empty, the
 * grid count is zero and no state is read or changed. Non-inline members may be defined only once
 * in a program, so these bodies cannot be linked together with those in the cities folder.
 */
#include "cityMgrViewController.h"

cityMgrViewController::cityMgrViewController(const std::string& nibName) : UIViewController(nibName) {}
// Nothing to unregister: no method here adds an observer.
cityMgrViewController::~cityMgrViewController() = default;
void cityMgrViewController::viewDidLoad() {}
void cityMgrViewController::viewWillAppear(bool) {}
void cityMgrViewController::viewWillDisappear(bool) {}
long cityMgrViewController::gridItemCount(UIGridView*) { return 0; }
// Returns a real item with an empty identifier, not a null reference, so a caller can use the
// result directly. With gridItemCount at zero, a grid has no valid index to ask for.
Ref<UIGridItem> cityMgrViewController::gridItemWithIndex_withIndex(UIGridView*, long) { return make<UIGridItem>(""); }
void cityMgrViewController::viewSelectedWithIndex_withIndex(UIGridView*, long) {}
void cityMgrViewController::viewDeletedWithIndex_withIndex(UIGridView*, long) {}
void cityMgrViewController::viewExchangeWithIndex_withIndex1_withIndex2(UIGridView*, long, long) {}
void cityMgrViewController::didSelectedCity(const CityRecord&) {}
void cityMgrViewController::didFinishDownloadData_withFlag(const Json&, int) {}
void cityMgrViewController::didFailed(int) {}
void cityMgrViewController::navigationController_didShowViewController_animated(UINavigationController*,
                                                                               UIViewController*, bool) {}
void cityMgrViewController::enterBackgroud() {}
void cityMgrViewController::editClick() {}
void cityMgrViewController::creatNagBar() {}
void cityMgrViewController::getCacheData() {}
void cityMgrViewController::refreshCash() {}
void cityMgrViewController::refreshClick() {}
void cityMgrViewController::getSstq() {}
void cityMgrViewController::getOneSstq(const std::string&) {}
void cityMgrViewController::delayAction() {}
void cityMgrViewController::addCityClick() {}
void cityMgrViewController::backClick() {}
void cityMgrViewController::cancelDeleteAnimation() {}
