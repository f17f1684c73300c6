#include "CacheMgr.h"

#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "ServiceHosts.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kOldCacheFile = "cache.plist";
const char* const kOldCacheTimeFile = "cacheTime.plist";
// Seconds since 1970 beyond which a stored expiry is no real time.
constexpr long long kLatestExpiry = 1LL << 40;

// The picture file of an address: its part after the last "/", when that is a plain name.
std::string imageFileName(const std::string& url) {
    const auto slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return "";
    return name;
}

// The whole seconds of a stored expiry text; nothing when it is no sensible time.
std::optional<long long> expirySeconds(const std::string& text) {
    if (text.empty()) return std::nullopt;
    return integerValueInRange(text, 0, kLatestExpiry);
}

// A dictionary file of the earlier version; nothing when missing, and a damaged one is moved
// aside.
std::optional<Json> readOldDictionary(const std::string& path) {
    const std::optional<std::string> bytes = readFileContents(path);
    if (!bytes) return std::nullopt;
    std::optional<Json> d = PropertyList::fromData(*bytes);
    if (d && d->is_object()) return d;
    moveDamagedFileAside(path, "CacheMgr");
    return std::nullopt;
}

bool appendLine(const std::string& path, const std::string& line) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    const std::string text = line + "\n";
    std::size_t done = 0;
    bool ok = true;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::close(fd) == 0 && ok;
}
} // namespace

Ref<CacheMgr> CacheMgr::sharedCacheMgr() {
    static std::mutex lock;
    static Ref<CacheMgr>* shared = nullptr; // leaked: lives for the whole process
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) {
        auto cache = make<CacheMgr>();
        cache->setLimits(
            static_cast<std::size_t>(ServiceHosts::integerForKey("ReplyCacheEntries", kDefaultMaxEntries, 1, 1LL << 24)),
            static_cast<std::size_t>(ServiceHosts::integerForKey("ReplyCacheBytes", kDefaultMaxBytes, 1024, 1LL << 34)));
        shared = new Ref<CacheMgr>(cache);
    }
    return *shared;
}

CacheMgr::CacheMgr() { m_writer = std::thread([this] { writerLoop(); }); }

CacheMgr::~CacheMgr() {
    flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_jobsChanged.notify_all();
    if (m_writer.joinable()) m_writer.join();
}

std::string CacheMgr::fullPath(const std::string& fileName) const { return NSDocumentsDirectory() + "/" + fileName; }

void CacheMgr::setLimits(std::size_t maxEntries, std::size_t maxBytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (maxEntries) m_maxEntries = maxEntries;
    if (maxBytes) m_maxBytes = maxBytes;
    if (!m_documents.empty()) trim();
}

std::size_t CacheMgr::count() const {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    return m_index.size();
}

std::size_t CacheMgr::totalBytes() const {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    return m_bytes;
}

// ---- the writer thread

void CacheMgr::enqueue(std::function<void()> job) const {
    m_jobs.push_back(std::move(job));
    m_jobsChanged.notify_all();
}

void CacheMgr::writerLoop() {
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_jobsChanged.wait(lock, [this] { return m_stopping || !m_jobs.empty(); });
        if (m_jobs.empty()) return; // stopping with nothing left
        std::function<void()> job = std::move(m_jobs.front());
        m_jobs.pop_front();
        m_writing = true;
        lock.unlock();
        job();
        lock.lock();
        m_writing = false;
        m_jobsChanged.notify_all();
    }
}

void CacheMgr::flush() const {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobsChanged.wait(lock, [this] { return (m_jobs.empty() && !m_writing) || !m_writer.joinable(); });
}

// ---- the index

std::string CacheMgr::filePath(std::uint64_t file) const { return m_folder + "/" + std::to_string(file) + ".reply"; }

std::string CacheMgr::journalLine(const std::string& key, const Entry& e) const {
    return journalLineOf(key, e.expiry, e.file, e.size);
}

std::string CacheMgr::journalLineOf(const std::string& key, const std::string& expiry, std::uint64_t file, std::size_t size) {
    Json line{{"k", key}, {"f", file}, {"n", size}};
    if (!expiry.empty()) line["t"] = expiry;
    return JSONWrite(line);
}

void CacheMgr::ensureLoaded(std::unique_lock<std::mutex>& lock) const {
    // The path only, without touching the disk: this runs for every read and store.
    if (NSDocumentsDirectoryPath() == m_documents) return;
    // Another home (tests switch homes): what was queued for the old one is finished first.
    m_jobsChanged.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
    load(NSDocumentsDirectory());
}

void CacheMgr::load(const std::string& documents) const {
    m_documents = documents;
    m_folder = documents + "/" + kFolder;
    m_index.clear();
    m_lru.clear();
    m_pending.clear();
    m_bytes = 0;
    m_journalLines = 0;
    m_nextFile = 1;
    ::mkdir(documents.c_str(), 0700);
    ::mkdir(m_folder.c_str(), 0700);
    removeInterruptedWrites(m_folder);

    // The journal: each line sets or drops one key; a line cut short by a crash is skipped.
    if (const std::optional<std::string> journal = readFileContents(m_folder + "/" + kJournal)) {
        std::size_t start = 0;
        while (start < journal->size()) {
            std::size_t end = journal->find('\n', start);
            if (end == std::string::npos) end = journal->size();
            const std::optional<Json> line = JSONParse(journal->substr(start, end - start));
            start = end + 1;
            ++m_journalLines;
            if (!line || !line->is_object()) continue;
            const std::string key = jsonString(*line, "k");
            if (key.empty()) continue;
            if (jsonMember(*line, "d")) {
                drop(key);
                continue;
            }
            const std::optional<long long> file = jsonIntegerInRange(jsonMember(*line, "f"), 0, LLONG_MAX);
            const std::optional<long long> size = jsonIntegerInRange(jsonMember(*line, "n"), 0, 1LL << 40);
            if (!file || !size) continue;
            drop(key);
            m_lru.push_back(key);
            Entry e;
            e.expiry = jsonString(*line, "t");
            e.file = static_cast<std::uint64_t>(*file);
            e.size = static_cast<std::size_t>(*size);
            e.lru = std::prev(m_lru.end());
            m_bytes += e.size;
            m_index[key] = e;
            m_nextFile = std::max(m_nextFile, e.file + 1);
        }
    }
    // Entries whose file is missing are gone; files no entry names (their journal line was
    // lost) are removed.
    std::unordered_map<std::uint64_t, bool> named;
    for (auto it = m_index.begin(); it != m_index.end();) {
        struct stat st;
        if (it->second.file && ::stat(filePath(it->second.file).c_str(), &st) != 0) {
            m_bytes -= it->second.size;
            m_lru.erase(it->second.lru);
            it = m_index.erase(it);
            continue;
        }
        named[it->second.file] = true;
        ++it;
    }
    if (DIR* dir = ::opendir(m_folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (!hasSuffix(name, ".reply")) continue;
            const std::optional<long long> id = integerValueInRange(name, 1, LLONG_MAX);
            if (!id || named.count(static_cast<std::uint64_t>(*id)) == 0) ::unlink((m_folder + "/" + name).c_str());
            else m_nextFile = std::max(m_nextFile, static_cast<std::uint64_t>(*id) + 1);
        }
        ::closedir(dir);
    }
    migrate(documents);
    trim();
    maybeCompact();
}

// The files of the earlier version: every reply with its expiry, then the old files go.
void CacheMgr::migrate(const std::string& documents) const {
    const std::string oldCache = documents + "/" + kOldCacheFile, oldTimes = documents + "/" + kOldCacheTimeFile;
    const std::optional<Json> replies = readOldDictionary(oldCache);
    const std::optional<Json> times = readOldDictionary(oldTimes);
    if (!replies && !times) return;
    const Json noReplies = Json::object(), noTimes = Json::object();
    const Json& r = replies ? *replies : noReplies;
    const Json& t = times ? *times : noTimes;
    std::size_t moved = 0;
    const auto expiryOf = [&](const std::string& key) -> std::string {
        const Json* v = jsonMember(t, key);
        if (!v) return "";
        if (v->is_string()) return v->get<std::string>();
        if (v->is_number()) return stringWithFormat("%f", v->get<double>());
        return "";
    };
    for (auto it = r.begin(); it != r.end(); ++it) {
        std::optional<std::string> bytes;
        if (it->is_binary()) bytes = std::string(it->get_binary().begin(), it->get_binary().end());
        else if (it->is_string()) bytes = it->get<std::string>();
        if (!bytes) continue;
        put(it.key(), expiryOf(it.key()), std::move(bytes));
        ++moved;
    }
    for (auto it = t.begin(); it != t.end(); ++it)
        if (!m_index.count(it.key())) put(it.key(), expiryOf(it.key()), std::nullopt);
    // The old files go only once the new ones are written.
    enqueue([oldCache, oldTimes] {
        ::unlink(oldCache.c_str());
        ::unlink(oldTimes.c_str());
    });
    NSLog("CacheMgr: %zu replies of the earlier cache files moved", moved);
}

void CacheMgr::touch(Entry& e, const std::string& key) const {
    m_lru.erase(e.lru);
    m_lru.push_back(key);
    e.lru = std::prev(m_lru.end());
}

// Sets a key; `bytes` nothing keeps the key's stored bytes (an expiry alone).
void CacheMgr::put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const {
    auto it = m_index.find(key);
    Entry e;
    if (it != m_index.end()) {
        e = it->second;
        m_lru.erase(e.lru);
    }
    const std::uint64_t oldFile = e.file;
    e.expiry = expiry;
    if (bytes) {
        m_bytes -= e.size;
        e.file = m_nextFile++;
        e.size = bytes->size();
        m_bytes += e.size;
        m_pending[e.file] = std::move(*bytes);
    }
    m_lru.push_back(key);
    e.lru = std::prev(m_lru.end());
    m_index[key] = e;
    ++m_journalLines;
    const std::string line = journalLine(key, e), journal = m_folder + "/" + kJournal;
    const std::string path = bytes ? filePath(e.file) : "", oldPath = bytes && oldFile ? filePath(oldFile) : "";
    const std::uint64_t file = bytes ? e.file : 0;
    // The reply's file first, then its journal line, then the old file goes: a crash at any
    // point leaves the old reply or the new one.
    enqueue([this, path, file, line, journal, oldPath] {
        std::string data;
        if (file) {
            std::lock_guard<std::mutex> lock(m_mutex);
            auto p = m_pending.find(file);
            if (p != m_pending.end()) data = p->second;
        }
        if (file && !writeFileAtomically(path, data, 0600, WriteDurability::FileOnly)) {
            NSLog("CacheMgr: could not write a reply");
        } else if (!appendLine(journal, line)) {
            NSLog("CacheMgr: could not write the cache journal");
        } else if (!oldPath.empty()) {
            ::unlink(oldPath.c_str());
        }
        if (file) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.erase(file);
        }
    });
}

// Forgets a key (the journal and the file follow through the writer when loaded).
void CacheMgr::drop(const std::string& key) const {
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    m_bytes -= it->second.size;
    m_lru.erase(it->second.lru);
    m_index.erase(it);
}

void CacheMgr::trim() const {
    while ((m_index.size() > m_maxEntries || m_bytes > m_maxBytes) && !m_lru.empty()) {
        const std::string key = m_lru.front();
        const std::uint64_t file = m_index[key].file;
        drop(key);
        ++m_journalLines;
        const std::string line = JSONWrite(Json{{"k", key}, {"d", 1}}), journal = m_folder + "/" + kJournal;
        const std::string path = file ? filePath(file) : "";
        enqueue([line, journal, path] {
            appendLine(journal, line);
            if (!path.empty()) ::unlink(path.c_str());
        });
    }
}

// Rewrites the journal as one line per entry once it has grown well beyond the index.
void CacheMgr::maybeCompact() const {
    if (m_journalLines <= 2 * m_index.size() + 64) return;
    // The entries as they are now; their lines are made and written by the writer thread.
    struct Line {
        std::string key, expiry;
        std::uint64_t file;
        std::size_t size;
    };
    std::vector<Line> entries;
    entries.reserve(m_index.size());
    for (const std::string& key : m_lru) {
        const Entry& e = m_index.at(key);
        entries.push_back(Line{key, e.expiry, e.file, e.size});
    }
    m_journalLines = entries.size();
    const std::string journal = m_folder + "/" + kJournal;
    enqueue([journal, entries = std::move(entries)] {
        std::string text;
        for (const Line& l : entries) {
            text += journalLineOf(l.key, l.expiry, l.file, l.size);
            text += '\n';
        }
        if (!writeFileAtomically(journal, text, 0600, WriteDurability::FileOnly)) NSLog("CacheMgr: could not compact the cache journal");
    });
}

// ---- the operations

bool CacheMgr::check(const std::string& key) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    auto it = m_index.find(key);
    if (it == m_index.end()) return true;
    const std::optional<long long> expiry = expirySeconds(it->second.expiry);
    return !expiry || !(static_cast<double>(*expiry) > RunLoop::main().now());
}

void CacheMgr::setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime) {
    if (!data) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    put(key, stringWithFormat("%f", RunLoop::main().now() + lifetime), data);
    trim();
    maybeCompact();
}

void CacheMgr::setCache_tag_cache(std::optional<std::string>&& data, const std::string& key, double lifetime) {
    if (!data) return;
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    put(key, stringWithFormat("%f", RunLoop::main().now() + lifetime), std::move(data));
    trim();
    maybeCompact();
}

std::optional<std::string> CacheMgr::getCache(const std::string& key) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string path;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            ensureLoaded(lock);
            auto it = m_index.find(key);
            if (it == m_index.end() || !it->second.file) return std::nullopt;
            touch(it->second, key);
            auto p = m_pending.find(it->second.file);
            if (p != m_pending.end()) return p->second;
            path = filePath(it->second.file);
        }
        // Read outside the lock; a store that replaced the file meanwhile is read again.
        if (std::optional<std::string> bytes = readFileContents(path)) return bytes;
    }
    return std::nullopt;
}

void CacheMgr::clearCache(const std::string& key) {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    const std::uint64_t file = it->second.file;
    drop(key);
    ++m_journalLines;
    const std::string line = JSONWrite(Json{{"k", key}, {"d", 1}}), journal = m_folder + "/" + kJournal;
    const std::string path = file ? filePath(file) : "";
    enqueue([line, journal, path] {
        appendLine(journal, line);
        if (!path.empty()) ::unlink(path.c_str());
    });
}

void CacheMgr::clearAllReplies() {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    std::vector<std::string> replies;
    for (const auto& [key, e] : m_index)
        if (e.file) replies.push_back(key);
    const std::string journal = m_folder + "/" + kJournal;
    for (const std::string& key : replies) {
        const std::string path = filePath(m_index[key].file);
        drop(key);
        ++m_journalLines;
        enqueue([line = JSONWrite(Json{{"k", key}, {"d", 1}}), journal, path] {
            appendLine(journal, line);
            ::unlink(path.c_str());
        });
    }
    maybeCompact();
}

std::optional<NSDate> CacheMgr::getCacheDate(const std::string& key) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    const std::optional<long long> expiry = expirySeconds(it->second.expiry);
    if (!expiry) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(*expiry));
}

bool CacheMgr::saveImage_url_cache(const std::string& data, const std::string& url, double lifetime) {
    const std::string name = imageFileName(url);
    if (name.empty() || name == kOldCacheFile || name == kOldCacheTimeFile || name == kFolder) {
        NSLog("CacheMgr: no picture file for %s", url.c_str());
        return false;
    }
    if (!writeFileAtomically(fullPath(name), data, 0600, WriteDurability::FileOnly)) return false;
    std::unique_lock<std::mutex> lock(m_mutex);
    ensureLoaded(lock);
    put(url, stringWithFormat("%f", RunLoop::main().now() + lifetime), std::nullopt);
    return true;
}

std::optional<std::string> CacheMgr::getImage(const std::string& url) const {
    const std::string name = imageFileName(url);
    if (name.empty() || check(url)) return std::nullopt;
    return readFileContents(fullPath(name));
}

void CacheMgr::clearAllCache() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_jobsChanged.wait(lock, [this] { return m_jobs.empty() && !m_writing; });
    auto fm = NSFileManager::defaultManager();
    const std::string docs = NSDocumentsDirectory();
    if (auto names = fm->contentsOfDirectoryAtPath(docs))
        for (const std::string& n : *names) fm->removeItemAtPath(docs + "/" + n);
    m_documents.clear(); // loaded afresh (and empty) at the next use
}
