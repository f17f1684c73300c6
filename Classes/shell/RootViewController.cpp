#include "RootViewController.h"

RootViewController::RootViewController() : UIViewController("RootViewController") {}
RootViewController::~RootViewController() {}
void RootViewController::viewDidLoad() {}
void RootViewController::loadIcons() {}
void RootViewController::unloadIcons() {}
void RootViewController::setBgImage(const NSNotification&) {}
void RootViewController::getClientApp(const RequestDescriptor&) {}
void RootViewController::didFinishDownloadData_withFlag(const Json&, int) {}
void RootViewController::finish(bool) {}
void RootViewController::teardown() {}
