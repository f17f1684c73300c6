#include "ClientKeyStore.h"

#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <algorithm>
#include <filesystem>
#include <random>
#include <vector>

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

ClientKeyStore::ClientKeyStore(std::string dataDir, std::size_t maxKeys) : m_maxKeys(std::max<std::size_t>(1, maxKeys)) {
    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    m_path = dataDir + "/clientKeys.json";
    load();
    m_writer = std::thread([this] { writerLoop(); });
}

ClientKeyStore::~ClientKeyStore() {
    flush();
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_stopping = true;
    }
    m_writeWake.notify_all();
    if (m_writer.joinable()) m_writer.join();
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
    struct Loaded {
        std::string key, device;
        double issued;
    };
    std::vector<Loaded> loaded;
    for (const auto& [key, value] : (*json)["keys"].items()) {
        if (!value.is_object() || key.empty()) continue;
        Loaded l{key, jsonString(value, "hw"), 0};
        if (const Json* t = jsonMember(value, "issued"); t && t->is_number()) l.issued = t->get<double>();
        loaded.push_back(std::move(l));
    }
    // Oldest first, so that the insertion order is the issue order; a file over the cap is
    // trimmed here, once.
    std::stable_sort(loaded.begin(), loaded.end(), [](const Loaded& a, const Loaded& b) { return a.issued < b.issued; });
    const std::size_t skip = loaded.size() > m_maxKeys ? loaded.size() - m_maxKeys : 0;
    for (std::size_t i = skip; i < loaded.size(); ++i) insert(loaded[i].key, loaded[i].device, loaded[i].issued);
    if (skip || m_keys.size() < loaded.size()) {
        NSLog("service: %zu client keys beyond the cap of %zu dropped", loaded.size() - m_keys.size(), m_maxKeys);
        m_version = 1;
        m_lastWriteOk = writeSnapshot();
        m_writtenVersion = 1;
    }
}

void ClientKeyStore::insert(const std::string& key, const std::string& device, double issued) {
    if (!device.empty()) {
        auto old = m_byDevice.find(device);
        if (old != m_byDevice.end()) {
            auto entry = m_keys.find(old->second);
            if (entry != m_keys.end()) {
                m_order.erase(entry->second.order);
                m_keys.erase(entry);
            }
        }
    }
    while (m_keys.size() >= m_maxKeys && !m_order.empty()) {
        auto oldest = m_keys.find(m_order.front());
        if (oldest != m_keys.end()) {
            if (!oldest->second.device.empty()) {
                auto d = m_byDevice.find(oldest->second.device);
                if (d != m_byDevice.end() && d->second == oldest->first) m_byDevice.erase(d);
            }
            m_keys.erase(oldest);
        }
        m_order.pop_front();
    }
    m_order.push_back(key);
    m_keys[key] = Entry{device, issued, std::prev(m_order.end())};
    if (!device.empty()) m_byDevice[device] = key;
}

std::string ClientKeyStore::issue(const std::string& device, double now) {
    std::string key;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        do key = randomKey();
        while (m_keys.count(key));
        insert(key, device, now);
    }
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        ++m_version;
    }
    m_writeWake.notify_one();
    return key;
}

bool ClientKeyStore::isValid(const std::string& key) const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return !key.empty() && m_keys.count(key) > 0;
}

std::size_t ClientKeyStore::size() const {
    std::shared_lock<std::shared_mutex> lock(m_mutex);
    return m_keys.size();
}

bool ClientKeyStore::flush() {
    std::unique_lock<std::mutex> lock(m_writeMutex);
    m_writeWake.notify_one();
    m_written.wait(lock, [this] { return m_writtenVersion >= m_version || m_stopping; });
    return m_lastWriteOk;
}

// The keys as they are now, written over the file; the key checks go on meanwhile.
bool ClientKeyStore::writeSnapshot() {
    struct Row {
        std::string key, device;
        double issued;
    };
    std::vector<Row> rows;
    {
        std::shared_lock<std::shared_mutex> lock(m_mutex);
        rows.reserve(m_keys.size());
        for (const auto& [key, e] : m_keys) rows.push_back(Row{key, e.device, e.issued});
    }
    Json keys = Json::object();
    for (auto& r : rows) keys[std::move(r.key)] = Json{{"hw", std::move(r.device)}, {"issued", r.issued}};
    return writeFileAtomically(m_path, JSONWrite(Json{{"keys", std::move(keys)}}), 0600);
}

void ClientKeyStore::writerLoop() {
    std::unique_lock<std::mutex> lock(m_writeMutex);
    for (;;) {
        m_writeWake.wait(lock, [this] { return m_stopping || m_version > m_writtenVersion; });
        if (m_version == m_writtenVersion && m_stopping) return;
        const unsigned long long version = m_version;
        lock.unlock();
        const bool ok = writeSnapshot();
        if (!ok) NSLog("service: could not save client keys to %s", m_path.c_str());
        lock.lock();
        m_lastWriteOk = ok;
        m_writtenVersion = version;
        m_written.notify_all();
    }
}
