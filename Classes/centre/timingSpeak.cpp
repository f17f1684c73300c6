#include "timingSpeak.h"

#include "UIButton.h"
#include "UIColor.h"
#include "UILabel.h"

void timingSpeak::viewDidLoad() {
    auto root = view();
    root->setBackgroundColor(UIColor::colorWithWhite_alpha(0.15, 1));
    auto title = make<UILabel>(CGRectMake(60, 0, 200, 44));
    title->setText("语音播报");
    title->setTextColor(UIColor::whiteColor());
    title->setBackgroundColor(UIColor::clearColor());
    title->setTextAlignment(NSTextAlignmentCenter);
    root->addSubview(title);
    auto back = make<UIButton>(CGRectMake(0, 0, 60, 44));
    back->setTitle_forState("返回", UIControlStateNormal);
    back->addTarget_action_forControlEvents(selfRef<timingSpeak>(), &timingSpeak::backAction, UIControlEventTouchUpInside);
    root->addSubview(back);
}

void timingSpeak::backAction() { dismissViewControllerAnimated_completion(false, nullptr); }
