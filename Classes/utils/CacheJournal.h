#pragma once
// The reply cache's store on disk: Documents/ReplyCache holds one file per reply, written whole
// beside the old one and renamed into place, readable by the owner only, and a journal of the
// index (a line per change, compacted now and then; CacheJournalLine). Beyond a bound of count
// and bytes the least recently used entries go.
//
// The index is held in memory, loaded once per home; the files and the journal are written by
// a thread of the store's own (started when first needed), in order, so a change never waits
// for the disk. That thread also builds the index of a home once it is used beyond its first
// lookup; until it is built, lookups search the journal's text for the key's last line and
// changes wait. A reply written before a crash is
// wholly there or absent. The "cache.plist" and "cacheTime.plist" of earlier versions are read
// once and migrated (a damaged one is moved aside). A journal that is there but could not be
// read makes a start without the stored replies, which removes, moves and writes nothing on
// disk; a journal line that cannot be written stops every write until the next start (said
// once), so that the journal always names every reply file it had. In both cases the index
// goes on in memory for the run. Safe to call from any thread.
#include "CacheJournalLine.h"
#include "Json.h"
#include "NSObject.h"

#include <chrono>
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

class CacheJournal : public NSObject {
public:
    CacheJournal();
    ~CacheJournal() override;

    // What the store holds of a key. `bytes` holds the reply until the writer has put it in its
    // file (`path`); after that the file is read, and checked against `size` and `checksum`.
    struct Record {
        std::string expiry; // "%f" text; "" for none
        std::uint64_t file = 0; // 0: no reply bytes (an expiry alone)
        std::size_t size = 0;
        std::optional<std::uint32_t> checksum;
        std::shared_ptr<const std::string> bytes;
        std::string path;
    };
    // A key's record; `use` makes it the most recently used.
    std::optional<Record> lookUp(const std::string& key, bool use) const;
    // Sets a key's expiry and, unless `bytes` is nothing, its reply.
    void set(const std::string& key, const std::string& expiry, std::optional<std::string> bytes);
    void drop(const std::string& key);
    // Drops a key while it still names that reply file (found damaged).
    void dropFile(const std::string& key, std::uint64_t file);
    // Drops every key that has a reply (expiries alone stay).
    void dropAllReplies();
    // Waits for every write, then lets go of the home: it is read afresh at the next use (its
    // files were removed).
    void closeHome();

    // The bound: at most this many entries and bytes of replies; 0 keeps the current value.
    void setLimits(std::size_t maxEntries, std::size_t maxBytes);
    std::size_t count() const;
    std::size_t totalBytes() const;
    // Waits until every change made so far is on disk.
    void flush() const;
    // Tests: while paused the writer thread takes no work, so a home's index is not built.
    void setWriterPausedForTests(bool paused);

    static constexpr std::size_t kDefaultMaxEntries = 1000;
    static constexpr std::size_t kDefaultMaxBytes = 16u << 20;
    // The folder of the stored replies and the journal's name in it; the earlier version's files.
    static constexpr const char* kFolder = "ReplyCache";
    static constexpr const char* kJournal = "index.log";
    static constexpr const char* kOldCacheFile = "cache.plist";
    static constexpr const char* kOldCacheTimeFile = "cacheTime.plist";
    // The least time between the starts of two batches of writes in a burst of stores.
    static constexpr std::chrono::milliseconds kBatchInterval{20};

    std::string description() const override { return "<CacheJournal>"; }

private:
    struct Entry;
    using Node = std::pair<const std::string, Entry>; // an entry of the index
    struct Entry {
        std::string expiry;
        std::uint64_t file = 0;
        std::size_t size = 0;
        std::optional<std::uint32_t> checksum;
        // The bytes until the writer has put them in their file.
        std::shared_ptr<const std::string> unwritten;
        // The order of use: a list through the index's own nodes, least recent first.
        Node* older = nullptr;
        Node* newer = nullptr;
    };
    using Index = std::unordered_map<std::string, Entry>;
    // A change for the writer thread, done in the order queued.
    struct Job {
        enum class Kind : std::uint8_t { Set, Drop, Compact, Load, Remove };
        Kind kind = Kind::Set;
        CacheJournalLine line;                    // Set, Drop: the journal line (Drop: the file that goes)
        std::uint64_t oldFile = 0;                // Set: the file it replaces, removed once the new line is written
        std::shared_ptr<const std::string> bytes; // Set: the reply to write (none: an expiry alone); Load: the journal's text
        std::vector<CacheJournalLine> entries;    // Compact: every entry, least recently used first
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
    std::optional<CacheJournalLine> lookUpInJournalText(const std::string& key) const;
    void put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const;
    Index::iterator queueDrop(Index::iterator it, bool keepFile = false) const;
    std::optional<std::uint32_t> knownChecksum(Entry& e) const;
    void unlink(Node& node) const;
    void linkNewest(Node& node) const;
    Index::iterator forget(Index::iterator it) const;
    void trim() const;
    void maybeCompact() const;
    std::string filePath(std::uint64_t file) const;
    void enqueue(Job&& job) const;
    // Whether nothing more is written to the home (its journal could not be read or written).
    bool writesStopped() const;
    void stopWriting(const std::string& why) const;
    void stopWritingLocked(const std::string& why) const;

    // The writer thread's side; started (with m_mutex held) when it is first woken.
    void startWriter() const;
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
    mutable int m_textLookups = 0; // lookups that read the text since the home was opened
    // The journal could not be read at the home's start, its folder not listed, or a line not
    // written: the index lives in memory only, and no job is queued any more.
    mutable bool m_writesStopped = false;
    mutable std::uint64_t m_nextFile = 1;
    mutable std::size_t m_bytes = 0;
    mutable std::size_t m_journalLines = 0;
    std::size_t m_maxEntries = kDefaultMaxEntries;
    std::size_t m_maxBytes = kDefaultMaxBytes;

    mutable std::vector<Job> m_jobs;
    mutable bool m_writing = false;
    mutable bool m_writerAsleep = true; // or not started yet
    mutable bool m_writerStarted = false;
    mutable bool m_wakePending = false; // the writer is woken once the lock is let go
    mutable int m_waiters = 0;          // threads waiting for the writer's progress
    bool m_paused = false;
    bool m_stopping = false;
    mutable std::thread m_writer;
};
