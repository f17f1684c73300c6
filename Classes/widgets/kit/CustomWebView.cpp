/*
 * Shows a web page only once it has loaded: the view starts at alpha 0, and its own load callback
 * sends the page its size and schedules the fade-in. For that callback to arrive, the view must
 * first have become its own delegate, which needs an owning reference.
 */
#include "CustomWebView.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSTimer.h"
#include "UIAlertView.h"

CustomWebView::CustomWebView(CGRect frame) : UIWebView(frame) {
    setBackgroundColor(UIColor::clearColor());
    setOpaque(false);
    setAlpha(0);
}

void CustomWebView::adoptDelegate() {
    // selfRef needs an owner, so the constructor can't do this; both loaders and
    // didMoveToSuperview try it instead. A delegate set earlier is kept, and then the scroll
    // settings are left alone too.
    if (isOwned() && !delegate()) {
        auto scroll = scrollView();
        if (scroll) {
            scroll->setBounces(false);
            scroll->setAlwaysBounceVertical(false);
        }
        setDelegate(selfRef<CustomWebView>());
    }
}

void CustomWebView::loadUrl(const std::string& address) {
    adoptDelegate();
    loadRequest(NSURLRequest::requestWithURL(address));
}

void CustomWebView::loadLocalUrl(const std::string& name) {
    adoptDelegate();
    std::string fullPath = NSDocumentsDirectory() + "/" + name;
    NSLog("fullPath = %s", fullPath.c_str());
    loadFile(fullPath);
}

void CustomWebView::setHeight(int h) { stringByEvaluatingJavaScriptFromString(stringWithFormat("setHeigth('%d')", h)); }

void CustomWebView::setWidth(int w) { stringByEvaluatingJavaScriptFromString(stringWithFormat("setWidth('%d')", w)); }

void CustomWebView::getTest() {
    std::string result = stringByEvaluatingJavaScriptFromString("getTest()");
    NSLog("%s", result.c_str());
}

void CustomWebView::webViewDidFinishLoad(UIWebView*) {
    getTest();
    setWidth(320);
    setHeight(460);
    Weak<CustomWebView> weak = selfRef<CustomWebView>();
    // The closure holds the view weakly and skips done() if it has gone within the 0.2 s.
    performAfterDelay(selfRef(), 0.2, [weak] {
        if (auto self = weak.lock()) self->done();
    });
}

void CustomWebView::webView_didFailLoadWithError(UIWebView*, const NSError& error) {
    make<UIAlertView>("", error.localizedDescription(), nullptr, "OK")->show();
}

void CustomWebView::done() {
    UIView::animateWithDuration_animations(0.5, [this] { setAlpha(1.0); });
    if (auto d = customWebViewDelegate()) d->loadUrlDone();
}
