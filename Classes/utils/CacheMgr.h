#pragma once
// The reply cache: raw service replies by key, each with its expiry time ("%f" seconds since
// 1970). Entries are never dropped for their age, so stale replies can still answer when the
// device is offline; beyond a bound of count and bytes the least recently used go first.
//
// Stored in Documents/ReplyCache: one file per reply, written whole beside the old one and
// renamed into place, readable by the owner only, and a journal of the index (a line per
// change, compacted now and then). The index is held in memory, loaded once per home; the
// files and the journal are written by a thread of the cache's own, in order, so a store
// never waits for the disk. A reply written before a crash is wholly there or absent. The
// "cache.plist" and "cacheTime.plist" of earlier versions are read once and migrated (a
// damaged one is moved aside). Called on the main thread.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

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

    // The folder of the stored replies and the journal's name in it.
    static constexpr const char* kFolder = "ReplyCache";
    static constexpr const char* kJournal = "index.log";

    std::string description() const override { return "<CacheMgr>"; }

private:
    struct Entry {
        std::string expiry;     // "%f" text; "" for none
        std::uint64_t file = 0; // 0: no reply bytes (a picture's expiry only)
        std::size_t size = 0;
        std::list<std::string>::iterator lru;
    };

    // Everything below runs with m_mutex held.
    void ensureLoaded(std::unique_lock<std::mutex>& lock) const;
    void load(const std::string& documents) const;
    void migrate(const std::string& documents) const;
    void put(const std::string& key, const std::string& expiry, std::optional<std::string> bytes) const;
    void drop(const std::string& key) const;
    void touch(Entry& e, const std::string& key) const;
    void trim() const;
    void maybeCompact() const;
    std::string filePath(std::uint64_t file) const;
    std::string journalLine(const std::string& key, const Entry& e) const;
    static std::string journalLineOf(const std::string& key, const std::string& expiry, std::uint64_t file, std::size_t size);
    void enqueue(std::function<void()> job) const;

    void writerLoop();

    mutable std::mutex m_mutex;
    mutable std::string m_documents; // the home the index belongs to; "" before loading
    mutable std::string m_folder;
    mutable std::unordered_map<std::string, Entry> m_index;
    mutable std::list<std::string> m_lru; // least recently used first
    mutable std::unordered_map<std::uint64_t, std::string> m_pending; // bytes not yet on disk
    mutable std::uint64_t m_nextFile = 1;
    mutable std::size_t m_bytes = 0;
    mutable std::size_t m_journalLines = 0;
    std::size_t m_maxEntries = kDefaultMaxEntries;
    std::size_t m_maxBytes = kDefaultMaxBytes;

    mutable std::deque<std::function<void()>> m_jobs;
    mutable std::condition_variable m_jobsChanged;
    mutable bool m_writing = false;
    bool m_stopping = false;
    std::thread m_writer;
};
