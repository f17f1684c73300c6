#pragma once
// The reply cache: raw service replies by key, each with its expiry time ("%f" seconds since
// 1970). Entries are never dropped for their age, so stale replies can still answer when the
// device is offline; beyond a bound of count and bytes the least recently used go first.
//
// The replies and their expiries are kept by a store of their own (CacheJournal). A reply read
// back from its file is checked against the size and checksum its journal line gives: a
// damaged or foreign file is a miss (and its entry goes), never another request's reply; a file
// that is there but could not be read is a miss for that request alone (entry and file stay).
// Called on the main thread.
#include "CacheJournal.h"
#include "NSDate.h"
#include "NSObject.h"

#include <cstddef>
#include <optional>
#include <string>

class CacheMgr : public NSObject {
public:
    static Ref<CacheMgr> sharedCacheMgr();
    CacheMgr();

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
    static constexpr std::size_t kDefaultMaxEntries = CacheJournal::kDefaultMaxEntries;
    static constexpr std::size_t kDefaultMaxBytes = CacheJournal::kDefaultMaxBytes;
    void setLimits(std::size_t maxEntries, std::size_t maxBytes) { m_store->setLimits(maxEntries, maxBytes); }
    std::size_t count() const { return m_store->count(); }
    std::size_t totalBytes() const { return m_store->totalBytes(); }
    // Waits until every change made so far is on disk.
    void flush() const { m_store->flush(); }
    // Tests: while paused the store's writer takes no work, so a home's index is not built.
    void setWriterPausedForTests(bool paused) { m_store->setWriterPausedForTests(paused); }

    // The folder of the stored replies and the journal's name in it.
    static constexpr const char* kFolder = CacheJournal::kFolder;
    static constexpr const char* kJournal = CacheJournal::kJournal;

    std::string description() const override { return "<CacheMgr>"; }

private:
    // The whole seconds of a key's expiry, or nothing (missing, or no sensible time).
    std::optional<long long> expirySeconds(const std::string& key) const;

    Ref<CacheJournal> m_store;
};
