#include "PluginDetailVC.h"

#include "Globals.h"
#include "MainViewController.h"
#include "NSString.h"
#include "ShareFun.h"
#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIScreen.h"

PluginDetailVC::~PluginDetailVC() {
    if (auto home = gMainViewController.lock()) home->addMenuVC();
}

void PluginDetailVC::viewDidLoad() {
    if (auto home = gMainViewController.lock()) home->removeMeneVC();
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    auto self = selfRef<PluginDetailVC>();
    auto root = view();
    root->setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));

    m_titleLabel = make<UILabel>(CGRectMake(60, 0, 200, 44));
    m_titleLabel->setFont(UIFont::fontWithName_size("Helvetica", 18));
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    root->addSubview(m_titleLabel);

    auto back = make<UIButton>(CGRectMake(0, 0, 60, 44));
    back->setTitle_forState("返回", UIControlStateNormal);
    back->addTarget_action_forControlEvents(self, &PluginDetailVC::backAction, UIControlEventTouchUpInside);
    root->addSubview(back);

    m_webView = make<UIWebView>(CGRectMake(0, 44, 320, h - 44));
    m_webView->setScalesPageToFit(true);
    m_webView->setOpaque(false);
    m_webView->setBackgroundColor(UIColor::clearColor());
    m_webView->setDelegate(self);
    root->addSubview(m_webView);

    m_spinner = make<UIActivityIndicatorView>(UIActivityIndicatorViewStyleWhite);
    m_spinner->setCenter(CGPointMake(290, 22));
    m_spinner->setHidesWhenStopped(true);
    root->addSubview(m_spinner);
}

void PluginDetailVC::backAction() { dismissViewControllerAnimated_completion(true, nullptr); }

void PluginDetailVC::setTitle(const std::string& text) {
    if (m_titleLabel) m_titleLabel->setText(text);
}

void PluginDetailVC::loadWebPage(const std::string& address) {
    m_address = address;
    view();
    m_webView->loadRequest(NSURLRequest::requestWithURL(address));
}

bool PluginDetailVC::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                       UIWebViewNavigationType type) {
    if (type != UIWebViewNavigationTypeLinkClicked) return true;
    if (hasPrefix(request.URL(), "http")) ShareFun::openUrl(request.URL());
    return false;
}

void PluginDetailVC::webViewDidStartLoad(UIWebView*) {
    if (m_spinner) m_spinner->startAnimating();
}

void PluginDetailVC::webViewDidFinishLoad(UIWebView*) {
    if (m_spinner) m_spinner->stopAnimating();
}

void PluginDetailVC::webView_didFailLoadWithError(UIWebView*, const NSError& error) {
    if (m_spinner) m_spinner->stopAnimating();
    ShareFun::alertNotice_withMSG_cancleButtonTitle_otherButtonTitle("", error.localizedDescription(), "确定", "");
}

void PluginDetailVC::loadView() {
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}
