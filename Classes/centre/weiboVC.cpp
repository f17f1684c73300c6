#include "weiboVC.h"

#include "UIButton.h"
#include "UIColor.h"
#include "UIScreen.h"

void weiboVC::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));
    auto title = make<UILabel>(CGRectMake(60, 0, 200, 44));
    title->setText(m_shareType == 2 ? "腾讯微博" : "新浪微博");
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    root->addSubview(title);
    auto back = make<UIButton>(CGRectMake(0, 0, 60, 44));
    back->setTitle_forState("返回", UIControlStateNormal);
    back->addTarget_action_forControlEvents(selfRef<weiboVC>(), &weiboVC::backAction, UIControlEventTouchUpInside);
    root->addSubview(back);
    m_textLabel = make<UILabel>(CGRectMake(10, 54, 300, 200));
    m_textLabel->setNumberOfLines(0);
    m_textLabel->setTextColor(UIColor::whiteColor());
    m_textLabel->setBackgroundColor(UIColor::clearColor());
    m_textLabel->setText(m_shareText);
    root->addSubview(m_textLabel);
}

void weiboVC::backAction() { dismissViewControllerAnimated_completion(true, nullptr); }

void weiboVC::setShareText(const std::string& text) {
    m_shareText = text;
    if (m_textLabel) m_textLabel->setText(text);
}

void weiboVC::loadView() {
    if (!hasLayout(nibName()) && !nibName().empty())
        registerLayout(nibName(), [](UIViewController*) { return make<UIView>(UIScreen::mainScreen()->bounds()); });
    UIViewController::loadView();
}
