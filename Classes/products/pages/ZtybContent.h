#pragma once
// The page of one special forecast: an article from "ztyb_content" drawn through the page
// template, or a web page at the forecast's address (http or https only). Page scripts do
// not run; tapped links open in the system browser.
#include "ArticlePage.h"
#include "BaseViewController.h"
#include "ZYNetworkHelper.h"

class ZtybContent : public BaseViewController,
                    public ArticlePage,
                    public UIWebViewDelegate,
                    public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    ZtybContent() = default;
    int plugin() const { return m_plugin; }

    void viewDidLoad() override;
    void updateWithTid(const std::string& tid);
    void updateWithUrl(const std::string& address);

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;
    void webViewDidStartLoad(UIWebView*) override;
    void webViewDidFinishLoad(UIWebView*) override;
    void webView_didFailLoadWithError(UIWebView*, const NSError&) override;

    std::string description() const override { return "<ZtybContent>"; }

private:
    void showOverlay();
    void hideOverlay();
    int m_plugin = 0;
    int m_overlays = 0;
};
