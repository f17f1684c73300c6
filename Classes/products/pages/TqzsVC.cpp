/*
 * Loads the weather summary text from the service and shows it as an article in a web view.
 * Opening the page asks with the cache allowed, the refresh button without it; both go through
 * request, which puts up one overlay and counts it. The reply's text goes into the text model and
 * loadArticle starts the page load, whose end or failure takes an overlay down.
 */
#include "TqzsVC.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "HomeScreen.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "setting.h"

void TqzsVC::viewDidLoad() {
    BaseViewController::viewDidLoad();
    HomeScreen::hideMenu();
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<TqzsVC>(), &TqzsVC::backAction);
    setRBtn_image_imageSel_target_action("", "刷新.png", "", selfRef<TqzsVC>(), &TqzsVC::refreshStation);
    setTitle("天气综述");
    // The article view and the model are set up before the request, since the reply is written
    // into the model and shown in the view.
    setUpArticleView(view(), CGRectMake(0, 0, widthOfContent(), heightOfContentWithOutMenu()), selfRef<TqzsVC>());
    setTextModel(make<artTextModel>());
    getData();
}

void TqzsVC::request(bool useCache) {
    const Json envelope = RequestEnvelope::plugged("qs", m_plugin);
    // A refresh may start while an earlier request is open, so overlays are counted rather than
    // flagged.
    ++m_overlays;
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
    auto helper = ZYNetworkHelper::shareZYNetworkHelper();
    helper->setShowError(true);
    helper->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(gServiceUrl, envelope, selfRef<TqzsVC>(),
                                                                                kFlag, useCache);
}

void TqzsVC::getData() { request(true); }
void TqzsVC::refreshStation() { request(false); }

void TqzsVC::hideOverlay() {
    // A page load can end with no overlay left, and the count must not fall below zero.
    if (m_overlays == 0) return;
    --m_overlays;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void TqzsVC::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    const Json* qs = ReplyFields::payload(data, "qs");
    const Json* summary = qs ? ReplyFields::object(*qs, "qsyb") : nullptr;
    if (!summary) {
        didFailed(flag);
        ShareFun::showError("暂无数据");
        return;
    }
    if (!m_textModel) setTextModel(make<artTextModel>());
    m_textModel->setTxt(ReplyFields::text(*summary, "txt"));
    // The overlay goes when the page has loaded (or failed); without a template nothing loads.
    if (!loadArticle()) hideOverlay();
}

void TqzsVC::didFailed(int) {
    hideOverlay();
    FailureAlert::showShared();
}

bool TqzsVC::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                UIWebViewNavigationType type) {
    return allowLoad(request, type);
}

void TqzsVC::webViewDidFinishLoad(UIWebView*) { hideOverlay(); }
void TqzsVC::webView_didFailLoadWithError(UIWebView*, const NSError&) { hideOverlay(); }

void TqzsVC::backAction() {
    HomeScreen::showMenu();
    BaseViewController::backAction();
}
