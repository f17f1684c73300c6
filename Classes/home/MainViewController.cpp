#include "MainViewController.h"

MainViewController::MainViewController() : UIViewController("MainViewController") {}
MainViewController::MainViewController(const std::string& nibName) : UIViewController(nibName) {}
MainViewController::~MainViewController() = default;

void MainViewController::viewDidLoad() {}
void MainViewController::viewWillAppear(bool) {}
void MainViewController::viewWillDisappear(bool) {}
void MainViewController::navigationController_didShowViewController_animated(UINavigationController*, UIViewController*, bool) {}
void MainViewController::scrollViewDidScroll(JIXScrollView*) {}
void MainViewController::addMenuVC() {}
void MainViewController::removeMeneVC() {}
void MainViewController::removeMeneVCDone() {}
void MainViewController::didSelectMenuItem_withIndex(const Ref<NSObject>&, int index) { m_toolBarIndex = index; }
void MainViewController::HOMEAction() {}
void MainViewController::LovelyAction() {}
void MainViewController::TravelAction() {}
void MainViewController::MoreAction() {}
void MainViewController::menuSelectedCurrentItem(const NSNotification&) {}
void MainViewController::cityManageClick() {}
void MainViewController::cityManageClickWithAnimation() {}
void MainViewController::choseCityBack() {}
void MainViewController::getShareInfo() {}
void MainViewController::getSstq(bool) {}
void MainViewController::getYjxx(bool) {}
void MainViewController::changePushCity() {}
void MainViewController::closeDialog(const Ref<UIButton>&) {}
void MainViewController::closeDialog(const std::string&) {}
void MainViewController::refreshClick() {}
void MainViewController::refreshClick2() {}
void MainViewController::getDataWithCache() {}
void MainViewController::getCacheData() {}
void MainViewController::didFinishDownloadData_withFlag(const Json&, int) {}
void MainViewController::didFailed(int) {}
bool MainViewController::didFailedWithCache_withFlag(const Json&, int) { return true; }
void MainViewController::actionSheet_clickedButtonAtIndex(UIActionSheet*, long) {}
void MainViewController::messageComposeViewController_didFinishWithResult(const Ref<UIViewController>&, int) {}
Json MainViewController::indexEnvelope(const CityRecord&) { return Json::object(); }
