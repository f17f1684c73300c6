#pragma once
// The reply cache: raw service replies by key, each with its expiry time ("%f" seconds since
// 1970). Entries are never dropped for their age, so stale replies can still answer when the
// device is offline; beyond a bound of count and bytes the least recently used go first.
//
// Stored in Documents/ReplyCache: one file per reply, written whole beside the old one and
// renamed into place, readable by the owner only, and a journal of the index (a line per
// change, compacted now and then). The index is held in memory, loaded once per home; the
// files and the journal are written by a thread of the cache's own, in order, so a store
// never waits for the disk. That thread also builds the index of a home when it is first
// used; until it is built, lookups search the journal's text for the key's last line and
// changes wait. A reply written before a crash is wholly there or absent. The
// "cache.plist" and "cacheTime.plist" of earlier versions are read once and migrated (a
// damaged one is moved aside). Called on the main thread.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

class CacheMgr : public NSObject {
public:
    static Ref<CacheMgr> sharedCacheMgr();
    CacheMgr();
    ~CacheMgr() override;

    // YES (true) when the entry is stale or missing.
    bool check(const std::string& key) const;
    // Stores the bytes and now + lifetime. No bytes (nullopt): nothing happens; empty bytes
    // are an entry like any other.
    void setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime);
    // The same, taking the bytes over.
    void setCache_tag_cache(std::optional<std::string>&& data, const std::string& key, double lifetime);
    // The stored bytes whatever their age.
    std::optional<std::string> getCache(const std::string& key) const;
    void clearCache(const std::string& key);
    // Forgets every stored reply and its expiry (pictures and their expiries stay).
    void clearAllReplies();
    // The path of a file name in the Documents folder.
    std::string fullPath(const std::string& fileName) const;

    // The expiry of a key (its whole seconds), or nothing.
    std::optional<NSDate> getCacheDate(const std::string& key) const;
    // Pictures: kept in the Documents file named by the address's last part, with an expiry
    // under the whole address. False when the address names no usable file.
    bool saveImage_url_cache(const std::string& data, const std::string& url, double lifetime);
    // The picture of an address while it is fresh, or nothing.
    std::optional<std::string> getImage(const std::string& url) const;
    // Deletes every file in the Documents folder.
    void clearAllCache();

    // The bound: at most this many replies and bytes of replies (settings "ReplyCacheEntries"
    // and "ReplyCacheBytes"); 0 keeps the current value.
    static constexpr std::size_t kDefaultMaxEntries = 1000;
    static constexpr std::size_t kDefaultMaxBytes = 16u << 20;
    void setLimits(std::size_t maxEntries, std::size_t maxBytes);
    std::size_t count() const;
    std::size_t totalBytes() const;
    // Waits until every change made so far is on disk.
    void flush() const;
    // Tests: while paused the writer thread takes no work, so a home's index is not built.
    void setWriterPausedForTests(bool paused);

    // The folder of the stored replies and the journal's name in it.
    static constexpr const char* kFolder = "ReplyCache";
    static constexpr const char* kJournal = "index.log";

    std::string description() const override { return "<CacheMgr>"; }

private:
    struct Entry;
    using Node = std::pair<const std::string, Entry>; // an entry of the index
    struct Entry {
        std::string expiry;     // "%f" text; "" for none
        std::uint64_t file = 0; // 0: no reply bytes (a picture's expiry only)
        std::size_t size = 0;
        // The bytes until the writer has put them in their file.
        std::shared_ptr<const std::string> unwritten;
        // The order of use: a list through the index's own nodes, least recent first.
        Node* older = nullptr;
        Node* newer = nullptr;
    };
    using Index = std::unordered_map<std::string, Entry>;
    // The journal's view of one key: set (with its file, size and expiry) or dropped.
    struct JournalLine {
        std::string key, expiry;
        std::uint64_t file = 0;
        std::size_t size = 0;
        bool dropped = false;
    };
    // A change for the writer thread, done in the order queued.
    struct Job {
        enum class Kind : std::uint8_t { Set, Drop, Compact, Load, Remove };
        Kind kind = Kind::Set;
        JournalLine line;                         // Set, Drop: the journal line (Drop: the file that goes)
        std::uint64_t oldFile = 0;                // Set: the file it replaces, removed once the new line is written
        std::shared_ptr<const std::string> bytes; // Set: the reply to write (none: an expiry alone); Load: the journal's text
        std::vector<JournalLine> entries;         // Compact: every entry, least recently used first
        std::vector<std::string> paths;           // Remove: files that go; Load: the home's Documents folder
    };
    class Lock;

    // Everything below runs with m_mutex held.
    void ensureLoaded(Lock& lock) const;
    void waitForIndex(Lock& lock) const;
    // Whether a lookup reads the journal's text (the index is being built); otherwise the
    // index is ready, waited for when the text cannot answer (the earlier version's files are
    // being moved in).
    bool answerFromText(Lock& lock) const;
    std::optional<JournalLine> lookUpInJournalText(const std::string& key) const;
    void put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const;
    void unlink(Node& node) const;
    void linkNewest(Node& node) const;
    Index::iterator forget(Index::iterator it) const;
    void trim() const;
    void maybeCompact() const;
    std::string filePath(std::uint64_t file) const;
    void enqueue(Job&& job) const;
    void store(std::optional<std::string>&& data, const std::string& key, double lifetime);

    // The writer thread's side.
    void writerLoop();
    void runJobs(std::vector<Job>& jobs, const std::string& folder);
    void loadIndex(const std::string& documents, const std::string& folder, const std::string& text);
    void migrate(const std::string& documents, const std::optional<Json>& replies, const std::optional<Json>& times) const;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_wakeWriter; // jobs queued or stopping
    mutable std::condition_variable m_progress;   // jobs done, the index loaded
    mutable std::string m_documents; // the home the index belongs to; "" before loading
    mutable std::string m_folder;
    mutable Index m_index;
    mutable Node* m_oldest = nullptr;
    mutable Node* m_newest = nullptr;
    // While the writer builds the index of a home just opened, lookups read the journal's text.
    mutable bool m_indexReady = false;
    mutable std::shared_ptr<const std::string> m_journalText;
    mutable std::uint64_t m_nextFile = 1;
    mutable std::size_t m_bytes = 0;
    mutable std::size_t m_journalLines = 0;
    std::size_t m_maxEntries = kDefaultMaxEntries;
    std::size_t m_maxBytes = kDefaultMaxBytes;

    mutable std::vector<Job> m_jobs;
    mutable bool m_writing = false;
    mutable bool m_writerAsleep = false;
    mutable bool m_wakePending = false; // the writer is woken once the lock is let go
    bool m_paused = false;
    bool m_stopping = false;
    std::thread m_writer;
};
