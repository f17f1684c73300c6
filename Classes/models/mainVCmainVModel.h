#pragma once
// The weather of one place: conditions, forecast days and tips, handed from the reply reader to the views.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"
#include "SstqModel.h"
#include "FcModel.h"
#include "tipModel.h"
#include <vector>

#include <string>

class mainVCmainVModel : public NSObject {
public:
    const Ref<SstqModel>& sstq() const { return m_sstq; }
    void setSstq(const Ref<SstqModel>& v) { m_sstq = v; }
    const std::vector<Ref<FcModel>>& fcModelArray() const { return m_fcModelArray; }
    void setFcModelArray(const std::vector<Ref<FcModel>>& v) { m_fcModelArray = v; }
    const std::vector<Ref<tipModel>>& tipModelArray() const { return m_tipModelArray; }
    void setTipModelArray(const std::vector<Ref<tipModel>>& v) { m_tipModelArray = v; }

    std::string description() const override { return "<mainVCmainVModel>"; }

private:
    Ref<SstqModel> m_sstq;
    std::vector<Ref<FcModel>> m_fcModelArray;
    std::vector<Ref<tipModel>> m_tipModelArray;
};
