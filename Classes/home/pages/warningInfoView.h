#pragma once
// The warning popup: the warning's icon, type, time and text on a panel, a share button, and a
// button that turns the panel over to the defence guide of that warning (from the packaged
// "fyznDic" list, keyed by the warning's icon name).
#include "Json.h"
#include "UIButton.h"
#include "UILabel.h"
#include "UIScrollView.h"
#include "dwsModel.h"
#include "popInfoView.h"

#include <string>

class warningInfoView : public popInfoView {
public:
    warningInfoView() = default;
    // The base popup, then the panel's background image.
    void initWithFrame(CGRect panelFrame) override;
    static Ref<warningInfoView> create(CGRect panelFrame);

    // Keeps the warning and builds the warning page; called once, before show:.
    void setInfo(const Ref<dwsModel>& info);
    const Ref<dwsModel>& info() const { return m_info; }

    void fyznClick();
    void closePopInfoView(UIControl* sender);
    void shareBtClick(UIControl* sender);

    // The two pages (the guide page exists after fyznClick).
    const Ref<UIView>& yjxxView() const { return m_yjxxView; }
    const Ref<UIView>& fyznView() const { return m_fyznView; }

    // The warning type: desc after its last "："; for the guide page also cut before "（".
    static std::string warningType(const std::string& desc);
    static std::string guideType(const std::string& desc);
    // The share text of a warning's text with the share template (see shareBtClick).
    static std::string shareText(const std::string& inf, const std::string& shareTemplate);
    // The defence-guide list (read afresh on each call); an empty dictionary when missing.
    static Json fyznDic();

    std::string description() const override { return "<warningInfoView>"; }

private:
    Ref<UIView> m_yjxxView;
    Ref<UIView> m_fyznView;
    Ref<dwsModel> m_info;
};
