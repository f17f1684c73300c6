#pragma once
// The payload b.yjxx of the "yjxx" warnings reply. A group without a "dws" array has an empty list.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"
#include "dwsModel.h"
#include <vector>

#include <string>

class warningModel : public NSObject {
public:
    const std::string& citys() const { return m_citys; }
    void setCitys(const std::string& v) { m_citys = v; }
    const std::string& dws_city_name() const { return m_dws_city_name; }
    void setDws_city_name(const std::string& v) { m_dws_city_name = v; }
    const std::vector<Ref<dwsModel>>& dws_city_list() const { return m_dws_city_list; }
    void setDws_city_list(const std::vector<Ref<dwsModel>>& v) { m_dws_city_list = v; }
    const std::string& dws_sh_name() const { return m_dws_sh_name; }
    void setDws_sh_name(const std::string& v) { m_dws_sh_name = v; }
    const std::vector<Ref<dwsModel>>& dws_sh_list() const { return m_dws_sh_list; }
    void setDws_sh_list(const std::vector<Ref<dwsModel>>& v) { m_dws_sh_list = v; }
    const std::string& dws_province_name() const { return m_dws_province_name; }
    void setDws_province_name(const std::string& v) { m_dws_province_name = v; }
    const std::vector<Ref<dwsModel>>& dws_province_list() const { return m_dws_province_list; }
    void setDws_province_list(const std::vector<Ref<dwsModel>>& v) { m_dws_province_list = v; }

    std::string description() const override { return "<warningModel>"; }

private:
    std::string m_citys;
    std::string m_dws_city_name;
    std::vector<Ref<dwsModel>> m_dws_city_list;
    std::string m_dws_sh_name;
    std::vector<Ref<dwsModel>> m_dws_sh_list;
    std::string m_dws_province_name;
    std::vector<Ref<dwsModel>> m_dws_province_list;
};
