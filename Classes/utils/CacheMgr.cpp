#include "CacheMgr.h"

#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "RunLoop.h"

#include <mutex>

namespace {
const char* const kCacheFile = "cache.plist";
const char* const kCacheTimeFile = "cacheTime.plist";

// The picture file of an address: its part after the last "/", when that is a plain name.
std::string imageFileName(const std::string& url) {
    const auto slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    if (name.empty() || name == "." || name == ".." || name.find('\\') != std::string::npos) return "";
    return name;
}
} // namespace

Ref<CacheMgr> CacheMgr::sharedCacheMgr() {
    static std::mutex lock;
    static Ref<CacheMgr>* shared = nullptr; // leaked: lives for the whole process
    std::lock_guard<std::mutex> guard(lock);
    if (!shared) shared = new Ref<CacheMgr>(make<CacheMgr>());
    return *shared;
}

std::string CacheMgr::fullPath(const std::string& fileName) const { return NSDocumentsDirectory() + "/" + fileName; }

Json CacheMgr::readDictionary(const std::string& fileName) const {
    std::optional<Json> d = PropertyList::readFile(fullPath(fileName));
    if (d && d->is_object()) return *d;
    return Json::object();
}

void CacheMgr::writeDictionary(const std::string& fileName, const Json& dictionary) const {
    // Replaced as a whole and readable by the owner only; a failed write keeps the old file.
    if (!PropertyList::writeFile(fullPath(fileName), dictionary, 0600))
        NSLog("CacheMgr: could not write %s", fileName.c_str());
}

void CacheMgr::setExpiry(const std::string& key, double lifetime) {
    Json times = readDictionary(kCacheTimeFile);
    times[key] = stringWithFormat("%f", RunLoop::main().now() + lifetime);
    writeDictionary(kCacheTimeFile, times);
}

bool CacheMgr::check(const std::string& key) const {
    const std::optional<Json> times = PropertyList::readFile(fullPath(kCacheTimeFile));
    if (!times || !times->is_object()) return true;
    const Json* t = jsonMember(*times, key);
    if (!t) return true;
    const long long expiry = t->is_string() ? longLongValue(t->get<std::string>())
                             : t->is_number() ? t->get<long long>()
                                              : 0;
    return !(static_cast<double>(expiry) > RunLoop::main().now());
}

void CacheMgr::setCache_tag_cache(const std::optional<std::string>& data, const std::string& key, double lifetime) {
    if (!data) return;
    Json cache = readDictionary(kCacheFile);
    cache[key] = Json::binary(std::vector<std::uint8_t>(data->begin(), data->end()));
    writeDictionary(kCacheFile, cache);
    setExpiry(key, lifetime);
}

std::optional<std::string> CacheMgr::getCache(const std::string& key) const {
    const std::optional<Json> cache = PropertyList::readFile(fullPath(kCacheFile));
    if (!cache || !cache->is_object()) return std::nullopt;
    const Json* v = jsonMember(*cache, key);
    if (!v) return std::nullopt;
    if (v->is_binary()) {
        const auto& bytes = v->get_binary();
        return std::string(bytes.begin(), bytes.end());
    }
    if (v->is_string()) return v->get<std::string>();
    return std::nullopt;
}

void CacheMgr::clearCache(const std::string& key) {
    Json cache = readDictionary(kCacheFile);
    cache.erase(key);
    writeDictionary(kCacheFile, cache);
    Json times = readDictionary(kCacheTimeFile);
    times.erase(key);
    writeDictionary(kCacheTimeFile, times);
}

void CacheMgr::clearAllReplies() {
    const Json cache = readDictionary(kCacheFile);
    Json times = readDictionary(kCacheTimeFile);
    for (auto it = cache.begin(); it != cache.end(); ++it) times.erase(it.key());
    writeDictionary(kCacheTimeFile, times);
    writeDictionary(kCacheFile, Json::object());
}

std::optional<NSDate> CacheMgr::getCacheDate(const std::string& key) const {
    const Json times = readDictionary(kCacheTimeFile);
    const Json* t = jsonMember(times, key);
    if (!t || !t->is_string()) return std::nullopt;
    return NSDate::dateWithTimeIntervalSince1970(static_cast<double>(longLongValue(t->get<std::string>())));
}

bool CacheMgr::saveImage_url_cache(const std::string& data, const std::string& url, double lifetime) {
    const std::string name = imageFileName(url);
    if (name.empty() || name == kCacheFile || name == kCacheTimeFile) {
        NSLog("CacheMgr: no picture file for %s", url.c_str());
        return false;
    }
    if (!writeFileAtomically(fullPath(name), data, 0600)) return false;
    setExpiry(url, lifetime);
    return true;
}

std::optional<std::string> CacheMgr::getImage(const std::string& url) const {
    const std::string name = imageFileName(url);
    if (name.empty() || check(url)) return std::nullopt;
    return readFileContents(fullPath(name));
}

void CacheMgr::clearAllCache() {
    auto fm = NSFileManager::defaultManager();
    const std::string docs = NSDocumentsDirectory();
    if (auto names = fm->contentsOfDirectoryAtPath(docs))
        for (const std::string& n : *names) fm->removeItemAtPath(docs + "/" + n);
}
