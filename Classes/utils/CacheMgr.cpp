#include "CacheMgr.h"

#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "RunLoop.h"
#include "ServiceHosts.h"
#include "SharedInstance.h"

#include <charconv>
#include <mutex>

namespace {
// Seconds since 1970 beyond which a stored expiry is no real time.
constexpr long long kLatestExpiry = 1LL << 40;

// The picture file of an address: its part after the last "/", when that is a plain name.
std::string imageFileName(const std::string& url) {
    const auto slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return "";
    return name;
}

// The "%f" text of a time.
std::string expiryText(double seconds) {
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, seconds, std::chars_format::fixed, 6);
    if (r.ec != std::errc()) return stringWithFormat("%f", seconds);
    return std::string(text, r.ptr);
}
} // namespace

Ref<CacheMgr> CacheMgr::sharedCacheMgr() {
    // Kept for the whole process.
    return SharedInstance<CacheMgr>::get([] {
        auto cache = make<CacheMgr>();
        cache->setLimits(
            static_cast<std::size_t>(ServiceHosts::integerForKey("ReplyCacheEntries", kDefaultMaxEntries, 1, 1LL << 24)),
            static_cast<std::size_t>(ServiceHosts::integerForKey("ReplyCacheBytes", kDefaultMaxBytes, 1024, 1LL << 34)));
        return cache;
    });
}

CacheMgr::CacheMgr() : m_store(make<CacheJournal>()) {}

std::string CacheMgr::fullPath(const std::string& fileName) const { return NSDocumentsDirectory() + "/" + fileName; }

std::optional<long long> CacheMgr::expirySeconds(const std::string& key) const {
    const std::optional<CacheJournal::Record> r = m_store->lookUp(key, false);
    if (!r || r->expiry.empty()) return std::nullopt;
    return integerValueInRange(r->expiry, 0, kLatestExpiry);
}

bool CacheMgr::check(const std::string& key) const {
    const std::optional<long long> expiry = expirySeconds(key);
    return !expiry || !(static_cast<double>(*expiry) > RunLoop::main().now());
}

void CacheMgr::setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime) {
    if (!data) return;
    m_store->set(key, expiryText(RunLoop::main().now() + lifetime), data);
}

void CacheMgr::setCache_tag_cache(std::optional<std::string>&& data, const std::string& key, double lifetime) {
    if (!data) return;
    m_store->set(key, expiryText(RunLoop::main().now() + lifetime), std::move(data));
}

std::optional<std::string> CacheMgr::getCache(const std::string& key) const {
    std::uint64_t unreadable = 0;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const std::optional<CacheJournal::Record> r = m_store->lookUp(key, true);
        if (!r || !r->file) return std::nullopt;
        if (r->bytes) return *r->bytes;
        FileRead read = readFileWhole(r->path);
        if (read.isUnreadable()) {
            // The file is there: this request misses, and the reply stays for the next one.
            NSLog("CacheMgr: %s; not used this time", read.failure(r->path).c_str());
            return std::nullopt;
        }
        std::optional<std::string> bytes = std::move(read).contents();
        // A store that replaced the file meanwhile removed it: the new one is looked up again.
        if (!bytes) {
            const bool again = r->file == unreadable;
            unreadable = r->file;
            if (again) break;
            continue;
        }
        // Only the reply the line describes is used: a file cut short, changed or written by
        // someone else is a miss.
        if (bytes->size() == r->size && (!r->checksum || CacheJournalLine::checksumOf(*bytes) == *r->checksum)) return bytes;
        NSLog("CacheMgr: the stored reply %s is not the one its journal line describes; not used", r->path.c_str());
        m_store->dropFile(key, r->file);
        return std::nullopt;
    }
    // No file to read (or none that is a regular file): the entry can give nothing.
    if (unreadable) m_store->dropFile(key, unreadable);
    return std::nullopt;
}

void CacheMgr::clearCache(const std::string& key) { m_store->drop(key); }

void CacheMgr::clearAllReplies() { m_store->dropAllReplies(); }

std::optional<NSDate> CacheMgr::getCacheDate(const std::string& key) const {
    const std::optional<long long> expiry = expirySeconds(key);
    if (!expiry) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(*expiry));
}

bool CacheMgr::saveImage_url_cache(const std::string& data, const std::string& url, double lifetime) {
    const std::string name = imageFileName(url);
    if (name.empty() || name == CacheJournal::kOldCacheFile || name == CacheJournal::kOldCacheTimeFile || name == kFolder) {
        NSLog("CacheMgr: no picture file for %s", url.c_str());
        return false;
    }
    if (!writeFileAtomically(fullPath(name), data, 0600, WriteDurability::FileOnly)) return false;
    m_store->set(url, expiryText(RunLoop::main().now() + lifetime), std::nullopt);
    return true;
}

std::optional<std::string> CacheMgr::getImage(const std::string& url) const {
    const std::string name = imageFileName(url);
    if (name.empty() || check(url)) return std::nullopt;
    return readFileContents(fullPath(name));
}

void CacheMgr::clearAllCache() {
    m_store->closeHome();
    auto fm = NSFileManager::defaultManager();
    const std::string docs = NSDocumentsDirectory();
    if (auto names = fm->contentsOfDirectoryAtPath(docs))
        for (const std::string& n : *names) fm->removeItemAtPath(docs + "/" + n);
}
