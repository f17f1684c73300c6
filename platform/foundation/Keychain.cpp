#include "Keychain.h"

#include "Json.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"

#include <cstdio>
#include <ctime>
#include <mutex>
#include <sys/stat.h>

// The file holds one dictionary: service -> { account -> password bytes (data) }.
namespace {

std::mutex gMutex;
OSStatus gInjected = errSecSuccess;

bool pathExists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

bool validName(const std::string& s) { return !s.empty() && isValidUTF8(s) && s.find('\0') == std::string::npos; }

// The stored items; a damaged file is moved aside (and reported) so the keychain works again.
// A file found readable by others (copied in, or left so by another program) is made private
// before it is read.
Json loadItems(const std::string& file) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) return Json::object();
    if (S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), 0600) == 0) NSLog("Keychain: %s was open to others; made private", file.c_str());
        else NSLog("Keychain: %s is open to others and could not be made private", file.c_str());
    }
    auto value = PropertyList::readFile(file);
    if (value && value->is_object()) return *value;
    std::string aside = file + ".damaged-" + std::to_string(static_cast<long long>(std::time(nullptr)));
    std::string candidate = aside;
    for (int n = 1; pathExists(candidate); ++n) candidate = aside + "-" + std::to_string(n);
    if (std::rename(file.c_str(), candidate.c_str()) == 0)
        NSLog("Keychain: %s is damaged; moved aside to %s", file.c_str(), candidate.c_str());
    else
        NSLog("Keychain: %s is damaged and could not be moved aside", file.c_str());
    return Json::object();
}

const Json* findItem(const Json& items, const std::string& service, const std::string& account) {
    auto s = items.find(service);
    if (s == items.end() || !s->is_object()) return nullptr;
    auto a = s->find(account);
    if (a == s->end()) return nullptr;
    return &*a;
}

Json passwordValue(const std::string& password) {
    return Json::binary(std::vector<std::uint8_t>(password.begin(), password.end()));
}

OSStatus storeItems(const std::string& file, const Json& items) {
    return PropertyList::writeFile(file, items, 0600) ? errSecSuccess : errSecIO;
}

} // namespace

std::string Keychain::path() { return NSLibraryDirectory() + "/keychain.plist"; }

void Keychain::setInjectedError(OSStatus status) {
    std::lock_guard<std::mutex> lock(gMutex);
    gInjected = status;
}

OSStatus Keychain::addGenericPassword(const std::string& service, const std::string& account,
                                      const std::string& password) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    std::string file = path();
    Json items = loadItems(file);
    if (findItem(items, service, account)) return errSecDuplicateItem;
    if (!items[service].is_object()) items[service] = Json::object();
    items[service][account] = passwordValue(password);
    return storeItems(file, items);
}

OSStatus Keychain::copyGenericPassword(const std::string& service, const std::string& account,
                                       std::string* password) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    Json items = loadItems(path());
    const Json* item = findItem(items, service, account);
    if (!item) return errSecItemNotFound;
    if (password) {
        if (item->is_binary()) password->assign(item->get_binary().begin(), item->get_binary().end());
        else if (item->is_string()) *password = item->get<std::string>();
        else password->clear();
    }
    return errSecSuccess;
}

OSStatus Keychain::updateGenericPassword(const std::string& service, const std::string& account,
                                         const std::string& password) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    std::string file = path();
    Json items = loadItems(file);
    if (!findItem(items, service, account)) return errSecItemNotFound;
    items[service][account] = passwordValue(password);
    return storeItems(file, items);
}

OSStatus Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    std::string file = path();
    Json items = loadItems(file);
    if (!findItem(items, service, account)) return errSecItemNotFound;
    items[service].erase(account);
    if (items[service].empty()) items.erase(service);
    return storeItems(file, items);
}
