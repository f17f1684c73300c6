#pragma once
// One plug-in entry of a province's product menu.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class PluginModel : public NSObject {
public:
    const std::string& pluginID() const { return m_pluginID; }
    void setPluginID(const std::string& v) { m_pluginID = v; }
    const std::string& ico() const { return m_ico; }
    void setIco(const std::string& v) { m_ico = v; }
    const std::string& url() const { return m_url; }
    void setUrl(const std::string& v) { m_url = v; }
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }

    std::string description() const override { return "<PluginModel>"; }

private:
    std::string m_pluginID;
    std::string m_ico;
    std::string m_url;
    std::string m_name;
};
