/*
 * Shows one forecast in a web view. The caller picks the route: updateWithTid requests an article
 * and loads it through the template once the reply is in, while updateWithUrl hands an accepted
 * address straight to the web view. Requests and page loads share one overlay count.
 */
#include "ZtybContent.h"

#include "FailureAlert.h"
#include "Globals.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ShareFun.h"
#include "setting.h"

void ZtybContent::viewDidLoad() {
    BaseViewController::viewDidLoad();
    setTitleHidden(false);
    setLBtn_image_imageSel_target_action("", "返回.png", "", selfRef<ZtybContent>(), [](ZtybContent* s) { s->backAction(); });
    setTitle("专题预报");
    m_plugin = 201;
    setUpArticleView(view(), CGRectMake(0, 0, widthOfContent(), heightOfContentWithOutMenu()), selfRef<ZtybContent>());
}

void ZtybContent::showOverlay() {
    ++m_overlays;
    ProgressOverlay::showHUDAddedTo_animated(view(), true);
}

// Takes down one overlay for one shown, and a surplus call does nothing: a failure reported when
// the count is 0 leaves it at 0.
void ZtybContent::hideOverlay() {
    if (m_overlays == 0) return;
    --m_overlays;
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), true);
}

void ZtybContent::updateWithTid(const std::string& tid) {
    showOverlay();
    const Json envelope = RequestEnvelope::plugged("ztyb_content", "201", {{"tid", tid}});
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, envelope, selfRef<ZtybContent>(), kFlag);
}

void ZtybContent::updateWithUrl(const std::string& address) {
    const std::string lower = lowercaseString(address.substr(0, 8));
    if (!hasPrefix(lower, "http://") && !hasPrefix(lower, "https://")) return; // the page stays empty
    // Loads the view first, so that viewDidLoad has set up the article view before m_webView is
    // tested.
    view();
    if (m_webView) m_webView->loadRequest(NSURLRequest::requestWithURL(address));
}

void ZtybContent::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlag) return;
    if (!ReplyFields::hasBody(data)) {
        didFailed(flag);
        ShareFun::showError("暂无数据");
        return;
    }
    const Json* article = ReplyFields::payload(data, "ztyb_content");
    if (!article || !article->is_object()) ShareFun::showError("暂无数据");
    setTextModel(modelFromDictionary(article ? *article : Json(), "icos"));
    // Ends the request's overlay; the page load that follows shows and hides its own, so the count
    // goes 1, 0, 1, 0.
    hideOverlay();
    loadArticle();
}

void ZtybContent::didFailed(int) {
    hideOverlay();
    FailureAlert::showShared();
}

bool ZtybContent::webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                                     UIWebViewNavigationType type) {
    return allowLoad(request, type);
}

void ZtybContent::webViewDidStartLoad(UIWebView*) { showOverlay(); }
void ZtybContent::webViewDidFinishLoad(UIWebView*) { hideOverlay(); }
void ZtybContent::webView_didFailLoadWithError(UIWebView*, const NSError&) { hideOverlay(); }
