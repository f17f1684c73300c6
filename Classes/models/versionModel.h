/*
 * Carries the answer to a version check as plain strings and takes no decision itself: comparing
 * versions is left to the reader of the record. Getters return references that last as long as the
 * object does.
 */
#pragma once
// The version-check reply.
// A plain record: one field per datum with a getter and a setter; absent values stay empty.
#include "NSObject.h"

#include <string>

class versionModel : public NSObject {
public:
    // Compared as strings, versions order by character, so "1.10" sorts before "1.9"; split them
    // into numbers first.
    const std::string& wVersion() const { return m_wVersion; }
    void setWVersion(const std::string& v) { m_wVersion = v; }
    const std::string& sVersion() const { return m_sVersion; }
    void setSVersion(const std::string& v) { m_sVersion = v; }
    const std::string& versionUrl() const { return m_versionUrl; }
    void setVersionUrl(const std::string& v) { m_versionUrl = v; }
    const std::string& fileName() const { return m_fileName; }
    void setFileName(const std::string& v) { m_fileName = v; }
    // Kept as text, so arithmetic on it needs a conversion that copes with an empty string.
    const std::string& fileSize() const { return m_fileSize; }
    void setFileSize(const std::string& v) { m_fileSize = v; }
    const std::string& level() const { return m_level; }
    void setLevel(const std::string& v) { m_level = v; }
    const std::string& desc() const { return m_desc; }
    void setDesc(const std::string& v) { m_desc = v; }

    std::string description() const override { return "<versionModel>"; }

private:
    std::string m_wVersion;
    std::string m_sVersion;
    std::string m_versionUrl;
    std::string m_fileName;
    std::string m_fileSize;
    std::string m_level;
    std::string m_desc;
};
