#pragma once
// The modal feedback form "意见反馈": a suggestion and, optionally, a phone number or e-mail
// address, sent to the service with "sugg". Presented by the settings page; leaves by its back
// button or after the service has taken the suggestion. A failed send keeps both texts.
#include "UIButton.h"
#include "UIImageView.h"
#include "UILabel.h"
#include "UITextField.h"
#include "UITextView.h"
#include "UIViewController.h"
#include "ZYNetworkHelper.h"

#include <string>

class SendFeedBack : public UIViewController, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlagSugg = 1;
    static constexpr std::size_t kMaxSuggestionUnits = 500; // UTF-16 units
    static constexpr std::size_t kMaxContactUnits = 50;

    SendFeedBack() = default;

    void viewDidLoad() override;
    void createHeaderBar(const Ref<UIView>& parent);
    void inputContent(const Ref<UIView>& parent);

    void backButtonEvent();
    void sendButtonEvent();
    void closeKeyBoard();

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    // The reply check with the texts "发送成功" and "发送失败", then the form goes.
    void Response_err_tag(const Json& reply, int err, const Ref<NSObject>& tag);

    // The envelope of a suggestion and a contact (already trimmed).
    static Json suggEnvelope(const std::string& suggestion, const std::string& contact);

    const Ref<UITextView>& contentTV() const { return m_contentTV; }
    const Ref<UITextField>& contactTF() const { return m_contactTF; }
    const Ref<UIImageView>& topIV() const { return m_topIV; }
    const Ref<UIButton>& backBut() const { return m_backBut; }
    const Ref<UIButton>& sendBut() const { return m_sendBut; }
    const Ref<UILabel>& topTitle() const { return m_topTitle; }
    const Ref<UILabel>& contentLabel() const { return m_contentLabel; }
    const std::string& feedBackNULLStr() const { return m_feedBackNULLStr; }
    void setFeedBackNULLStr(const std::string& s) { m_feedBackNULLStr = s; }

    std::string description() const override { return "<SendFeedBack>"; }

private:
    void hideOverlay();
    Ref<UITextView> m_contentTV;
    Ref<UITextField> m_contactTF;
    Ref<UIImageView> m_topIV;
    Ref<UIButton> m_backBut, m_sendBut;
    Ref<UILabel> m_topTitle, m_contentLabel;
    std::string m_feedBackNULLStr;
};
