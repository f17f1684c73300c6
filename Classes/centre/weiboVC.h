#pragma once
// The share composer (layout "weiboVC"), presented modally on the root screen: the text to
// post, the picture's file name in the temporary folder and the network (1 Sina Weibo,
// 2 Tencent Weibo). Not built yet beyond that interface: it shows the text and a back button
// that dismisses it; nothing is posted.
#include "UILabel.h"
#include "UIViewController.h"

class weiboVC : public UIViewController {
public:
    weiboVC() : UIViewController("weiboVC") {}
    explicit weiboVC(const std::string& nibName) : UIViewController(nibName) {}

    void viewDidLoad() override;
    // The layout supplies only the root view: a plain view of the screen's size.
    void loadView() override;
    void backAction();

    void setShareText(const std::string& text);
    const std::string& shareText() const { return m_shareText; }
    void setShareImage(const std::string& fileName) { m_shareImage = fileName; }
    const std::string& shareImage() const { return m_shareImage; }
    void setShareType(int type) { m_shareType = type; }
    int shareType() const { return m_shareType; }

    std::string description() const override { return "<weiboVC>"; }

private:
    std::string m_shareText;
    std::string m_shareImage;
    int m_shareType = 0;
    Ref<UILabel> m_textLabel;
};
