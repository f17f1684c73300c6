/*
 * Fills the voice pack's descriptor from a JSON reply and compares its version with the number
 * kept in user defaults.
 */
#include "yuyinModel.h"

#include "NSString.h"
#include "NSUserDefaults.h"
#include "ShareFun.h"

namespace {
std::string textMember(const Json& object, const char* key) {
    if (!object.is_object()) return "";
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : "";
}
} // namespace

void yuyinModel::fillWithReply(const Json& yuyin) {
    setFile_name(textMember(yuyin, "file_name"));
    setFile_URL(ShareFun::makeImageUrl(textMember(yuyin, "url")));
    setVersion(textMember(yuyin, "version"));
}

bool yuyinModel::isNewPack() const { return isNewVersion(m_version); }

bool yuyinModel::isNewVersion(const std::string& version) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    const Json stored = defaults->objectForKey(kVersionKey);
    // Asked separately because integerForKey reads a missing value as 0, which would make version
    // "0" look already installed.
    if (stored.is_null()) return true;
    return defaults->integerForKey(kVersionKey) < intValue(version);
}
