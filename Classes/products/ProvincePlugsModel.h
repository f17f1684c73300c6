#pragma once
// One province's plug-in set of the product catalogue ("plug.plist" or the "plug" reply):
// two lists of plug-in entries under two headings.
#include "Json.h"
#include "NSObject.h"
#include "PluginModel.h"

#include <string>
#include <vector>

class ProvincePlugsModel : public NSObject {
public:
    // A set from its dictionary; "channels_other" only when withOther. Numbers given for
    // texts read as their text; entries that are no dictionaries are skipped.
    static Ref<ProvincePlugsModel> fromJson(const Json& set, bool withOther);
    static Ref<PluginModel> pluginFromJson(const Json& entry);

    const std::string& provinceID() const { return m_provinceID; }
    void setProvinceID(const std::string& v) { m_provinceID = v; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    const std::string& file() const { return m_file; }
    void setFile(const std::string& v) { m_file = v; }
    const std::string& file_size() const { return m_file_size; }
    void setFile_size(const std::string& v) { m_file_size = v; }
    const std::string& des() const { return m_des; }
    void setDes(const std::string& v) { m_des = v; }
    const std::string& version() const { return m_version; }
    void setVersion(const std::string& v) { m_version = v; }
    const std::string& title() const { return m_title; }
    void setTitle(const std::string& v) { m_title = v; }
    const std::string& titleSub() const { return m_titleSub; }
    void setTitleSub(const std::string& v) { m_titleSub = v; }
    const std::vector<Ref<PluginModel>>& channels() const { return m_channels; }
    void setChannels(const std::vector<Ref<PluginModel>>& v) { m_channels = v; }
    const std::vector<Ref<PluginModel>>& channelsSub() const { return m_channelsSub; }
    void setChannelsSub(const std::vector<Ref<PluginModel>>& v) { m_channelsSub = v; }

    std::string description() const override { return "<ProvincePlugsModel " + m_name + ">"; }

private:
    std::string m_provinceID, m_name, m_file, m_file_size, m_des, m_version, m_title, m_titleSub;
    std::vector<Ref<PluginModel>> m_channels, m_channelsSub;
};
