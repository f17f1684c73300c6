#include "ClientKeyStore.h"

#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <cstdio>
#include <filesystem>
#include <random>

namespace {

std::string randomKey() {
    static std::mutex m;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(m);
    std::string key;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 32; ++i) key += hex[device() & 15];
    return key;
}

} // namespace

ClientKeyStore::ClientKeyStore(std::string dataDir, std::size_t maxKeys) : m_maxKeys(maxKeys) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    m_path = dataDir + "/clientKeys.json";
    load();
}

void ClientKeyStore::load() {
    const auto text = readFileContents(m_path);
    if (!text) return;
    const auto json = JSONParse(*text);
    if (!json || !json->is_object() || !json->contains("keys") || !(*json)["keys"].is_object()) {
        NSLog("service: %s is damaged; starting with no client keys", m_path.c_str());
        std::error_code ec;
        std::filesystem::rename(m_path, m_path + ".bad", ec);
        return;
    }
    for (const auto& [key, value] : (*json)["keys"].items()) {
        if (!value.is_object()) continue;
        Entry e;
        e.device = jsonString(value, "hw");
        if (const Json* t = jsonMember(value, "issued"); t && t->is_number()) e.issued = t->get<double>();
        m_keys[key] = e;
    }
}

bool ClientKeyStore::save() const {
    Json keys = Json::object();
    for (const auto& [key, e] : m_keys) keys[key] = Json{{"hw", e.device}, {"issued", e.issued}};
    const Json doc{{"keys", keys}};
    return writeFileAtomically(m_path, JSONWrite(doc), 0600);
}

std::string ClientKeyStore::issue(const std::string& device, double now) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!device.empty())
        for (auto it = m_keys.begin(); it != m_keys.end();)
            it = it->second.device == device ? m_keys.erase(it) : std::next(it);
    // Keep the store bounded: the oldest keys go first.
    while (m_keys.size() >= m_maxKeys && !m_keys.empty()) {
        auto oldest = m_keys.begin();
        for (auto it = m_keys.begin(); it != m_keys.end(); ++it)
            if (it->second.issued < oldest->second.issued) oldest = it;
        m_keys.erase(oldest);
    }
    std::string key;
    do key = randomKey();
    while (m_keys.count(key));
    m_keys[key] = Entry{device, now};
    if (!save()) NSLog("service: could not save client keys to %s", m_path.c_str());
    return key;
}

bool ClientKeyStore::isValid(const std::string& key) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !key.empty() && m_keys.count(key) > 0;
}

std::size_t ClientKeyStore::size() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_keys.size();
}
