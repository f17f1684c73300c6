#include "CacheMgr.h"

#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "RunLoop.h"
#include "ServiceHosts.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const char* const kOldCacheFile = "cache.plist";
const char* const kOldCacheTimeFile = "cacheTime.plist";
// Seconds since 1970 beyond which a stored expiry is no real time.
constexpr long long kLatestExpiry = 1LL << 40;
// The largest reply size a journal line may give.
constexpr unsigned long long kLargestReply = 1ULL << 40;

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

// The whole journal in one read; "" when there is none (`found` false when it cannot be opened).
std::string readJournalText(const std::string& path, bool* found = nullptr) {
    std::string text;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (found) *found = fd >= 0;
    if (fd < 0) return text;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return text;
    }
    text.resize(static_cast<std::size_t>(st.st_size) + 1); // one more: the end is seen at once
    std::size_t done = 0;
    for (;;) {
        if (done == text.size()) text.resize(text.size() * 2);
        const std::size_t asked = text.size() - done;
        const ssize_t n = ::read(fd, text.data() + done, asked);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
        // A regular file gives less than asked only at its end.
        if (static_cast<std::size_t>(n) < asked) break;
    }
    ::close(fd);
    text.resize(done);
    return text;
}

// Appends to the journal (made when missing); false when not all of it was written.
bool appendToJournal(const std::string& path, const std::string& text) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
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

// ---- journal lines
//
// A line is a JSON object: {"f":<file>,"k":<key>,"n":<size>,"t":<expiry>} sets a key ("t" left
// out when there is no expiry), {"d":1,"k":<key>} drops it. Lines are written the way the JSON
// writer writes them (members in name order), so a key's text in the journal is always the
// same and can be searched for.

// A journal line's text, with its newline.
template <class Line>
void appendJournalLine(std::string& out, const Line& line) {
    if (line.dropped) {
        out += "{\"d\":1,\"k\":";
        out += JSONWrite(Json(line.key));
    } else {
        char digits[24];
        out += "{\"f\":";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, line.file).ptr);
        out += ",\"k\":";
        out += JSONWrite(Json(line.key));
        out += ",\"n\":";
        out.append(digits, std::to_chars(digits, digits + sizeof digits, line.size).ptr);
        if (!line.expiry.empty()) {
            out += ",\"t\":";
            out += JSONWrite(Json(line.expiry));
        }
    }
    out += "}\n";
}

// A JSON string at s[i] (its opening quote) into out, i past its closing quote. False for what
// only the full parser reads (\u escapes) or refuses (control characters, no closing quote).
bool readSimpleJsonString(std::string_view s, std::size_t& i, std::string& out) {
    if (i >= s.size() || s[i] != '"') return false;
    ++i;
    out.clear();
    for (;;) {
        const std::size_t start = i;
        while (i < s.size() && s[i] != '"' && s[i] != '\\' && static_cast<unsigned char>(s[i]) >= 0x20) ++i;
        out.append(s.data() + start, i - start);
        if (i >= s.size()) return false;
        if (s[i] == '"') {
            ++i;
            return true;
        }
        if (s[i] != '\\' || i + 1 >= s.size()) return false;
        switch (s[i + 1]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return false;
        }
        i += 2;
    }
}

// A JSON number of plain digits at s[i]; false for anything else (sign, fraction, exponent,
// leading zeros, more digits than 18).
bool readSimpleJsonDigits(std::string_view s, std::size_t& i, unsigned long long& value) {
    const std::size_t start = i;
    value = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
        if (i - start == 18) return false;
        value = value * 10 + static_cast<unsigned long long>(s[i] - '0');
        ++i;
    }
    if (i == start || (s[start] == '0' && i - start > 1)) return false;
    return i >= s.size() || (s[i] != '.' && s[i] != 'e' && s[i] != 'E');
}

enum class JournalRead { Line, Skip, Unsure };

// The lines this cache writes, read without building a JSON value: Line or Skip as the full
// reading below would decide, or Unsure for a line only the JSON parser can read.
template <class Line>
JournalRead readJournalLineQuickly(std::string_view s, Line& out) {
    if (s.empty()) return JournalRead::Skip;
    if (s[0] != '{' || !isValidUTF8(s)) return JournalRead::Unsure;
    std::size_t i = 1;
    std::string name, text;
    bool haveKey = false, dropped = false, haveFile = false, haveSize = false;
    unsigned long long file = 0, size = 0, number = 0;
    out.expiry.clear();
    if (i < s.size() && s[i] == '}') {
        ++i;
    } else {
        for (;;) {
            if (!readSimpleJsonString(s, i, name) || i >= s.size() || s[i] != ':') return JournalRead::Unsure;
            ++i;
            if (i < s.size() && s[i] == '"') {
                if (!readSimpleJsonString(s, i, text)) return JournalRead::Unsure;
                if (name == "k") {
                    out.key = text;
                    haveKey = true;
                } else if (name == "t") {
                    out.expiry = text;
                } else if (name == "d") {
                    dropped = true;
                } else if (name == "f" || name == "n") {
                    return JournalRead::Unsure; // a number as text
                }
            } else if (readSimpleJsonDigits(s, i, number)) {
                if (name == "f") {
                    file = number;
                    haveFile = true;
                } else if (name == "n") {
                    size = number;
                    haveSize = true;
                } else if (name == "d") {
                    dropped = true;
                } else if (name == "k" || name == "t") {
                    return JournalRead::Unsure; // a number read as text
                }
            } else {
                return JournalRead::Unsure;
            }
            if (i < s.size() && s[i] == ',') {
                ++i;
                continue;
            }
            if (i < s.size() && s[i] == '}') {
                ++i;
                break;
            }
            return JournalRead::Unsure;
        }
    }
    if (i != s.size()) return JournalRead::Unsure;
    if (!haveKey || out.key.empty()) return JournalRead::Skip;
    out.dropped = dropped;
    if (dropped) return JournalRead::Line;
    if (!haveFile || !haveSize || size > kLargestReply) return JournalRead::Skip;
    out.file = file;
    out.size = static_cast<std::size_t>(size);
    return JournalRead::Line;
}

// One line of the journal; false for a line that is skipped (damaged, cut short by a crash).
template <class Line>
bool readJournalLine(std::string_view s, Line& out) {
    const JournalRead quick = readJournalLineQuickly(s, out);
    if (quick != JournalRead::Unsure) return quick == JournalRead::Line;
    const std::optional<Json> line = JSONParse(std::string(s));
    if (!line || !line->is_object()) return false;
    out.key = jsonString(*line, "k");
    if (out.key.empty()) return false;
    out.dropped = jsonMember(*line, "d") != nullptr;
    if (out.dropped) return true;
    const std::optional<long long> file = jsonIntegerInRange(jsonMember(*line, "f"), 0, LLONG_MAX);
    const std::optional<long long> size = jsonIntegerInRange(jsonMember(*line, "n"), 0, static_cast<long long>(kLargestReply));
    if (!file || !size) return false;
    out.file = static_cast<std::uint64_t>(*file);
    out.size = static_cast<std::size_t>(*size);
    out.expiry = jsonString(*line, "t");
    return true;
}

std::string replyFilePath(const std::string& folder, std::uint64_t file) {
    char digits[24];
    std::string path = folder;
    path += '/';
    path.append(digits, std::to_chars(digits, digits + sizeof digits, file).ptr);
    path += ".reply";
    return path;
}

// The "%f" text of a time.
std::string expiryText(double seconds) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return stringWithFormat("%f", seconds);
    return std::string(text, r.ptr);
}
} // namespace

// The index's lock. Work queued for a sleeping writer wakes it once the lock is let go (or
// before this thread waits), so a store costs no wake-up while the writer is busy.
class CacheMgr::Lock {
public:
    explicit Lock(const CacheMgr& cache) : m_cache(cache), m_lock(cache.m_mutex) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
        const bool wake = m_cache.m_wakePending;
        m_cache.m_wakePending = false;
        m_lock.unlock();
        if (wake) m_cache.m_wakeWriter.notify_one();
    }
    template <class Predicate>
    void wait(std::condition_variable& cv, Predicate done) {
        if (m_cache.m_wakePending) {
            m_cache.m_wakePending = false;
            m_cache.m_wakeWriter.notify_one();
        }
        cv.wait(m_lock, done);
    }

private:
    const CacheMgr& m_cache;
    std::unique_lock<std::mutex> m_lock;
};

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
    setWriterPausedForTests(false);
    flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wakeWriter.notify_all();
    if (m_writer.joinable()) m_writer.join();
}

std::string CacheMgr::fullPath(const std::string& fileName) const { return NSDocumentsDirectory() + "/" + fileName; }

void CacheMgr::setLimits(std::size_t maxEntries, std::size_t maxBytes) {
    Lock lock(*this);
    if (maxEntries) m_maxEntries = maxEntries;
    if (maxBytes) m_maxBytes = maxBytes;
    if (m_documents.empty()) return;
    waitForIndex(lock);
    trim();
}

std::size_t CacheMgr::count() const {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    return m_index.size();
}

std::size_t CacheMgr::totalBytes() const {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    return m_bytes;
}

void CacheMgr::flush() const {
    Lock lock(*this);
    lock.wait(m_progress, [this] { return (m_jobs.empty() && !m_writing) || !m_writer.joinable(); });
}

void CacheMgr::setWriterPausedForTests(bool paused) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    m_wakeWriter.notify_all();
}

// ---- the writer thread

void CacheMgr::enqueue(Job&& job) const {
    m_jobs.push_back(std::move(job));
    if (m_writerAsleep) m_wakePending = true;
}

void CacheMgr::writerLoop() {
    std::vector<Job> batch;
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        while (!m_stopping && (m_jobs.empty() || m_paused)) {
            m_writerAsleep = true;
            m_wakeWriter.wait(lock);
            m_writerAsleep = false;
        }
        if (m_jobs.empty()) return; // stopping with nothing left
        // Everything queued is done in one go: the replies' files, then their journal lines
        // in one write, then the files they replace.
        batch.swap(m_jobs);
        const std::string folder = m_folder;
        m_writing = true;
        lock.unlock();
        runJobs(batch, folder);
        batch.clear();
        lock.lock();
        m_writing = false;
        m_progress.notify_all();
    }
}

void CacheMgr::runJobs(std::vector<Job>& jobs, const std::string& folder) {
    const std::string journal = folder + "/" + kJournal;
    std::string lines;                   // journal lines not yet written
    std::vector<std::uint64_t> replaced; // files that go once those lines are written
    std::vector<const Job*> written;     // replies now in their files
    const auto writeLines = [&] {
        if (!lines.empty() && !appendToJournal(journal, lines)) {
            NSLog("CacheMgr: could not write the cache journal");
            replaced.clear(); // the journal still names them
        }
        for (const std::uint64_t file : replaced) ::unlink(replyFilePath(folder, file).c_str());
        lines.clear();
        replaced.clear();
    };
    for (Job& job : jobs) {
        switch (job.kind) {
        case Job::Kind::Set:
            // The reply's file first, then its line, then the file it replaces goes: a crash at
            // any point leaves the old reply or the new one.
            if (job.bytes && !writeFileAtomically(replyFilePath(folder, job.line.file), *job.bytes, 0600, WriteDurability::FileOnly)) {
                NSLog("CacheMgr: could not write a reply");
                break;
            }
            appendJournalLine(lines, job.line);
            if (job.oldFile) replaced.push_back(job.oldFile);
            if (job.bytes) written.push_back(&job);
            break;
        case Job::Kind::Drop:
            appendJournalLine(lines, job.line);
            if (job.line.file) replaced.push_back(job.line.file);
            break;
        case Job::Kind::Compact: {
            writeLines();
            std::string text;
            for (const JournalLine& entry : job.entries) appendJournalLine(text, entry);
            if (!writeFileAtomically(journal, text, 0600, WriteDurability::FileOnly)) NSLog("CacheMgr: could not compact the cache journal");
            break;
        }
        case Job::Kind::Load:
            writeLines();
            loadIndex(job.paths.front(), folder, *job.bytes);
            break;
        case Job::Kind::Remove:
            writeLines();
            for (const std::string& path : job.paths) ::unlink(path.c_str());
            break;
        }
    }
    writeLines();
    if (written.empty()) return;
    // Those replies are read from their files from now on.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Job* job : written) {
        auto it = m_index.find(job->line.key);
        if (it != m_index.end() && it->second.file == job->line.file) it->second.unwritten.reset();
    }
}

// ---- the index

std::string CacheMgr::filePath(std::uint64_t file) const { return replyFilePath(m_folder, file); }

void CacheMgr::unlink(Node& node) const {
    Entry& e = node.second;
    (e.older ? e.older->second.newer : m_oldest) = e.newer;
    (e.newer ? e.newer->second.older : m_newest) = e.older;
    e.older = e.newer = nullptr;
}

void CacheMgr::linkNewest(Node& node) const {
    Entry& e = node.second;
    e.older = m_newest;
    e.newer = nullptr;
    (m_newest ? m_newest->second.newer : m_oldest) = &node;
    m_newest = &node;
}

CacheMgr::Index::iterator CacheMgr::forget(Index::iterator it) const {
    m_bytes -= it->second.size;
    unlink(*it);
    return m_index.erase(it);
}

void CacheMgr::ensureLoaded(Lock& lock) const {
    // The path only, without touching the disk: this runs for every read and store.
    if (NSDocumentsDirectoryPath() == m_documents) return;
    // Another home (tests switch homes): what was queued for the old one is finished first.
    lock.wait(m_progress, [this] { return m_jobs.empty() && !m_writing; });
    const std::string documents = NSDocumentsDirectoryPath();
    m_documents = documents;
    m_folder = documents + "/" + kFolder;
    m_index.clear();
    m_oldest = m_newest = nullptr;
    m_bytes = 0;
    m_journalLines = 0;
    m_nextFile = 1;
    // The journal is read here, in one go; the writer builds the index from it, and lookups
    // search it until then. With no journal the folders may be missing and are made.
    // The files of the earlier version are moved in by the writer: lookups then wait for it.
    bool found = false;
    auto text = std::make_shared<const std::string>(readJournalText(m_folder + "/" + kJournal, &found));
    if (!found) {
        NSDocumentsDirectory(); // the home and its Documents folder, when missing
        ::mkdir(documents.c_str(), 0700);
        ::mkdir(m_folder.c_str(), 0700);
    }
    struct stat st;
    const bool earlierFiles = ::stat((documents + "/" + kOldCacheFile).c_str(), &st) == 0 ||
                              ::stat((documents + "/" + kOldCacheTimeFile).c_str(), &st) == 0;
    m_journalText = earlierFiles ? nullptr : text;
    m_indexReady = false;
    Job job;
    job.kind = Job::Kind::Load;
    job.paths = {documents};
    job.bytes = std::move(text);
    enqueue(std::move(job));
}

void CacheMgr::waitForIndex(Lock& lock) const {
    lock.wait(m_progress, [this] { return m_indexReady; });
}

bool CacheMgr::answerFromText(Lock& lock) const {
    if (m_indexReady) return false;
    if (m_journalText) return true;
    waitForIndex(lock);
    return false;
}

// The key's last line in the journal's text, as the index will have it (files found missing,
// the bound and the earlier version's files aside).
std::optional<CacheMgr::JournalLine> CacheMgr::lookUpInJournalText(const std::string& key) const {
    if (!m_journalText || m_journalText->empty()) return std::nullopt;
    const std::string& text = *m_journalText;
    const std::string needle = "\"k\":" + JSONWrite(Json(key));
    // The key's last line is wanted: the text is searched in blocks from its end, and a block's
    // matches from its last, so a key stored lately is found without reading the whole text.
    constexpr std::size_t kBlock = 16 * 1024;
    std::vector<std::size_t> found;
    JournalLine line;
    for (std::size_t high = text.size(); high > 0;) {
        const std::size_t low = high > kBlock ? high - kBlock : 0;
        // Matches starting in [low, high); one may run on past high.
        const std::size_t limit = std::min(text.size(), high + needle.size() - 1);
        found.clear();
        for (std::size_t at = low;;) {
            const void* match = ::memmem(text.data() + at, limit - at, needle.data(), needle.size());
            if (!match) break;
            const std::size_t where = static_cast<std::size_t>(static_cast<const char*>(match) - text.data());
            if (where >= high) break;
            found.push_back(where);
            at = where + 1;
        }
        for (auto at = found.rbegin(); at != found.rend(); ++at) {
            const std::size_t newline = text.rfind('\n', *at);
            const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
            const std::size_t end = std::min(text.find('\n', *at), text.size());
            if (readJournalLine(std::string_view(text).substr(start, end - start), line) && line.key == key) return line;
        }
        high = low;
    }
    return std::nullopt;
}

// Builds the index of a home from its journal's text, then looks at its folder. Runs on the
// writer thread while m_indexReady is false: until then no other thread touches the index.
void CacheMgr::loadIndex(const std::string& documents, const std::string& folder, const std::string& text) {
    const std::string journal = folder + "/" + kJournal;
    std::size_t lines = 0;
    std::uint64_t nextFile = 1;
    // Each line sets or drops one key; a line cut short by a crash is skipped.
    JournalLine line;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view s(text.data() + start, end - start);
        start = end + 1;
        ++lines;
        if (!readJournalLine(s, line)) continue;
        if (line.dropped) {
            if (auto it = m_index.find(line.key); it != m_index.end()) forget(it);
            continue;
        }
        auto [it, inserted] = m_index.try_emplace(std::move(line.key));
        Entry& e = it->second;
        if (!inserted) {
            m_bytes -= e.size;
            unlink(*it);
        }
        e.expiry = std::move(line.expiry);
        e.file = line.file;
        e.size = line.size;
        m_bytes += e.size;
        linkNewest(*it);
        nextFile = std::max(nextFile, e.file + 1);
    }
    // A last line cut short goes, so that the next one written starts a line of its own.
    if (!text.empty() && text.back() != '\n') {
        const std::size_t keep = text.rfind('\n');
        if (::truncate(journal.c_str(), keep == std::string::npos ? 0 : static_cast<off_t>(keep + 1)) != 0)
            NSLog("CacheMgr: could not cut the damaged end of the cache journal");
    }
    // Temporary files of interrupted writes go. Entries whose file is missing are gone; files
    // no entry names (their line was lost) are removed.
    removeInterruptedWrites(folder);
    std::vector<std::uint64_t> onDisk;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (!hasSuffix(name, ".reply")) continue;
            std::uint64_t id = 0;
            const std::string_view digits = name.substr(0, name.size() - 6);
            const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), id);
            if (r.ec == std::errc() && r.ptr == digits.data() + digits.size() && id > 0 && digits[0] != '0') onDisk.push_back(id);
            else ::unlink((folder + "/" + std::string(name)).c_str());
        }
        ::closedir(dir);
    }
    std::sort(onDisk.begin(), onDisk.end());
    std::vector<std::uint64_t> named;
    named.reserve(m_index.size());
    for (auto it = m_index.begin(); it != m_index.end();) {
        if (it->second.file && !std::binary_search(onDisk.begin(), onDisk.end(), it->second.file)) {
            it = forget(it);
            continue;
        }
        named.push_back(it->second.file);
        ++it;
    }
    std::sort(named.begin(), named.end());
    for (const std::uint64_t id : onDisk) {
        if (!std::binary_search(named.begin(), named.end(), id)) ::unlink(replyFilePath(folder, id).c_str());
        nextFile = std::max(nextFile, id + 1);
    }
    const std::optional<Json> replies = readOldDictionary(documents + "/" + kOldCacheFile);
    const std::optional<Json> times = readOldDictionary(documents + "/" + kOldCacheTimeFile);

    std::lock_guard<std::mutex> lock(m_mutex);
    m_journalLines = lines;
    m_nextFile = nextFile;
    m_indexReady = true;
    m_journalText.reset();
    migrate(documents, replies, times);
    trim();
    maybeCompact();
    m_progress.notify_all();
}

// The files of the earlier version: every reply with its expiry, then the old files go.
void CacheMgr::migrate(const std::string& documents, const std::optional<Json>& replies, const std::optional<Json>& times) const {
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
    Job job;
    job.kind = Job::Kind::Remove;
    job.paths = {documents + "/" + kOldCacheFile, documents + "/" + kOldCacheTimeFile};
    enqueue(std::move(job));
    NSLog("CacheMgr: %zu replies of the earlier cache files moved", moved);
}

// Sets a key; `bytes` nothing keeps the key's stored bytes (an expiry alone).
void CacheMgr::put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const {
    auto [it, inserted] = m_index.try_emplace(key);
    Entry& e = it->second;
    if (!inserted) unlink(*it);
    Job job;
    if (bytes) {
        job.oldFile = e.file;
        m_bytes -= e.size;
        e.file = m_nextFile++;
        e.size = bytes->size();
        m_bytes += e.size;
        e.unwritten = std::make_shared<const std::string>(std::move(*bytes));
        job.bytes = e.unwritten;
    }
    e.expiry = expiry;
    linkNewest(*it);
    job.line.key = key;
    job.line.expiry = expiry;
    job.line.file = e.file;
    job.line.size = e.size;
    ++m_journalLines;
    enqueue(std::move(job));
}

void CacheMgr::trim() const {
    while ((m_index.size() > m_maxEntries || m_bytes > m_maxBytes) && m_oldest) {
        Job job;
        job.kind = Job::Kind::Drop;
        job.line.key = m_oldest->first;
        job.line.file = m_oldest->second.file;
        job.line.dropped = true;
        forget(m_index.find(m_oldest->first));
        ++m_journalLines;
        enqueue(std::move(job));
    }
}

// Rewrites the journal as one line per entry once it has grown well beyond the index.
void CacheMgr::maybeCompact() const {
    if (m_journalLines <= 2 * m_index.size() + 64) return;
    // The entries as they are now, in their order of use; the writer writes them in the
    // queue's order, after every change made before.
    Job job;
    job.kind = Job::Kind::Compact;
    job.entries.reserve(m_index.size());
    for (const Node* n = m_oldest; n; n = n->second.newer)
        job.entries.push_back(JournalLine{n->first, n->second.expiry, n->second.file, n->second.size, false});
    m_journalLines = job.entries.size();
    enqueue(std::move(job));
}

// ---- the operations

bool CacheMgr::check(const std::string& key) const {
    std::optional<long long> expiry;
    Lock lock(*this);
    ensureLoaded(lock);
    if (answerFromText(lock)) {
        const std::optional<JournalLine> line = lookUpInJournalText(key);
        if (!line || line->dropped) return true;
        expiry = expirySeconds(line->expiry);
    } else {
        auto it = m_index.find(key);
        if (it == m_index.end()) return true;
        expiry = expirySeconds(it->second.expiry);
    }
    return !expiry || !(static_cast<double>(*expiry) > RunLoop::main().now());
}

void CacheMgr::store(std::optional<std::string>&& data, const std::string& key, double lifetime) {
    const std::string expiry = expiryText(RunLoop::main().now() + lifetime);
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    put(key, expiry, std::move(data));
    trim();
    maybeCompact();
}

void CacheMgr::setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime) {
    if (!data) return;
    store(std::optional<std::string>(data), key, lifetime);
}

void CacheMgr::setCache_tag_cache(std::optional<std::string>&& data, const std::string& key, double lifetime) {
    if (!data) return;
    store(std::move(data), key, lifetime);
}

std::optional<std::string> CacheMgr::getCache(const std::string& key) const {
    for (int attempt = 0; attempt < 2; ++attempt) {
        std::string path;
        {
            Lock lock(*this);
            ensureLoaded(lock);
            if (answerFromText(lock)) {
                const std::optional<JournalLine> line = lookUpInJournalText(key);
                if (!line || line->dropped || !line->file) return std::nullopt;
                path = filePath(line->file);
            } else {
                auto it = m_index.find(key);
                if (it == m_index.end() || !it->second.file) return std::nullopt;
                unlink(*it);
                linkNewest(*it);
                if (it->second.unwritten) return *it->second.unwritten;
                path = filePath(it->second.file);
            }
        }
        // Read outside the lock; a store that replaced the file meanwhile is read again.
        if (std::optional<std::string> bytes = readFileContents(path)) return bytes;
    }
    return std::nullopt;
}

void CacheMgr::clearCache(const std::string& key) {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    auto it = m_index.find(key);
    if (it == m_index.end()) return;
    Job job;
    job.kind = Job::Kind::Drop;
    job.line.key = key;
    job.line.file = it->second.file;
    job.line.dropped = true;
    forget(it);
    ++m_journalLines;
    enqueue(std::move(job));
}

void CacheMgr::clearAllReplies() {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    for (auto it = m_index.begin(); it != m_index.end();) {
        if (!it->second.file) {
            ++it;
            continue;
        }
        Job job;
        job.kind = Job::Kind::Drop;
        job.line.key = it->first;
        job.line.file = it->second.file;
        job.line.dropped = true;
        it = forget(it);
        ++m_journalLines;
        enqueue(std::move(job));
    }
    maybeCompact();
}

std::optional<NSDate> CacheMgr::getCacheDate(const std::string& key) const {
    std::optional<long long> expiry;
    Lock lock(*this);
    ensureLoaded(lock);
    if (answerFromText(lock)) {
        const std::optional<JournalLine> line = lookUpInJournalText(key);
        if (!line || line->dropped) return std::nullopt;
        expiry = expirySeconds(line->expiry);
    } else {
        auto it = m_index.find(key);
        if (it == m_index.end()) return std::nullopt;
        expiry = expirySeconds(it->second.expiry);
    }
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
    const std::string expiry = expiryText(RunLoop::main().now() + lifetime);
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    put(url, expiry, std::nullopt);
    return true;
}

std::optional<std::string> CacheMgr::getImage(const std::string& url) const {
    const std::string name = imageFileName(url);
    if (name.empty() || check(url)) return std::nullopt;
    return readFileContents(fullPath(name));
}

void CacheMgr::clearAllCache() {
    Lock lock(*this);
    lock.wait(m_progress, [this] { return m_jobs.empty() && !m_writing; });
    auto fm = NSFileManager::defaultManager();
    const std::string docs = NSDocumentsDirectory();
    if (auto names = fm->contentsOfDirectoryAtPath(docs))
        for (const std::string& n : *names) fm->removeItemAtPath(docs + "/" + n);
    m_documents.clear(); // loaded afresh (and empty) at the next use
}
