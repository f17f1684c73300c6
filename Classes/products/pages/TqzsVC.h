#pragma once
// "天气综述": the province's weather summary from "qs" drawn through the page template; the
// overlay stays until the page has loaded. The refresh button reloads without the cache.
#include "ArticlePage.h"
#include "BaseViewController.h"
#include "ZYNetworkHelper.h"

class TqzsVC : public BaseViewController, public ArticlePage, public UIWebViewDelegate, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    TqzsVC() = default;
    int plugin() const { return m_plugin; }
    void setPlugin(int p) { m_plugin = p; }

    void viewDidLoad() override;
    void getData();
    void refreshStation();
    void backAction() override;

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView*) override {}
    void webViewDidFinishLoad(UIWebView*) override;
    void webView_didFailLoadWithError(UIWebView*, const NSError&) override;

    std::string description() const override { return "<TqzsVC>"; }

private:
    void request(bool useCache);
    void hideOverlay();
    int m_plugin = 0;
    int m_overlays = 0;
};
