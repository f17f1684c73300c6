/*
 * Keeps passwords in one property list file, read afresh for each operation and written back whole
 * after a change. The four item operations share one path: take the lock, return an injected error
 * if one is set, check the names, load the dictionary, then look up or change the item. No items
 * are cached between calls, so a change counts once storeItems has succeeded. The lock is held
 * from load to store, since two overlapping changes would otherwise lose one of them.
 */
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

// Guards the two variables below as well as the file. It is not recursive, so the helpers in this
// namespace rely on the caller holding it and must not lock it themselves.
std::mutex gMutex;
OSStatus gInjected = errSecSuccess;
int gReadError = 0; // of the last load: the errno of a file that could not be read

// A NUL inside a name is refused along with empty names and text that is not UTF-8, before the
// file is touched.
bool validName(const std::string& s) { return !s.empty() && isValidUTF8(s) && s.find('\0') == std::string::npos; }

// The stored items; false (and nothing touched) when the file is there but could not be read.
// A damaged file is moved aside (and reported) so the keychain works again. A file found
// readable by others (copied in, or left so by another program) is made private before it is
// read.
bool loadItems(const std::string& file, Json* items) {
    *items = Json::object();
    gReadError = 0;
    struct stat st {};
    // lstat does not follow a symbolic link, so a link fails the regular-file test and its target
    // keeps its mode. The mask picks the group and other bits: 0644 & 077 is 044, so that file is
    // changed to 0600.
    if (::lstat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0) {
        if (::chmod(file.c_str(), 0600) == 0) NSLog("Keychain: %s was open to others; made private", file.c_str());
        else NSLog("Keychain: %s is open to others and could not be made private", file.c_str());
    }
    FileRead read = readStoreFile(file);
    // No file yet counts as an empty keychain, which lets the first add create it.
    if (read.isMissing()) return true;
    if (read.isUnreadable()) {
        NSLog("Keychain: %s", read.failure(file).c_str());
        // Kept for lastReadError, because callers get the same errSecIO for a failed read and a
        // failed write.
        gReadError = read.error;
        return false;
    }
    auto value = read.notAFile ? std::nullopt : PropertyList::fromData(read.bytes);
    if (value && value->is_object()) {
        *items = std::move(*value);
        return true;
    }
    moveDamagedFileAside(file, "Keychain");
    return true;
}

// The result points into items, so it is good only until items is changed or destroyed. A service
// whose entry is not a dictionary counts as having no accounts.
const Json* findItem(const Json& items, const std::string& service, const std::string& account) {
    auto s = items.find(service);
    if (s == items.end() || !s->is_object()) return nullptr;
    auto a = s->find(account);
    if (a == s->end()) return nullptr;
    return &*a;
}

// Stored as bytes rather than text, so a password need not be valid UTF-8.
Json passwordValue(const std::string& password) {
    return Json::binary(std::vector<std::uint8_t>(password.begin(), password.end()));
}

OSStatus storeItems(const std::string& file, const Json& items) {
    return PropertyList::writeFile(file, items, 0600) ? errSecSuccess : errSecIO;
}

} // namespace

std::string Keychain::path() { return NSLibraryDirectory() + "/keychain.plist"; }

int Keychain::lastReadError() {
    std::lock_guard<std::mutex> lock(gMutex);
    return gReadError;
}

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
    Json items;
    if (!loadItems(file, &items)) return errSecIO;
    if (findItem(items, service, account)) return errSecDuplicateItem;
    // Gives a new service its dictionary, and replaces an entry of another type, before the
    // account is set in it.
    if (!items[service].is_object()) items[service] = Json::object();
    items[service][account] = passwordValue(password);
    return storeItems(file, items);
}

OSStatus Keychain::copyGenericPassword(const std::string& service, const std::string& account,
                                       std::string* password) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    Json items;
    if (!loadItems(path(), &items)) return errSecIO;
    const Json* item = findItem(items, service, account);
    if (!item) return errSecItemNotFound;
    // A null password pointer makes this a plain test for existence. An item stored as a string is
    // read too; other types give an empty password.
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
    Json items;
    if (!loadItems(file, &items)) return errSecIO;
    // Success here also proves that the service's entry is a dictionary, which the assignment
    // below relies on.
    if (!findItem(items, service, account)) return errSecItemNotFound;
    items[service][account] = passwordValue(password);
    return storeItems(file, items);
}

OSStatus Keychain::deleteGenericPassword(const std::string& service, const std::string& account) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gInjected != errSecSuccess) return gInjected;
    if (!validName(service) || !validName(account)) return errSecParam;
    std::string file = path();
    Json items;
    if (!loadItems(file, &items)) return errSecIO;
    if (!findItem(items, service, account)) return errSecItemNotFound;
    items[service].erase(account);
    // The last account takes its service with it, so no empty dictionaries are left in the file.
    if (items[service].empty()) items.erase(service);
    return storeItems(file, items);
}
