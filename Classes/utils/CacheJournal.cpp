#include "CacheJournal.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// A dictionary file of the earlier version; nothing when missing, and a damaged one is moved
// aside. `unreadable` is set when it is there but could not be read (it is left as it is).
std::optional<Json> readOldDictionary(const std::string& path, bool* unreadable) {
    FileRead read = readStoreFile(path);
    if (read.isUnreadable()) {
        NSLog("Reply cache: %s; the earlier cache files are moved in at a later start", read.failure(path).c_str());
        *unreadable = true;
        return std::nullopt;
    }
    const std::optional<std::string> bytes = std::move(read).contents();
    if (!bytes) return std::nullopt;
    std::optional<Json> d = PropertyList::fromData(*bytes);
    if (d && d->is_object()) return d;
    moveDamagedFileAside(path, "Reply cache");
    return std::nullopt;
}

// Appends to the journal (made when missing); false (errno set) when not all of it was
// written, the journal then cut back to where it ended, so that no line of it names a reply.
bool appendToJournal(const std::string& path, const std::string& text) {
    const int fd = openRegularFile(path, O_WRONLY | O_CREAT | O_APPEND, 0600);
    if (fd < 0) return false;
    const off_t before = ::lseek(fd, 0, SEEK_END);
    bool ok = writeAllToDescriptor(fd, text.data(), text.size());
    const int error = errno;
    if (!ok && before >= 0 && ::ftruncate(fd, before) != 0) NSLog("Reply cache: could not cut a part-written line off the cache journal");
    if (::close(fd) != 0 && ok) return false;
    errno = error;
    return ok;
}

std::string replyFilePath(const std::string& folder, std::uint64_t file) {
    char digits[24];
    std::string path = folder;
    path += '/';
    path.append(digits, std::to_chars(digits, digits + sizeof digits, file).ptr);
    path += ".reply";
    return path;
}
} // namespace

// The index's lock. Work queued for a sleeping writer wakes it once the lock is let go (or
// before this thread waits), so a store costs no wake-up while the writer is busy. The writer
// thread is started by the first such wake-up.
class CacheJournal::Lock {
public:
    explicit Lock(const CacheJournal& cache) : m_cache(cache), m_lock(cache.m_mutex) {}
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;
    ~Lock() {
        const bool wake = m_cache.m_wakePending;
        m_cache.m_wakePending = false;
        if (wake) m_cache.startWriter();
        m_lock.unlock();
        if (wake) m_cache.m_wakeWriter.notify_one();
    }
    // Waits for the writer: it starts at once, even when it would let a burst of stores gather.
    template <class Predicate>
    void wait(std::condition_variable& cv, Predicate done) {
        if (done()) return;
        ++m_cache.m_waiters;
        m_cache.m_wakePending = false;
        m_cache.startWriter();
        m_cache.m_wakeWriter.notify_one();
        cv.wait(m_lock, done);
        --m_cache.m_waiters;
    }

private:
    const CacheJournal& m_cache;
    std::unique_lock<std::mutex> m_lock;
};

void CacheJournal::flush() const {
    Lock lock(*this);
    // A writer not started yet is started by the wait; one that has ended does nothing more.
    lock.wait(m_progress, [this] { return (m_jobs.empty() && !m_writing) || (m_writerStarted && !m_writer.joinable()); });
}

void CacheJournal::setWriterPausedForTests(bool paused) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_paused = paused;
    }
    m_wakeWriter.notify_all();
}

// ---- the writer thread

bool CacheJournal::writesStopped() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_writesStopped;
}

void CacheJournal::stopWriting(const std::string& why) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    stopWritingLocked(why);
}

void CacheJournal::stopWritingLocked(const std::string& why) const {
    if (m_writesStopped) return;
    m_writesStopped = true;
    // Said once: every change after this one would fail the same way.
    NSLog("Reply cache: %s; replies are kept in memory only until the next start", why.c_str());
}

void CacheJournal::enqueue(Job&& job) const {
    // Nothing more is written to a home whose journal cannot be read or written.
    if (m_writesStopped) return;
    m_jobs.push_back(std::move(job));
    if (m_writerAsleep) m_wakePending = true;
}

void CacheJournal::startWriter() const {
    if (m_writerStarted) return;
    m_writerStarted = true;
    m_writer = std::thread([this] { const_cast<CacheJournal*>(this)->writerLoop(); });
}

void CacheJournal::writerLoop() {
    std::vector<Job> batch;
    std::chrono::steady_clock::time_point lastBatch;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_writerAsleep = false;
    for (;;) {
        while (!m_stopping && (m_jobs.empty() || m_paused)) {
            m_writerAsleep = true;
            m_wakeWriter.wait(lock);
            m_writerAsleep = false;
        }
        if (m_jobs.empty()) return; // stopping with nothing left
        // In a burst of stores the next batch starts kBatchInterval after the last one began,
        // unless someone waits for it, so that a reply stored again meanwhile is written once.
        const auto due = lastBatch + kBatchInterval;
        if (!m_stopping && m_waiters == 0 && std::chrono::steady_clock::now() < due) {
            m_wakeWriter.wait_until(lock, due, [this] { return m_stopping || m_waiters > 0 || m_paused; });
            continue;
        }
        lastBatch = std::chrono::steady_clock::now();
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

void CacheJournal::runJobs(std::vector<Job>& jobs, const std::string& folder) {
    const std::string journal = folder + "/" + kJournal;
    std::string lines;                   // journal lines not yet written
    std::vector<std::uint64_t> replaced; // files that go once those lines are written
    std::vector<const Job*> written;     // replies now in their files
    std::unordered_set<std::uint64_t> neverWritten; // files of the replies skipped below
    std::size_t linesFrom = 0; // the first of `written` whose line is not written yet
    bool stopped = writesStopped();
    const auto writeLines = [&] {
        if (!lines.empty() && !appendToJournal(journal, lines)) {
            // The journal still names the files replaced, and the replies just written would
            // have no line that a start reads: their files go, their bytes stay in memory for
            // this run, and nothing more is written to this home.
            const int error = errno;
            replaced.clear();
            for (std::size_t i = linesFrom; i < written.size(); ++i) ::unlink(replyFilePath(folder, written[i]->line.file).c_str());
            written.resize(linesFrom);
            stopWriting(std::string("could not write the cache journal (") + std::strerror(error) + ")");
            stopped = true;
        }
        for (const std::uint64_t file : replaced)
            if (!neverWritten.count(file)) ::unlink(replyFilePath(folder, file).c_str());
        linesFrom = written.size();
        lines.clear();
        replaced.clear();
    };
    // A reply that a later reply of its key (or the key's drop) replaces before any other kind
    // of job is not written at all; the file it replaced goes with the later one's line.
    std::vector<bool> skipped(jobs.size(), false);
    std::unordered_map<std::size_t, std::vector<std::uint64_t>> alsoReplaced; // by the replacing job
    {
        std::unordered_map<std::string_view, std::size_t> later; // key -> the job that replaces it
        for (std::size_t i = jobs.size(); i-- > 0;) {
            const Job& job = jobs[i];
            if (job.kind != Job::Kind::Set && job.kind != Job::Kind::Drop) {
                later.clear();
                continue;
            }
            const std::string_view key = job.line.key;
            if (job.kind == Job::Kind::Set && !job.bytes) {
                later.erase(key); // its line names the file of the reply before it
                continue;
            }
            if (job.kind == Job::Kind::Set) {
                if (auto it = later.find(key); it != later.end()) {
                    skipped[i] = true;
                    neverWritten.insert(job.line.file);
                    if (job.oldFile) alsoReplaced[it->second].push_back(job.oldFile);
                    continue;
                }
            }
            later[key] = i;
        }
    }
    const auto replacedToo = [&](std::size_t i) {
        if (auto it = alsoReplaced.find(i); it != alsoReplaced.end()) replaced.insert(replaced.end(), it->second.begin(), it->second.end());
    };
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        Job& job = jobs[i];
        if (skipped[i]) continue;
        // Once the journal cannot be written, only a new home's index is still built.
        if (stopped && job.kind != Job::Kind::Load) continue;
        switch (job.kind) {
        case Job::Kind::Set:
            // The reply's file first, then its line, then the file it replaces goes: a crash at
            // any point leaves the old reply or the new one.
            if (job.bytes && !writeFileAtomically(replyFilePath(folder, job.line.file), *job.bytes, 0600, WriteDurability::FileOnly)) {
                NSLog("Reply cache: could not write a reply");
                break;
            }
            // The checksum is taken here rather than where the reply was stored, so that a
            // store costs its caller no pass over the bytes.
            if (job.bytes) job.line.checksum = CacheJournalLine::checksumOf(*job.bytes);
            job.line.appendTo(lines);
            if (job.oldFile) replaced.push_back(job.oldFile);
            replacedToo(i);
            if (job.bytes) written.push_back(&job);
            break;
        case Job::Kind::Drop:
            job.line.appendTo(lines);
            if (job.line.file) replaced.push_back(job.line.file);
            replacedToo(i);
            break;
        case Job::Kind::Compact: {
            writeLines();
            if (stopped) break;
            std::string text;
            for (const CacheJournalLine& entry : job.entries) entry.appendTo(text);
            if (!writeFileAtomically(journal, text, 0600, WriteDurability::FileOnly)) NSLog("Reply cache: could not compact the cache journal");
            break;
        }
        case Job::Kind::Load:
            writeLines();
            loadIndex(job.paths.front(), folder, *job.bytes);
            stopped = writesStopped();
            break;
        case Job::Kind::Remove:
            writeLines();
            if (stopped) break;
            for (const std::string& path : job.paths) ::unlink(path.c_str());
            break;
        }
    }
    writeLines();
    if (written.empty()) return;
    // Those replies are read from their files from now on, checked against the checksum
    // their lines give; a lookup sees the bytes or the file with its checksum, never one
    // without the other.
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const Job* job : written) {
        auto it = m_index.find(job->line.key);
        if (it == m_index.end() || it->second.file != job->line.file) continue;
        it->second.checksum = job->line.checksum;
        it->second.unwritten.reset();
    }
}

// ---- the index

std::string CacheJournal::filePath(std::uint64_t file) const { return replyFilePath(m_folder, file); }

void CacheJournal::unlink(Node& node) const {
    Entry& e = node.second;
    (e.older ? e.older->second.newer : m_oldest) = e.newer;
    (e.newer ? e.newer->second.older : m_newest) = e.older;
    e.older = e.newer = nullptr;
}

void CacheJournal::linkNewest(Node& node) const {
    Entry& e = node.second;
    e.older = m_newest;
    e.newer = nullptr;
    (m_newest ? m_newest->second.newer : m_oldest) = &node;
    m_newest = &node;
}

CacheJournal::Index::iterator CacheJournal::forget(Index::iterator it) const {
    m_bytes -= it->second.size;
    unlink(*it);
    return m_index.erase(it);
}

void CacheJournal::ensureLoaded(Lock& lock) const {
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
    // Only a home without a journal can hold them unmoved: the move writes the journal before
    // it removes them, so after a crash between the two the journal already says what they do
    // (the writer looks for them on every load all the same).
    m_writesStopped = false;
    FileRead read = readStoreFile(m_folder + "/" + kJournal);
    if (read.isUnreadable()) {
        // Nothing is known of the replies on disk: this start runs without them, and without
        // removing, moving or writing anything there (the next start that can read the
        // journal finds every reply it had).
        stopWritingLocked(read.failure(m_folder + "/" + kJournal) + "; this start runs without the stored replies");
        m_journalText.reset();
        m_indexReady = true;
        return;
    }
    // Missing, or no regular file (moved aside by the build of the index).
    const bool found = read.isRead() && !read.notAFile;
    auto text = std::make_shared<const std::string>(std::move(read.bytes));
    bool earlierFiles = false;
    if (!found) {
        NSDocumentsDirectory(); // the home and its Documents folder, when missing
        ::mkdir(documents.c_str(), 0700);
        ::mkdir(m_folder.c_str(), 0700);
        struct stat st;
        earlierFiles = ::stat((documents + "/" + kOldCacheFile).c_str(), &st) == 0 ||
                       ::stat((documents + "/" + kOldCacheTimeFile).c_str(), &st) == 0;
    }
    m_journalText = earlierFiles ? nullptr : text;
    m_indexReady = false;
    m_textLookups = 0;
    Job job;
    job.kind = Job::Kind::Load;
    job.paths = {documents};
    job.bytes = std::move(text);
    // The build is queued without waking the writer: a start's first check reads the text and
    // pays for no wake-up. The next lookup, a change or a wait for the writer wakes it.
    m_jobs.push_back(std::move(job));
}

void CacheJournal::waitForIndex(Lock& lock) const {
    lock.wait(m_progress, [this] { return m_indexReady; });
}

bool CacheJournal::answerFromText(Lock& lock) const {
    if (m_indexReady) return false;
    if (m_journalText) {
        // Every lookup after the first has the index built, so that the text is not searched
        // for long.
        if (m_textLookups++ > 0 && m_writerAsleep) m_wakePending = true;
        return true;
    }
    waitForIndex(lock);
    return false;
}

// The key's last line in the journal's text, as the index will have it (files found missing,
// the bound and the earlier version's files aside).
std::optional<CacheJournalLine> CacheJournal::lookUpInJournalText(const std::string& key) const {
    if (!m_journalText || m_journalText->empty()) return std::nullopt;
    const std::string& text = *m_journalText;
    const std::string needle = CacheJournalLine::keyText(key);
    // The key's last line is wanted: the text is searched in blocks from its end, and a block's
    // matches from its last, so a key stored lately is found without reading the whole text.
    constexpr std::size_t kBlock = 16 * 1024;
    // Keys of one kind share a long beginning, which a plain search matches on every line
    // before it fails: their last characters are searched for, and the whole needle checked
    // where they stand.
    const std::size_t tail = std::min<std::size_t>(needle.size(), 16);
    const char* tailText = needle.data() + needle.size() - tail;
    std::vector<std::size_t> found;
    CacheJournalLine line;
    for (std::size_t high = text.size(); high > 0;) {
        const std::size_t low = high > kBlock ? high - kBlock : 0;
        // Matches starting in [low, high); one may run on past high.
        const std::size_t limit = std::min(text.size(), high + needle.size() - 1);
        found.clear();
        for (std::size_t at = low;;) {
            const std::size_t from = at + needle.size() - tail;
            if (from >= limit) break;
            const void* match = ::memmem(text.data() + from, limit - from, tailText, tail);
            if (!match) break;
            const std::size_t where = static_cast<std::size_t>(static_cast<const char*>(match) - text.data()) - (needle.size() - tail);
            if (where >= high) break;
            if (text.compare(where, needle.size(), needle) == 0) found.push_back(where);
            at = where + 1;
        }
        for (auto at = found.rbegin(); at != found.rend(); ++at) {
            const std::size_t newline = text.rfind('\n', *at);
            const std::size_t start = newline == std::string::npos ? 0 : newline + 1;
            const std::size_t end = std::min(text.find('\n', *at), text.size());
            if (line.read(std::string_view(text).substr(start, end - start)) && line.key == key) return line;
        }
        high = low;
    }
    return std::nullopt;
}

// Builds the index of a home from its journal's text, then looks at its folder. Runs on the
// writer thread while m_indexReady is false: until then no other thread touches the index.
void CacheJournal::loadIndex(const std::string& documents, const std::string& folder, const std::string& text) {
    const std::string journal = folder + "/" + kJournal;
    std::size_t lines = 0;
    std::uint64_t nextFile = 1;
    // Something else than a regular file in the journal's place (it was not read) is moved
    // aside, so that the journal can be written again.
    struct stat st;
    if (::lstat(journal.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) moveDamagedFileAside(journal, "Reply cache");
    // Each line sets or drops one key; a line cut short by a crash is skipped.
    CacheJournalLine line;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        const std::string_view s(text.data() + start, end - start);
        start = end + 1;
        ++lines;
        if (!line.read(s)) continue;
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
        e.checksum = line.checksum;
        m_bytes += e.size;
        linkNewest(*it);
        nextFile = std::max(nextFile, e.file + 1);
    }
    // A last line cut short goes, so that the next one written starts a line of its own.
    if (!text.empty() && text.back() != '\n') {
        const std::size_t keep = text.rfind('\n');
        if (::truncate(journal.c_str(), keep == std::string::npos ? 0 : static_cast<off_t>(keep + 1)) != 0)
            NSLog("Reply cache: could not cut the damaged end of the cache journal");
    }
    // Temporary files of interrupted writes go. Entries whose file is missing are gone; files
    // no entry names (their line was lost) are removed.
    removeInterruptedWrites(folder);
    std::vector<std::uint64_t> onDisk;
    DIR* dir = ::opendir(folder.c_str());
    int listError = dir ? 0 : errno;
    if (dir) {
        for (;;) {
            errno = 0;
            dirent* entry = ::readdir(dir);
            if (!entry) {
                listError = errno;
                break;
            }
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
    if (listError != 0) {
        // Which replies are there is unknown: none is taken for missing and nothing goes.
        std::lock_guard<std::mutex> lock(m_mutex);
        while (m_oldest) forget(m_index.find(m_oldest->first));
        m_journalLines = 0;
        stopWritingLocked("cannot list " + folder + " (" + std::strerror(listError) + "); this start runs without the stored replies");
        m_indexReady = true;
        m_journalText.reset();
        m_progress.notify_all();
        return;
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
    bool oldUnreadable = false;
    std::optional<Json> replies = readOldDictionary(documents + "/" + kOldCacheFile, &oldUnreadable);
    std::optional<Json> times = readOldDictionary(documents + "/" + kOldCacheTimeFile, &oldUnreadable);
    // Both are moved in together, or neither: the move removes both files.
    if (oldUnreadable) replies = times = std::nullopt;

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
void CacheJournal::migrate(const std::string& documents, const std::optional<Json>& replies, const std::optional<Json>& times) const {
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
    NSLog("Reply cache: %zu replies of the earlier cache files moved", moved);
}

// The checksum of an entry's reply for a line that names its file: a reply not yet written
// has none from the writer yet, so it is taken from the bytes here (rare: compaction, an
// expiry alone).
std::optional<std::uint32_t> CacheJournal::knownChecksum(Entry& e) const {
    if (!e.checksum && e.unwritten && e.file) e.checksum = CacheJournalLine::checksumOf(*e.unwritten);
    return e.checksum;
}

// Sets a key; `bytes` nothing keeps the key's stored bytes (an expiry alone).
void CacheJournal::put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const {
    auto [it, inserted] = m_index.try_emplace(key);
    Entry& e = it->second;
    if (!inserted) unlink(*it);
    Job job;
    if (bytes) {
        job.oldFile = e.file;
        m_bytes -= e.size;
        e.file = m_nextFile++;
        e.size = bytes->size();
        // Taken by the writer as it writes the reply's file (knownChecksum until then).
        e.checksum.reset();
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
    // An expiry alone names the file of the reply before it, and with it that reply's checksum.
    if (!bytes) job.line.checksum = knownChecksum(e);
    ++m_journalLines;
    enqueue(std::move(job));
}

void CacheJournal::trim() const {
    while ((m_index.size() > m_maxEntries || m_bytes > m_maxBytes) && m_oldest) queueDrop(m_index.find(m_oldest->first));
}

// Forgets an entry and queues the line that drops it; its file goes once that is written,
// unless `keepFile` (then the next load removes it if no entry names it).
CacheJournal::Index::iterator CacheJournal::queueDrop(Index::iterator it, bool keepFile) const {
    Job job;
    job.kind = Job::Kind::Drop;
    job.line.key = it->first;
    job.line.file = keepFile ? 0 : it->second.file;
    job.line.dropped = true;
    ++m_journalLines;
    enqueue(std::move(job));
    return forget(it);
}

// Rewrites the journal as one line per entry once it has grown well beyond the index.
void CacheJournal::maybeCompact() const {
    if (m_journalLines <= 2 * m_index.size() + 64) return;
    // The entries as they are now, in their order of use; the writer writes them in the
    // queue's order, after every change made before.
    Job job;
    job.kind = Job::Kind::Compact;
    job.entries.reserve(m_index.size());
    for (Node* n = m_oldest; n; n = n->second.newer)
        job.entries.push_back(CacheJournalLine{n->first, n->second.expiry, n->second.file, n->second.size, knownChecksum(n->second), false});
    m_journalLines = job.entries.size();
    enqueue(std::move(job));
}


// ---- the operations

CacheJournal::CacheJournal() = default;

CacheJournal::~CacheJournal() {
    setWriterPausedForTests(false);
    {
        // Never started, the writer has nothing to write: at most a home's index to build.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_writerStarted) return;
    }
    flush();
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wakeWriter.notify_all();
    if (m_writer.joinable()) m_writer.join();
}

void CacheJournal::setLimits(std::size_t maxEntries, std::size_t maxBytes) {
    Lock lock(*this);
    if (maxEntries) m_maxEntries = maxEntries;
    if (maxBytes) m_maxBytes = maxBytes;
    if (m_documents.empty()) return;
    waitForIndex(lock);
    trim();
}

std::size_t CacheJournal::count() const {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    return m_index.size();
}

std::size_t CacheJournal::totalBytes() const {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    return m_bytes;
}

std::optional<CacheJournal::Record> CacheJournal::lookUp(const std::string& key, bool use) const {
    Lock lock(*this);
    ensureLoaded(lock);
    Record r;
    if (answerFromText(lock)) {
        std::optional<CacheJournalLine> line = lookUpInJournalText(key);
        if (!line || line->dropped) return std::nullopt;
        r.expiry = std::move(line->expiry);
        r.file = line->file;
        r.size = line->size;
        r.checksum = line->checksum;
    } else {
        auto it = m_index.find(key);
        if (it == m_index.end()) return std::nullopt;
        if (use) {
            unlink(*it);
            linkNewest(*it);
        }
        const Entry& e = it->second;
        r.expiry = e.expiry;
        r.file = e.file;
        r.size = e.size;
        r.checksum = e.checksum;
        r.bytes = e.unwritten;
    }
    if (r.file) r.path = filePath(r.file);
    return r;
}

void CacheJournal::set(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    put(key, expiry, std::move(bytes));
    trim();
    maybeCompact();
}

void CacheJournal::drop(const std::string& key) {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    if (auto it = m_index.find(key); it != m_index.end()) queueDrop(it);
}

void CacheJournal::dropFile(const std::string& key, std::uint64_t file) {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    // The file stays: a store of another process on this home may have written it for a key
    // of its own.
    if (auto it = m_index.find(key); it != m_index.end() && it->second.file == file) queueDrop(it, true);
}

void CacheJournal::dropAllReplies() {
    Lock lock(*this);
    ensureLoaded(lock);
    waitForIndex(lock);
    for (auto it = m_index.begin(); it != m_index.end();) it = it->second.file ? queueDrop(it) : std::next(it);
    maybeCompact();
}

void CacheJournal::closeHome() {
    Lock lock(*this);
    lock.wait(m_progress, [this] { return m_jobs.empty() && !m_writing; });
    m_documents.clear(); // loaded afresh at the next use
}
