#include "LogoVC.h"

namespace {
std::atomic<double> gTokenWait{5.0};
}

double LogoVC::tokenWaitSeconds() { return gTokenWait; }
void LogoVC::setTokenWaitSeconds(double seconds) { gTokenWait = seconds; }

LogoVC::LogoVC() : UIViewController("LogoVC"), m_versionModel(make<versionModel>()) {}
LogoVC::~LogoVC() { stopThread(); }

void LogoVC::viewDidLoad() {}
void LogoVC::loading() {}
void LogoVC::getData() {}
void LogoVC::getClientApp() {}
void LogoVC::getLogo() {}
void LogoVC::getVersion() {}
void LogoVC::getCheckInfo() {}
void LogoVC::getmyimage() {}
void LogoVC::readFinish_withFlag(const Ref<TreeNode>&, int) {}
void LogoVC::didFinishDownloadData_withFlag(const Json&, int) {}
void LogoVC::didFailed(int) {}
void LogoVC::alertView_clickedButtonAtIndex(UIAlertView*, long) {}
void LogoVC::loadImageFinish() {}
void LogoVC::loadingFinish() {}
void LogoVC::OK() {}
void LogoVC::joinLoadingThread() {}
void LogoVC::setFlag(std::atomic<bool>& flag, bool value) { flag = value; }
void LogoVC::stopThread() {}
void LogoVC::sendRequest(const Json&, int, bool) {}
Json LogoVC::header(const std::string&, bool) const { return Json::object(); }
void LogoVC::afterInitOrKnownKey() {}
void LogoVC::onStartPicture(const std::string&, const std::string&, bool) {}
