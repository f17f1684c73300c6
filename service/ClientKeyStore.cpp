#include "ClientKeyStore.h"

#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <filesystem>
#include <random>
#include <unistd.h>
#include <vector>

namespace {

std::string randomKey() {
    static std::mutex m;
    static std::random_device device;
    std::lock_guard<std::mutex> lock(m);
    std::string key;
    static const char* hex = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        const unsigned bits = device();
        for (int j = 0; j < 4; ++j) key += hex[(bits >> (4 * j)) & 15];
    }
    return key;
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Temporary files of snapshot writes that a crash interrupted.
void removeSnapshotTemporaries(const std::string& dir, const std::string& base) {
    DIR* d = ::opendir(dir.c_str());
    if (!d) return;
    const std::string prefix = "." + base + ".tmp-";
    std::vector<std::string> stale;
    while (dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        if (name.rfind(prefix, 0) == 0 && isAtomicWriteTemporaryName(name)) stale.push_back(name);
    }
    ::closedir(d);
    for (const auto& name : stale) ::unlink((dir + "/" + name).c_str());
    if (!stale.empty()) NSLog("service: removed %zu interrupted writes of %s", stale.size(), base.c_str());
}

constexpr std::size_t kPendingCap = 4 << 20;

} // namespace

ClientKeyStore::ClientKeyStore(std::string dataDir, std::size_t maxKeys)
    : m_dir(std::move(dataDir)), m_maxKeys(std::max<std::size_t>(1, maxKeys)) {
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    m_path = m_dir + "/clientKeys.json";
    m_journalPath = m_dir + "/clientKeys.journal";
    removeSnapshotTemporaries(m_dir, "clientKeys.json");
    load();
    replayJournal();
    m_journal = openRegularFile(m_journalPath, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (m_journal < 0) NSLog("service: cannot open %s; new client keys will not be kept", m_journalPath.c_str());
    else ::fchmod(m_journal, 0600);
    if (m_journalLines > 0 && !compact()) NSLog("service: could not fold %s into %s", m_journalPath.c_str(), m_path.c_str());
    m_committer = std::thread([this] { committerLoop(); });
}

ClientKeyStore::~ClientKeyStore() {
    flush();
    {
        std::lock_guard<std::mutex> lock(m_writeMutex);
        m_stopping = true;
    }
    m_writeWake.notify_all();
    if (m_committer.joinable()) m_committer.join();
    if (m_journal >= 0) ::close(m_journal);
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
    // Oldest first, so that the insertion order is the issue order.
    std::stable_sort(loaded.begin(), loaded.end(), [](const Loaded& a, const Loaded& b) { return a.issued < b.issued; });
    const std::size_t skip = loaded.size() > m_maxKeys ? loaded.size() - m_maxKeys : 0;
    for (std::size_t i = skip; i < loaded.size(); ++i) insert(loaded[i].key, loaded[i].device, loaded[i].issued);
    if (skip || m_keys.size() < loaded.size()) {
        NSLog("service: %zu client keys beyond the cap of %zu dropped", loaded.size() - m_keys.size(), m_maxKeys);
        if (!writeSnapshot()) NSLog("service: could not save client keys to %s", m_path.c_str());
    }
}

// The journal's lines in the order they were written, over the snapshot.
void ClientKeyStore::replayJournal() {
    const auto text = readFileContents(m_journalPath);
    if (!text) return;
    std::size_t start = 0, skipped = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size(); // a torn last line fails to parse below
        const auto line = JSONParse(text->substr(start, end - start));
        start = end + 1;
        ++m_journalLines;
        const Json* key = line ? jsonMember(*line, "k") : nullptr;
        if (!key || !key->is_string() || key->get_ref<const std::string&>().empty()) {
            ++skipped;
            continue;
        }
        double issued = 0;
        if (const Json* t = jsonMember(*line, "t"); t && t->is_number()) issued = t->get<double>();
        insert(key->get<std::string>(), jsonString(*line, "hw"), issued);
    }
    if (skipped) NSLog("service: %zu unreadable lines of %s skipped", skipped, m_journalPath.c_str());
}

bool ClientKeyStore::insert(const std::string& key, const std::string& device, double issued) {
    if (m_keys.count(key)) return false; // a journal line the snapshot already holds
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
    return true;
}

std::string ClientKeyStore::issue(const std::string& device, double now) {
    std::string key;
    unsigned long long mine = 0;
    {
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        do key = randomKey();
        while (m_keys.count(key));
        // Journal order is the order of the map's changes (a device's later key wins on replay).
        std::unique_lock<std::mutex> write(m_writeMutex);
        if (m_journal < 0 || m_pending.size() > kPendingCap) return "";
        insert(key, device, now);
        m_pending += JSONWrite(Json{{"k", key}, {"hw", device}, {"t", now}});
        m_pending += '\n';
        mine = ++m_queued;
    }
    m_writeWake.notify_one();
    std::unique_lock<std::mutex> write(m_writeMutex);
    m_committed.wait(write, [&] { return m_done >= mine; });
    if (mine <= m_failedUpTo) {
        // Not on disk: the key must not be used.
        write.unlock();
        std::unique_lock<std::shared_mutex> lock(m_mutex);
        auto it = m_keys.find(key);
        if (it != m_keys.end()) {
            if (!it->second.device.empty()) {
                auto d = m_byDevice.find(it->second.device);
                if (d != m_byDevice.end() && d->second == key) m_byDevice.erase(d);
            }
            m_order.erase(it->second.order);
            m_keys.erase(it);
        }
        return "";
    }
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
    const unsigned long long target = m_queued;
    m_writeWake.notify_one();
    m_committed.wait(lock, [&] { return m_done >= target || m_stopping; });
    return m_lastWriteOk;
}

// The keys as they are now, written over the snapshot; the key checks go on meanwhile.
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

bool ClientKeyStore::compact() {
    // The snapshot holds every key in memory, so the journal's lines so far are in it; a crash
    // between the two steps replays lines the snapshot already has, which changes nothing.
    if (!writeSnapshot()) return false;
    if (m_journal < 0 || ::ftruncate(m_journal, 0) != 0) return false;
    ::fdatasync(m_journal);
    m_journalLines = 0;
    return true;
}

void ClientKeyStore::committerLoop() {
    std::unique_lock<std::mutex> lock(m_writeMutex);
    for (;;) {
        m_writeWake.wait(lock, [this] { return m_stopping || !m_pending.empty(); });
        if (m_pending.empty() && m_stopping) return;
        std::string batch;
        batch.swap(m_pending);
        const unsigned long long upTo = m_queued;
        const std::size_t lines = static_cast<std::size_t>(std::count(batch.begin(), batch.end(), '\n'));
        lock.unlock();
        bool ok = m_journal >= 0 && writeAll(m_journal, batch) && ::fdatasync(m_journal) == 0;
        if (!ok) NSLog("service: could not save client keys to %s", m_journalPath.c_str());
        m_journalLines += lines;
        // The journal is folded into the snapshot now and then, so that it stays short.
        if (ok && m_journalLines > 2 * m_maxKeys + 1024 && !compact())
            NSLog("service: could not fold %s into %s", m_journalPath.c_str(), m_path.c_str());
        lock.lock();
        m_lastWriteOk = ok;
        if (!ok) m_failedUpTo = upTo;
        m_done = upTo;
        m_committed.notify_all();
    }
}
