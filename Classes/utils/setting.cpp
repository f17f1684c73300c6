#include "setting.h"

#include <cerrno>
#include <chrono>
#include <climits>
#include <sys/stat.h>

#include "DeviceIdentifier.h"
#include "Keychain.h"
#include "NSFileManager.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "NSString.h"
#include "PropertyList.h"
#include "RequestEnvelope.h"
#include "SharedInstance.h"
#include "UIScreen.h"

namespace {
// The first characters of an identifier, enough to tell devices apart in a log.
std::string shortId(const std::string& uid) { return uid.substr(0, 4) + (uid.size() > 4 ? "…" : ""); }

// A stored whole number within the range of int; a value out of range reads as missing (0).
bool readInt(const Json& d, const char* key, int* field) {
    const Json* v = jsonMember(d, key);
    if (!v) return false;
    *field = static_cast<int>(jsonIntegerInRange(v, INT_MIN, INT_MAX).value_or(0));
    return true;
}
} // namespace

Ref<setting> setting::sharedSetting() {
    // Kept for the whole process.
    return SharedInstance<setting>::get([] {
        auto s = make<setting>();
        s->m_appFile = NSDocumentsDirectory() + "/setting.plist";
        // Anything but a regular file there (a FIFO, a folder) is no setting file: the packaged
        // one is copied over it. A file that cannot be looked at is left to the load, which
        // stops the start.
        struct stat st {};
        const bool missing = ::stat(s->m_appFile.c_str(), &st) != 0 ? errno == ENOENT : !S_ISREG(st.st_mode);
        if (missing) {
            const std::string packaged = NSBundleResourcePath("setting", "plist");
            const std::optional<std::string> bytes = packaged.empty() ? std::nullopt : readFileContents(packaged);
            if (!bytes || !writeFileAtomically(s->m_appFile, *bytes, 0600))
                NSLog("setting: could not copy the packaged setting.plist");
        }
        s->loadSetting();
        return s;
    });
}

void setting::resetSharedSetting() { SharedInstance<setting>::reset(); }

void setting::loadSetting() {
    const FileRead read = readStoreFile(m_appFile);
    // A file that could not be read is no first run: nothing is saved over it.
    m_unreadable = read.isUnreadable();
    if (m_unreadable) stopForUnreadableStore("setting", m_appFile, read);
    const std::optional<std::string> bytes = read.contents();
    std::optional<Json> file = bytes ? PropertyList::fromData(*bytes) : std::nullopt;
    if (bytes && (!file || !file->is_object())) {
        // Damaged (truncated, too deep): kept aside; the defaults below hold until the next save.
        moveDamagedFileAside(m_appFile, "setting");
        file.reset();
    }
    const Json d = file && file->is_object() ? *file : Json::object();
    const Json* citys = jsonMember(d, "citys");
    m_citys = citys && citys->is_array() ? *citys : Json::array();
    const Json* app = jsonMember(d, "app");
    m_app = app && app->is_string() ? app->get<std::string>() : "";
    const Json* fs = jsonMember(d, "fs");
    m_fs = fs && fs->is_string() ? fs->get<std::string>() : "";
    readInt(d, "idx", &m_idx);
    readInt(d, "index", &m_index);
    readInt(d, "ud", &m_updateInterval);
    readInt(d, "provinceIndex", &m_provinceIndex);
    if (m_updateInterval < 1) m_updateInterval = 1800;
}

bool setting::saveSetting() {
    if (m_unreadable) {
        NSLog("setting: %s could not be read; not written over", m_appFile.c_str());
        return false;
    }
    Json d = Json::object();
    d["citys"] = m_citys;
    d["app"] = m_app;
    d["fs"] = m_fs;
    d["idx"] = stringWithFormat("%d", m_idx);
    d["index"] = stringWithFormat("%d", m_index);
    d["ud"] = stringWithFormat("%d", m_updateInterval);
    d["provinceIndex"] = stringWithFormat("%d", m_provinceIndex);
    if (PropertyList::writeFile(m_appFile, d, 0600)) return true;
    NSLog("setting: could not write %s", m_appFile.c_str());
    return false;
}

std::string setting::devToken() const {
    std::lock_guard<std::mutex> guard(m_tokenMutex);
    return m_devToken;
}

void setting::setDevToken(const std::string& v) {
    {
        std::lock_guard<std::mutex> guard(m_tokenMutex);
        m_devToken = v;
    }
    m_tokenChanged.notify_all();
}

bool setting::waitForDevToken(double seconds, const std::function<bool()>& stop) const {
    std::unique_lock<std::mutex> lock(m_tokenMutex);
    const auto limit = std::chrono::steady_clock::now() + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                                              std::chrono::duration<double>(seconds));
    m_tokenChanged.wait_until(lock, limit, [&] { return !m_devToken.empty() || (stop && stop()); });
    return !m_devToken.empty();
}

void setting::wakeDevTokenWaiters() const {
    { std::lock_guard<std::mutex> guard(m_tokenMutex); }
    m_tokenChanged.notify_all();
}

std::string setting::getSysVersion() { return "IOS " + UIDevice::currentDevice()->systemVersion(); }

std::string setting::getSysUid() {
    std::string uid;
    const OSStatus status = Keychain::copyGenericPassword(kKeychainService, kKeychainAccount, &uid);
    if (status == errSecItemNotFound) {
        uid = DeviceIdentifier::newIdentifier();
        const OSStatus added = Keychain::addGenericPassword(kKeychainService, kKeychainAccount, uid);
        if (added == errSecSuccess) NSLog("UUID saved: %s", shortId(uid).c_str());
        else NSLog("UUID could not be saved (status %d)", static_cast<int>(added));
        return uid;
    }
    if (status == errSecIO && Keychain::lastReadError() != 0) {
        // The keychain file is there but could not be read: no identity is made over it.
        FileRead read;
        read.outcome = FileRead::Outcome::Unreadable;
        read.error = Keychain::lastReadError();
        stopForUnreadableStore("setting", Keychain::path(), read);
        return "";
    }
    if (status != errSecSuccess) {
        NSLog("UUID could not be read (status %d)", static_cast<int>(status));
        return "";
    }
    NSLog("UUID:%s", shortId(uid).c_str());
    return uid;
}

int setting::getMainScreenHeght() { return static_cast<int>(UIScreen::mainScreen()->bounds().size.height); }
int setting::getMainScreenWidth() { return static_cast<int>(UIScreen::mainScreen()->bounds().size.width); }

Json setting::initEnvelope() {
    // The one request sent before a client key exists.
    return RequestEnvelope::make("init",
                                 {{"hw", getSysUid()},
                                  {"sys", getSysVersion()},
                                  {"app", getMainApp()},
                                  {"sv", getMainVersion()},
                                  {"tk", sharedSetting()->devToken()},
                                  {"channel", getChannel()}},
                                 {.n = false, .key = false});
}
