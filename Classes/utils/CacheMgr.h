#pragma once
// The reply cache: raw service replies by key in Documents/cache.plist, their expiry times
// ("%f" seconds since 1970) in Documents/cacheTime.plist. Every operation reads the files it
// needs and writes back what it changed; entries are never dropped for their age, so stale
// replies can still answer when the device is offline. Main thread.
#include "Json.h"
#include "NSDate.h"
#include "NSObject.h"

#include <optional>
#include <string>

class CacheMgr : public NSObject {
public:
    static Ref<CacheMgr> sharedCacheMgr();

    // YES (true) when the entry is stale or missing.
    bool check(const std::string& key) const;
    // Stores the bytes and now + lifetime. No bytes (nullopt): nothing happens; empty bytes
    // are an entry like any other.
    void setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime);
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

    std::string description() const override { return "<CacheMgr>"; }

private:
    Json readDictionary(const std::string& fileName) const;
    void writeDictionary(const std::string& fileName, const Json& dictionary) const;
    void setExpiry(const std::string& key, double lifetime);
};
