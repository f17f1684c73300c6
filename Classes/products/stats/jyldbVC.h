#pragma once
// "降雨量统计对比": the rainfall comparison tables of the rain tab's area ("jsl") in a tab of
// type 4, whose first table carries the query row for the rainfall sum.
#include "BaseViewController.h"
#include "YuQingTable.h"
#include "ZYNetworkHelper.h"

class jyldbVC : public BaseViewController, public ZYNetworkHelperDelegate {
public:
    static constexpr int kFlag = 1;

    jyldbVC() = default;

    const std::string& crtCity() const { return m_crtCity; }
    void setCrtCity(const std::string& v) { m_crtCity = v; }
    const Ref<YuQingTable>& tab4() const { return m_tab4; }

    void viewDidLoad() override;
    void getJYLData();
    void didFinishDownloadData_withFlag(const Json& data, int flag) override;
    void didFailed(int flag) override;

    std::string description() const override { return "<jyldbVC>"; }

private:
    std::string m_crtCity;
    Ref<YuQingTable> m_tab4;
};
