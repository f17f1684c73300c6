/*
 * Shows a web page or a Documents file in views that viewDidLoad builds in code. Both load methods
 * call view() before they touch the web view, because that call is what creates it; setTitle makes
 * no such call and drops its text until the label exists. While a request runs, the delegate
 * methods start and stop the spinner and decide which navigations go ahead. The menu is hidden in
 * viewDidLoad and comes back in the destructor, so it stays hidden as long as something holds a
 * reference to the screen.
 */
#include "PluginDetailVC.h"

#include "Globals.h"
#include "HomeScreen.h"
#include "NSLog.h"
#include "NSString.h"
#include "ShareFun.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UIScreen.h"

// Restoring the menu here rather than in backAction also covers a screen that goes away without
// its back button being tapped.
PluginDetailVC::~PluginDetailVC() {
    HomeScreen::showMenu();
}

void PluginDetailVC::viewDidLoad() {
    HomeScreen::hideMenu();
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    // From system version 7 on, a view extends under the status bar, so the content moves down 20
    // points: the header is 65 high there and 45 on older systems.
    const CGFloat t = UIDevice::currentDevice()->systemVersionNumber() >= 7 ? 20 : 0;
    auto self = selfRef<PluginDetailVC>();
    auto root = view();
    root->setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));

    auto header = make<UIImageView>(CGRectMake(0, 0, root->bounds().size.width, t + 45));
    header->setImage(UIImage::imageNamed("对话框背景.png"));
    header->setUserInteractionEnabled(true);
    root->addSubview(header);

    auto back = make<UIButton>(CGRectMake(0, t + 5, 50, 30));
    back->setBackgroundColor(UIColor::clearColor());
    back->setImage_forState(UIImage::imageNamed("back.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &PluginDetailVC::backAction, UIControlEventTouchUpInside);

    m_titleLabel = make<UILabel>(CGRectMake(0, t + 5, 320, 36));
    m_titleLabel->setFont(UIFont::fontWithName_size("Helvetica", 18));
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setUserInteractionEnabled(false);
    root->addSubview(m_titleLabel);
    // Added after the title label, which spans the full 320 points and so overlaps the button;
    // this order keeps the button on top.
    root->addSubview(back);

    // With a screen height of 568 and t = 20, the page runs from 65 to 568; with t = 0, it runs
    // from 45 to 548.
    m_webView = make<UIWebView>(CGRectMake(0, t + 45, 320, h - 65));
    m_webView->setScalesPageToFit(true);
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(UIColor::clearColor());
    // The bridge is created with this screen and then takes the web view's delegate slot, so it
    // must exist before setDelegate.
    jsBridge = make<JSBridge>(self);
    m_webView->setDelegate(jsBridge);
    root->addSubview(m_webView);

    m_spinner = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleGray);
    m_spinner->setFrame(CGRectMake(0, 0, 32, 32));
    m_spinner->setCenter(CGPointMake(root->bounds().size.width / 2, root->bounds().size.height / 2));
    m_spinner->setHidesWhenStopped(true);
    root->addSubview(m_spinner);
    sendHardware();
}

void PluginDetailVC::sendHardware() {
    if (jsBridge && m_webView) jsBridge->postNotificationName_userInfo_toWebView("sendHardware", Json{{"message", "1111111"}}, m_webView);
}

void PluginDetailVC::jsBridge_didReceivedNotificationName_userInfo_fromWebView(JSBridge*, const std::string& name,
                                                                               const Json& userInfo, UIWebView*) {
    NSLog("jsbrideDelegate");
    if (!userInfo.is_object()) return;
    if (userInfo.contains("message"))
        NSLog("--------------------GET msg from html5 = %s --------------------", jsonString(userInfo, "message").c_str());
    if (userInfo.contains("error"))
        NSLog("--------------------GET err from html5 = %s --------------------", jsonString(userInfo, "error").c_str());
}

void PluginDetailVC::backAction() { dismissViewControllerAnimated_completion(true, nullptr); }

void PluginDetailVC::setTitle(const std::string& text) {
    if (m_titleLabel) m_titleLabel->setText(text);
}

void PluginDetailVC::loadWebPage(const std::string& address) {
    // Stored before the check, so loadedAddress() also returns an address that was refused.
    m_address = address;
    view();
    if (!isWebAddress(address)) {
        NSLog("PluginDetailVC: not a web address, nothing loaded: %s", address.c_str());
        return;
    }
    m_webView->loadRequest(NSURLRequest::requestWithURL(address));
}

bool PluginDetailVC::loadLocalPage(const std::string& name) {
    // Refused names return before anything changes, leaving the address and the current page as
    // they were. The ".." test matches anywhere in the name, so "a..b.html" is refused too.
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return false;
    view();
    const std::string path = ShareFun::fullPath4Document(name);
    m_address = "file://" + path;
    m_webView->loadRequest(NSURLRequest::requestWithURL(m_address));
    return true;
}

bool PluginDetailVC::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                       UIWebViewNavigationType type) {
    // Only tapped links are intercepted; the requests made by the load methods are not link clicks
    // and pass here.
    if (type != UIWebViewNavigationTypeLinkClicked) return true;
    if (isWebAddress(request.URL())) ShareFun::openUrl(request.URL());
    // Returned even after the browser has been opened, so the current page stays in place.
    return false;
}

void PluginDetailVC::webViewDidStartLoad(UIWebView*) {
    if (m_spinner) m_spinner->startAnimating();
}

void PluginDetailVC::webViewDidFinishLoad(UIWebView*) {
    if (m_spinner) m_spinner->stopAnimating();
}

void PluginDetailVC::webView_didFailLoadWithError(UIWebView*, const NSError& error) {
    // A failed load does not reach webViewDidFinishLoad, so the spinner has to be stopped here as
    // well.
    if (m_spinner) m_spinner->stopAnimating();
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", error.localizedDescription(), "确定", "");
}

void PluginDetailVC::loadView() {
    // Registers the root view once per layout name, before the base class loads it. The factory
    // captures nothing, so it does not depend on the instance that registered it.
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}
