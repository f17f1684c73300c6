#pragma once
// One city of the city list picker: ids, names and the two romanised search forms.
#include "NSObject.h"

#include <string>
#include <vector>

class TreeNode;

class cityModel : public NSObject {
public:
    const std::string& cityId() const { return m_cityId; }
    void setCityId(const std::string& v) { m_cityId = v; }
    const std::string& cityName() const { return m_cityName; }
    void setCityName(const std::string& v) { m_cityName = v; }
    const std::string& parentId() const { return m_parentId; }
    void setParentId(const std::string& v) { m_parentId = v; }
    const std::string& parentName() const { return m_parentName; }
    void setParentName(const std::string& v) { m_parentName = v; }
    const std::string& area() const { return m_area; }
    void setArea(const std::string& v) { m_area = v; }
    const std::string& py() const { return m_py; }
    void setPy(const std::string& v) { m_py = v; }
    const std::string& pinyin() const { return m_pinyin; }
    void setPinyin(const std::string& v) { m_pinyin = v; }
    const std::string& displayName() const { return m_displayName; }
    void setDisplayName(const std::string& v) { m_displayName = v; }

    // The cities of one province from the packaged city list, in list order.
    static std::vector<Ref<cityModel>> citiesOfProvince(const Ref<TreeNode>& cityTree, const std::string& provinceId);

    std::string description() const override { return "<cityModel " + m_cityName + ">"; }

private:
    std::string m_cityId, m_cityName, m_parentId, m_parentName, m_area, m_py, m_pinyin, m_displayName;
};
