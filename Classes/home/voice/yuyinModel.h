#pragma once
// The voice pack's descriptor: the archive's name, where to fetch it and its version, as the
// "yuyin" reply gives them (b."yuyin": "file_name", "url", "version").
#include "Json.h"
#include "NSObject.h"

#include <string>

class yuyinModel : public NSObject {
public:
    // The user-defaults key holding the version of the pack last installed.
    static constexpr const char* kVersionKey = "yuyinVersion";

    const std::string& file_name() const { return m_file_name; }
    void setFile_name(const std::string& v) { m_file_name = v; }
    const std::string& file_size() const { return m_file_size; }
    void setFile_size(const std::string& v) { m_file_size = v; }
    const std::string& file_URL() const { return m_file_URL; }
    void setFile_URL(const std::string& v) { m_file_URL = v; }
    const std::string& version() const { return m_version; }
    void setVersion(const std::string& v) { m_version = v; }

    // Fills the descriptor from b."yuyin": file_name, url made absolute on the file server
    // (ShareFun::makeImageUrl), version. Missing or non-text members give "".
    void fillWithReply(const Json& yuyin);

    // Whether this pack is newer than the installed one: "yuyinVersion" holds nothing, or its
    // whole-number value is below that of `version`.
    bool isNewPack() const;
    static bool isNewVersion(const std::string& version);

    std::string description() const override { return "<yuyinModel " + m_file_name + " " + m_version + ">"; }

private:
    std::string m_file_name, m_file_size, m_file_URL, m_version;
};
