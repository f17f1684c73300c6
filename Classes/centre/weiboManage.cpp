#include "weiboManage.h"

#include "UIButton.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UIScreen.h"

void weiboManage::viewDidLoad() {
    auto root = view();
    const CGFloat top = UIDevice::currentDevice()->systemVersionNumber() >= 7.0 ? 20 : 0;
    root->setBackgroundColor(UIColor::clearColor());
    auto bg = make<UIImageView>(UIImage::imageNamed("对话框背景.png"));
    bg->setFrame(root->bounds());
    root->addSubview(bg);
    auto title = make<UILabel>(CGRectMake(0, top, 320, 44));
    title->setUserInteractionEnabled(false);
    title->setText("管理分享帐号");
    title->setFont(UIFont::boldSystemFontOfSize(20));
    title->setTextColor(UIColor::whiteColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    title->setBackgroundColor(UIColor::clearColor());
    root->addSubview(title);
    auto back = make<UIButton>(CGRectMake(10, top + 7, 50, 30));
    back->setImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    back->addTarget_action_forControlEvents(selfRef<weiboManage>(), &weiboManage::backButtonEvent, UIControlEventTouchUpInside);
    root->addSubview(back);
}

void weiboManage::backButtonEvent() { dismissViewControllerAnimated_completion(true, nullptr); }
