#pragma once
// The rainfall-sum popup: a panel with the period and the sum between two times, asked of the
// service with "rainSum" for the current city, and "返回" to close it.
#include "UIButton.h"
#include "UILabel.h"
#include "UIView.h"
#include "ZYNetworkHelper.h"

class jylDialog : public UIView, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 100;

    explicit jylDialog(CGRect frame);

    // Asks for the sum from `from` to `to` (each "yyyyMMdd" and a two-digit hour).
    void getData_To(const std::string& from, const std::string& to);
    void buttonClick();

    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;
    void didMoveToSuperview() override;

    const Ref<UILabel>& m_tjsd() const { return m_period; }
    const Ref<UILabel>& m_jyzl() const { return m_sum; }
    const Ref<UIButton>& backButton() const { return m_back; }
    std::string description() const override { return "<jylDialog>"; }

private:
    void attachParts();
    bool m_wired = false;
    Ref<UILabel> m_period, m_sum;
    Ref<UIButton> m_back;
};
