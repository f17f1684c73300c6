#pragma once
// The article page of an article channel (layout "MoreInfoViewController"): the title bar
// with the channel's name and a back button, and the article from "art_txt" drawn through
// the page template in a web view that runs no page scripts.
#include "ArticlePage.h"
#include "UIControl.h"
#include "UILabel.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

class MoreInfoViewController : public UIViewController,
                               public ArticlePage,
                               public UIWebViewDelegate,
                               public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagArticle = 790;

    MoreInfoViewController() : UIViewController("MoreInfoViewController") {}
    explicit MoreInfoViewController(const std::string& nibName) : UIViewController(nibName) {}

    void loadView() override;
    void viewDidLoad() override;

    // Shows the overlay (which loads the view) and asks for the article.
    void updateData(const std::string& tid);
    const std::string& m_channel() const { return m_channelName; }
    void setM_channel(const std::string& name);
    void creatNagBar();
    void leftBtn(UIControl* sender);
    // The title label of the bar (after setM_channel).
    const Ref<UILabel>& titleLabel() const { return m_titleLabel; }

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    bool webView_shouldStartLoadWithRequest_navigationType(UIWebView*, const NSURLRequest& request,
                                                           UIWebViewNavigationType type) override;

    std::string description() const override { return "<MoreInfoViewController>"; }

private:
    std::string m_channelName;
    Ref<UILabel> m_titleLabel;
};
