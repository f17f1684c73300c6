/*
 * Runs the feedback form: it builds the header and the input fields, checks what was typed, sends
 * it, and closes the form once the service confirms. Sending passes through three checks in turn
 * (empty text, text too long, contact too long), each of which ends with its own alert and no
 * request. The reply is then sorted into refused, belonging to something else, or accepted, and
 * only the accepted case dismisses the form. The overlay goes up just before the request and comes
 * down on its reply or failure.
 */
#include "SendFeedBack.h"

#include "Globals.h"
#include "NSLog.h"
#include "NSString.h"
#include "ProgressOverlay.h"
#include "ReplyFields.h"
#include "RequestEnvelope.h"
#include "ScreenHelpers.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "UIFont.h"
#include "UIImage.h"
#include "UIScreen.h"
#include "setting.h"

Json SendFeedBack::suggEnvelope(const std::string& suggestion, const std::string& contact) {
    Json body{{"msg", suggestion}};
    // One input field serves two kinds of contact: text with an "@" is sent as "email", other text
    // as "phone". For example "a@b" goes out as "email" and "123" as "phone". An empty contact
    // adds neither key.
    if (!contact.empty()) body[contact.find('@') != std::string::npos ? "email" : "phone"] = contact;
    return RequestEnvelope::make("sugg", body);
}

void SendFeedBack::viewDidLoad() {
    m_feedBackNULLStr = "请输入反馈内容";
    // The header has to be built first. It adds a background and a keyboard-closing button that
    // cover the form, and both would lie over the input fields if added after them.
    createHeaderBar(view());
    inputContent(view());
}

void SendFeedBack::createHeaderBar(const Ref<UIView>& parent) {
    auto self = selfRef<SendFeedBack>();
    // From iOS 7 on the view reaches under the status bar, so everything is moved down by 20
    // points. inputContent uses the same offset and must stay in step with this one.
    const CGFloat top = systemVersion7() ? 20 : 0;
    const CGRect bounds = parent->bounds();
    const CGFloat W = bounds.size.width;
    parent->setBackgroundColor(UIColor::clearColor());
    auto bg = make<UIImageView>(UIImage::imageNamed("对话框背景.png"));
    bg->setFrame(bounds);
    parent->addSubview(bg);

    // An invisible button behind the controls: a tap that no control takes closes the keyboard. It
    // is added after the background and before the bar and its buttons, so that those stay on top
    // and get their own taps.
    auto closer = make<UIButton>(CGRectMake(0, top, 320, UIScreen::mainScreen()->bounds().size.height));
    closer->setBackgroundColor(UIColor::clearColor());
    closer->addTarget_action_forControlEvents(self, &SendFeedBack::closeKeyBoard, UIControlEventTouchUpInside);
    parent->addSubview(closer);

    m_topIV = make<UIImageView>(UIImage::imageNamed("t_top.png"));
    m_topIV->setFrame(CGRectMake(0, top, W, 40));
    parent->addSubview(m_topIV);

    m_backBut = make<UIButton>(CGRectMake(10, top + 7, 50, 30));
    m_backBut->layer()->setCornerRadius(6);
    m_backBut->setClipsToBounds(true);
    m_backBut->setBackgroundColor(UIColor::clearColor());
    m_backBut->setImage_forState(UIImage::imageNamed("返回.png"), UIControlStateNormal);
    m_backBut->setTag(1);
    m_backBut->addTarget_action_forControlEvents(self, &SendFeedBack::backButtonEvent, UIControlEventTouchUpInside);
    parent->addSubview(m_backBut);

    m_sendBut = make<UIButton>(CGRectMake(275, top + 10, 35, 35));
    m_sendBut->layer()->setCornerRadius(6);
    m_sendBut->setClipsToBounds(true);
    m_sendBut->setBackgroundColor(UIColor::clearColor());
    m_sendBut->setImage_forState(UIImage::imageNamed("反馈发送.png"), UIControlStateNormal);
    m_sendBut->addTarget_action_forControlEvents(self, &SendFeedBack::sendButtonEvent, UIControlEventTouchUpInside);
    parent->addSubview(m_sendBut);

    m_topTitle = make<UILabel>(CGRectMake(70, top + 10, 180, 30));
    m_topTitle->setTextAlignment(NSTextAlignmentCenter);
    m_topTitle->setFont(UIFont::fontWithName_size("Helvetica-Bold", 20));
    m_topTitle->setTextColor(UIColor::whiteColor());
    m_topTitle->setBackgroundColor(UIColor::clearColor());
    // The title lies over the bar only to be seen and takes no touches itself.
    m_topTitle->setUserInteractionEnabled(false);
    m_topTitle->setText("意见反馈");
    parent->addSubview(m_topTitle);
}

void SendFeedBack::inputContent(const Ref<UIView>& parent) {
    const CGFloat top = systemVersion7() ? 20 : 0;
    const CGFloat W = parent->bounds().size.width;
    m_contentLabel = make<UILabel>(CGRectMake(10, top + 45, W - 20, 20));
    m_contentLabel->setTextAlignment(NSTextAlignmentLeft);
    m_contentLabel->setBackgroundColor(UIColor::clearColor());
    m_contentLabel->setUserInteractionEnabled(false);
    m_contentLabel->setTextColor(UIColor::whiteColor());
    m_contentLabel->setFont(UIFont::fontWithName_size("Helvetica", 15));
    m_contentLabel->setText("请输入您的建议或意见：");
    parent->addSubview(m_contentLabel);

    // The rows are placed by hand below each other: without the offset the text box covers y 75 to
    // 155 and the contact field 165 to 200, so a taller box needs the contact field moved too.
    m_contentTV = make<UITextView>(CGRectMake(10, top + 75, W - 20, 80));
    m_contentTV->setBackgroundColor(UIColor::whiteColor());
    m_contentTV->setFont(UIFont::fontWithName_size("Helvetica", 18));
    m_contentTV->layer()->setCornerRadius(6);
    m_contentTV->setClipsToBounds(true);
    parent->addSubview(m_contentTV);

    m_contactTF = make<UITextField>(CGRectMake(10, top + 165, W - 20, 35));
    m_contactTF->setBackgroundColor(UIColor::whiteColor());
    m_contactTF->setFont(UIFont::fontWithName_size("Helvetica", 18));
    m_contactTF->layer()->setCornerRadius(6);
    m_contactTF->setClipsToBounds(true);
    m_contactTF->setPlaceholder("手机号或邮箱（非必填）");
    parent->addSubview(m_contactTF);

    // The suggestion field gets the keyboard at once, after it has been added to the view.
    m_contentTV->becomeFirstResponder();
}

void SendFeedBack::backButtonEvent() {
    NSLog("back");
    closeKeyBoard();
    dismissViewControllerAnimated_completion(true, nullptr);
}

void SendFeedBack::closeKeyBoard() {
    // Either field may hold the keyboard, so both are asked to give it up. The null tests allow a
    // call before inputContent has run.
    if (m_contentTV) m_contentTV->resignFirstResponder();
    if (m_contactTF) m_contactTF->resignFirstResponder();
}

void SendFeedBack::sendButtonEvent() {
    if (!m_contentTV || !m_contactTF) return;
    // Trimming comes before the checks, so blanks at the ends neither make an empty suggestion
    // pass nor count towards the limits.
    const std::string contact = trimmed(m_contactTF->text(), " \t\r\n");
    const std::string suggestion = trimmed(m_contentTV->text(), " \t");
    if (suggestion.empty()) {
        alert(m_feedBackNULLStr);
        return;
    }
    // The limit is inclusive: 500 units pass and 501 do not. A character outside the basic plane,
    // such as most emoji, counts as two, so 250 of them fill the field.
    if (utf16Length(suggestion) > kMaxSuggestionUnits) {
        alert("反馈内容不能超过500字");
        return;
    }
    if (utf16Length(contact) > kMaxContactUnits) {
        alert("联系方式不能超过50字");
        return;
    }
    ProgressOverlay::showHUDAddedTo_animated(view(), false);
    // Every suggestion goes to the service: an earlier identical one's cached reply must not
    // answer it.
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
        gServiceUrl, suggEnvelope(suggestion, contact), selfRef<SendFeedBack>(), kFlagSugg, false);
}

void SendFeedBack::hideOverlay() {
    // Without the test, view() would load the form just to hide an overlay.
    if (isViewLoaded()) ProgressOverlay::hideHUDForView_animated(view(), false);
}

void SendFeedBack::didFinishDownloadData_withFlag(const Json& data, int flag) {
    if (flag != kFlagSugg) return;
    hideOverlay();
    const Json* h = data.is_object() ? jsonMember(data, "h") : nullptr;
    // A reply that is an object but has no usable "h" does not count as refused; it passes this
    // test and ends silently at the "pt" test below, with the form still open.
    if (!data.is_object() || (h && h->is_object() && ReplyFields::text(*h, "is") != "1")) {
        // Not JSON, or the service refused it: the form stays with both texts.
        alert("反馈失败，请重新尝试");
        return;
    }
    if (!h || !h->is_object() || ReplyFields::text(*h, "pt") != "sugg") return; // not this request's reply
    alert("反馈成功，谢谢您的支持");
    closeKeyBoard();
    dismissViewControllerAnimated_completion(true, nullptr);
}

void SendFeedBack::didFailed(int flag) {
    // The overlay belongs to the suggestion request, so a failure with another flag must leave it
    // up.
    if (flag != kFlagSugg) return;
    hideOverlay();
    alert("反馈失败，请重新尝试");
}

// Looks only at "pt", not at the status "is". A reply that is no object and a matching one both
// close the form after their alert; an object with another "pt" leaves it open without a message.
void SendFeedBack::Response_err_tag(const Json& reply, int, const Ref<NSObject>&) {
    hideOverlay();
    const Json* h = reply.is_object() ? jsonMember(reply, "h") : nullptr;
    if (!reply.is_object()) alert("发送失败");
    else if (h && h->is_object() && ReplyFields::text(*h, "pt") == "sugg") alert("发送成功");
    else return;
    dismissViewControllerAnimated_completion(true, nullptr);
}
