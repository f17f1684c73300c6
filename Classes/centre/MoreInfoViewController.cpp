/*
 * Shows one article: updateData requests it by its id, the reply is turned into a text model, and
 * the article page code draws that model in the web view set up by viewDidLoad. The channel name
 * takes a separate path, through setM_channel into the title bar, and does not depend on the
 * request. Failures are told to the user by a message, and the overlay put up for the request is
 * taken down whichever way it ends.
 */
#include "MoreInfoViewController.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "NSLog.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "UIBarButtonItem.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UINavigationController.h"
#include "UIScreen.h"
#include "ViewFactory.h"
#include "setting.h"

void MoreInfoViewController::loadView() {
    // When the layout name has nothing registered, a plain view of screen size is registered for
    // it before the base class loads the view. An existing layout is left alone, and an empty name
    // goes straight to the base class.
    if (!nibName().empty() && !hasLayout(nibName()))
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}

void MoreInfoViewController::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(UIColor::clearColor());
    if (auto* nav = navigationController()) {
        nav->setNavigationBarHidden(false);
        nav->navigationBar()->setBackgroundColor(UIColor::clearColor());
    }
    navigationItem()->setHidesBackButton(true);
    const CGFloat h = UIScreen::mainScreen()->bounds().size.height;
    // The article takes the full width and all but 65 points of the height: on a 480-point screen
    // it is 415 high.
    setUpArticleView(root, CGRectMake(0, 0, 320, h - 65), selfRef<MoreInfoViewController>());
}

void MoreInfoViewController::updateData(const std::string& tid) {
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    const Json envelope = RequestEnvelope::make("art_txt", {{"tid", tid}});
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<MoreInfoViewController>(), kFlagArticle);
}

// Rebuilds the whole bar for each name, so titleLabel() returns a new label afterwards and a
// reference kept from before no longer belongs to the bar.
void MoreInfoViewController::setM_channel(const std::string& name) {
    m_channelName = name;
    creatNagBar();
}

void MoreInfoViewController::creatNagBar() {
    navigationItem()->setLeftBarButtonItem(ViewFactory::imageBarItem(CGRectMake(0, 0, 50, 30), "back.png",
                                                                     selfRef<MoreInfoViewController>(), &MoreInfoViewController::leftBtn));
    auto titleView = make<UIView>(CGRectMake(0, 0, 262, 44));
    m_titleLabel = make<UILabel>(CGRectMake(45, 0, 120, 44));
    m_titleLabel->setText(m_channelName);
    m_titleLabel->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    m_titleLabel->setTextColor(UIColor::whiteColor());
    m_titleLabel->setTextAlignment(NSTextAlignmentCenter);
    m_titleLabel->setBackgroundColor(UIColor::clearColor());
    titleView->addSubview(m_titleLabel);
    navigationItem()->setTitleView(titleView);
}

void MoreInfoViewController::leftBtn(UIControl*) {
    if (auto* nav = navigationController()) nav->popViewControllerAnimated(true);
}

void MoreInfoViewController::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagArticle) return;
    // The test keeps view() from loading the view merely to hide an overlay that cannot be there.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    // A null reply stops here: the text model stays as it was and the page is not drawn again.
    if (data.is_null()) {
        ShareFun::showError("暂无数据");
        return;
    }
    if (ReplyFields::hasBody(data)) {
        const Json* article = ReplyFields::payload(data, "art_txt");
        if (!article || !article->is_object()) ShareFun::showError("暂无数据");
        // The model is replaced even after the message: a missing payload is passed on as an empty
        // Json, so the former article's model does not stay behind. In the branch without a body
        // the model is left unchanged, and loadArticle still runs on it.
        setTextModel(modelFromDictionary(article ? *article : Json(), "imgs"));
    } else {
        ShareFun::showError("暂无数据");
    }
    // Called for its side effect: it loads the view if that has not happened, so viewDidLoad has
    // set up the article view before loadArticle needs it.
    view();
    loadArticle();
}

void MoreInfoViewController::didFailed(int) {
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
    FailureAlert::showShared();
}

bool MoreInfoViewController::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                               UIWebViewNavigationType type) {
    return allowLoad(request, type);
}
