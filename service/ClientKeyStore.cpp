#include "ClientKeyStore.h"

#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <filesystem>
#include <optional>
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

// Where the file's last whole line ends (0 when it has none).
off_t wholeLinesEnd(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return 0;
    char buf[4096];
    for (off_t end = st.st_size; end > 0;) {
        const off_t from = std::max<off_t>(0, end - static_cast<off_t>(sizeof buf));
        const ssize_t n = ::pread(fd, buf, static_cast<std::size_t>(end - from), from);
        if (n <= 0) return st.st_size; // unreadable: taken as it is
        for (ssize_t i = n; i > 0; --i)
            if (buf[i - 1] == '\n') return from + i;
        end = from;
    }
    return 0;
}

// The key line in a line that failed to parse: the tail of a line whose write was torn and
// that the next line was joined to.
std::optional<Json> salvagedLine(const std::string& line) {
    int tries = 0;
    for (std::size_t at = line.find('{', 1); at != std::string::npos && tries < 64; at = line.find('{', at + 1), ++tries)
        if (auto parsed = JSONParse(line.substr(at)); parsed && parsed->is_object()) return parsed;
    return std::nullopt;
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

ClientKeyStore::ClientKeyStore(std::string dataDir, std::size_t maxKeys, DiskCalls disk)
    : m_dir(std::move(dataDir)), m_maxKeys(std::max<std::size_t>(1, maxKeys)), m_disk(std::move(disk)) {
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    m_path = m_dir + "/clientKeys.json";
    m_journalPath = m_dir + "/clientKeys.journal";
    m_lockPath = m_dir + "/service.lock";
    if (!lockFolder() && m_folderInUse) {
        // Its keys are the other store's: reading them here and folding the journal into a
        // snapshot of this store's keys would lose the other's.
        NSLog("service: %s is in use by another service; no client keys are kept or issued here", m_dir.c_str());
    } else {
        removeSnapshotTemporaries(m_dir, "clientKeys.json");
        if (!load() || !replayJournal()) {
            // A key file that is there but could not be read: folding the other one into a
            // snapshot would write over the keys it holds. Nothing is changed on disk.
            NSLog("service: %s; no client keys are kept or issued", m_unreadable.c_str());
            m_keys.clear();
            m_byDevice.clear();
            m_order.clear();
        } else if (m_snapshotTrimmed && !writeSnapshot()) {
            NSLog("service: could not save client keys to %s", m_path.c_str());
        }
        if (m_unreadable.empty() && !openJournal()) NSLog("service: cannot open %s; new client keys are refused until it can be", m_journalPath.c_str());
        if (m_journal >= 0 && m_journalLines > 0 && !compact())
            NSLog("service: could not fold %s into %s", m_journalPath.c_str(), m_path.c_str());
    }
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
    if (m_lock >= 0) ::close(m_lock);
}

// False when the folder is not locked: m_folderInUse tells whether another store holds it or
// the lock file could not be made (a read-only folder; tried again with the journal).
bool ClientKeyStore::lockFolder() {
    if (m_lock >= 0) return true;
    int fd = ::open(m_lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) fd = ::open(m_lockPath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        m_folderInUse = errno == EWOULDBLOCK;
        ::close(fd);
        return false;
    }
    m_lock = fd;
    return true;
}

bool ClientKeyStore::openJournal() {
    if (m_journal >= 0) return true;
    if (m_folderInUse || !m_unreadable.empty()) return false;
    std::error_code ec;
    std::filesystem::create_directories(m_dir, ec);
    if (!lockFolder()) {
        if (m_folderInUse) NSLog("service: %s is in use by another service; new client keys are refused", m_dir.c_str());
        return false;
    }
    const int fd = m_disk.openJournal ? m_disk.openJournal(m_journalPath)
                                      : openRegularFile(m_journalPath, O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW, 0600);
    if (fd < 0) return false;
    ::fchmod(fd, 0600);
    // A line torn by a crash or a failed write is cut off, so that the next starts on its own.
    const off_t whole = wholeLinesEnd(fd);
    struct stat st {};
    if (::fstat(fd, &st) == 0 && st.st_size > whole) {
        m_tornTail = ::ftruncate(fd, whole) != 0;
        if (!m_tornTail) ::fdatasync(fd);
    }
    m_journal = fd;
    return true;
}

ssize_t ClientKeyStore::writeSome(int fd, const char* bytes, std::size_t size) {
    return m_disk.write ? m_disk.write(fd, bytes, size) : ::write(fd, bytes, size);
}

bool ClientKeyStore::load() {
    const FileRead read = readStoreFile(m_path);
    if (read.isMissing()) return true;
    if (read.isUnreadable()) {
        m_unreadable = read.failure(m_path);
        return false;
    }
    const auto json = read.notAFile ? std::nullopt : JSONParse(read.bytes);
    if (!json || !json->is_object() || !json->contains("keys") || !(*json)["keys"].is_object()) {
        NSLog("service: %s is damaged; starting with no client keys", m_path.c_str());
        std::error_code ec;
        std::filesystem::rename(m_path, m_path + ".bad", ec);
        return true;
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
        m_snapshotTrimmed = true; // written once the journal too could be read
    }
    return true;
}

// The journal's lines in the order they were written, over the snapshot.
bool ClientKeyStore::replayJournal() {
    const FileRead read = readStoreFile(m_journalPath);
    if (read.isUnreadable()) {
        m_unreadable = read.failure(m_journalPath);
        return false;
    }
    // No journal, or none that is a regular file (it cannot be opened for keys either).
    const std::optional<std::string> text = read.contents();
    if (!text) return true;
    std::size_t start = 0, skipped = 0;
    while (start < text->size()) {
        std::size_t end = text->find('\n', start);
        if (end == std::string::npos) end = text->size(); // a torn last line fails to parse below
        auto line = JSONParse(text->substr(start, end - start));
        if (!line && end < text->size()) line = salvagedLine(text->substr(start, end - start));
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
    return true;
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
        // A journal that could not be opened (a read-only folder) may open now. No batch is
        // being written while it is closed.
        if (m_journal < 0 && !openJournal()) return "";
        if (m_pending.size() > kPendingCap) return "";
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
    const std::string text = JSONWrite(Json{{"keys", std::move(keys)}});
    return m_disk.writeSnapshot ? m_disk.writeSnapshot(m_path, text) : writeFileAtomically(m_path, text, 0600);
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

// The batch written and flushed; when that fails, the journal is cut back to where it ended,
// so that no part of a line stays for the next batch to be joined to.
bool ClientKeyStore::appendToJournal(const std::string& batch) {
    if (m_journal < 0) return false;
    const off_t before = ::lseek(m_journal, 0, SEEK_END);
    std::size_t done = 0;
    bool ok = before >= 0;
    while (ok && done < batch.size()) {
        const ssize_t n = writeSome(m_journal, batch.data() + done, batch.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) ok = false;
        else done += static_cast<std::size_t>(n);
    }
    if (ok && ::fdatasync(m_journal) == 0) {
        m_tornTail = false;
        return true;
    }
    if (done > 0 && (before < 0 || ::ftruncate(m_journal, before) != 0)) m_tornTail = true;
    return false;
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
        if (m_tornTail) batch.insert(batch.begin(), '\n');
        const bool ok = appendToJournal(batch);
        if (!ok) NSLog("service: could not save client keys to %s", m_journalPath.c_str());
        if (ok) m_journalLines += lines;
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
