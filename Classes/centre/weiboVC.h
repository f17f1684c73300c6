#pragma once
// The share composer (layout "weiboVC"), presented modally on the root screen: the text to
// post, counted against the 140-unit limit, the screenshot (a file in the temporary folder)
// with its preview, and the network (1 Sina Weibo, 2 Tencent Weibo, 3 Renren). An account
// that is not bound yet is bound first (the share tap then only logs in); a post shows
// "发布中..." in the status-bar window, dismisses the composer on success and alerts on failure.
#include "CHStatusBar.h"
#include "Renren.h"
#include "SinaWeibo.h"
#include "TCWeibo.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UITextView.h"
#include "UIViewController.h"

class weiboVC : public UIViewController,
                public UITextViewDelegate,
                public SinaWeiboDelegate,
                public SinaWeiboRequestDelegate,
                public RenrenDelegate {
public:
    weiboVC() : UIViewController("weiboVC") {}
    explicit weiboVC(const std::string& nibName) : UIViewController(nibName) {}
    ~weiboVC() override;

    void viewDidLoad() override;
    // The layout supplies only the root view: a plain view of the screen's size.
    void loadView() override;

    void setShareText(const std::string& text);
    const std::string& shareText() const { return m_shareText; }
    void setShareImage(const std::string& fileName) { m_shareImage = fileName; }
    const std::string& shareImage() const { return m_shareImage; }
    void setShareType(int type) { m_shareType = type; }
    int shareType() const { return m_shareType; }
    Ref<Renren> renren() const { return m_renren; }
    void setRenren(const Ref<Renren>& r) { m_renren = r; }

    void backBtnClicked();
    void backAction() { backBtnClicked(); }
    void shareBtnClicked();
    void viewImage();
    void closeImg();
    void refreshView();
    Ref<SinaWeibo> sinaweibo();
    Ref<TCWeibo> tcweibo();
    void storeAuthData();
    void statusBarHide();
    // The length the 140-unit limit counts: blanks (U+0020, U+0009) and other units below 128
    // count half, wide units one; blanks alone count 0.
    static int wordCount(const std::string& text);
    void dealWithError(const social::Error& error);
    void onSuccessLogin();
    void onFailureLogin(const NSError& error);
    void successCallBack(const Json& result);
    void failureCallBack(const NSError& error);

    // UITextViewDelegate
    bool textViewShouldBeginEditing(UITextView*) override { return true; }
    void textViewDidChange(UITextView*) override;
    // SinaWeiboDelegate, SinaWeiboRequestDelegate
    void sinaweiboDidLogIn(SinaWeibo*) override;
    void sinaweibo_accessTokenInvalidOrExpired(SinaWeibo*, const social::Error&) override;
    void request_didFinishLoadingWithResult(SinaWeiboRequest*, const Json& result) override;
    void request_didFailWithError(SinaWeiboRequest*, const social::Error& error, const Json& userInfo) override;
    // RenrenDelegate
    void renrenDidLogin(Renren*) override;
    void renren_loginFailWithError(Renren*, const social::Error&) override;
    void renren_requestDidReturnResponse(Renren*, const Json& response) override;
    void renren_requestFailWithError(Renren*, const social::Error& error) override;

    const Ref<UITextView>& textView() const { return m_textView; }
    const Ref<UILabel>& stateLabel() const { return m_stateLabel; }
    const Ref<UILabel>& countLabel() const { return m_countLabel; }
    const Ref<UIButton>& shareBtn() const { return m_shareBtn; }
    const Ref<UIButton>& backBtn() const { return m_backBtn; }
    const Ref<CHStatusBar>& statusBar() const { return m_statusBar; }

    std::string description() const override { return "<weiboVC>"; }

private:
    void updateCounter();
    void beginSending();
    void showSuccess(const std::string& text);
    void hideStatusBarLater();
    void alert(const std::string& message);
    // The picture's path when it names a readable picture in the temporary folder, else "".
    std::string readablePicturePath() const;

    std::string m_shareText;
    std::string m_shareImage;
    int m_shareType = 0;
    Ref<Renren> m_renren;
    Ref<SinaWeibo> _sinaweibo;
    Ref<TCWeibo> _TCWeibo;
    Ref<UIButton> m_backBtn, m_shareBtn;
    Ref<UITextView> m_textView;
    Ref<UILabel> m_stateLabel, m_countLabel;
    Ref<CHStatusBar> m_statusBar;
    CGFloat m_top = 0;
};
