#pragma once
// The one settings object: the client key and file-server base from "init", a few integers
// chosen on other screens, the push token and the texts of "static_info", kept in
// Documents/setting.plist; and the fixed identifiers sent to the service.
//
// Main thread, except devToken, which the start screen's loading thread reads while the main
// thread sets it. Setters do not save: callers that change a stored field call saveSetting.
#include "Json.h"
#include "NSObject.h"

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

class setting : public NSObject {
public:
    // The shared object, created on first use (the packaged defaults are copied to Documents
    // when the file is missing, then loaded).
    static Ref<setting> sharedSetting();
    // Tests: forget the shared object, so that the next use loads it from the current app home.
    static void resetSharedSetting();

    // A file that is there but could not be read stops the start (stopForUnreadableStore);
    // the fields then keep their defaults and saveSetting writes nothing.
    void loadSetting();
    // Writes the file atomically, readable by the owner only; false when the write failed.
    bool saveSetting();

    const Json& citys() const { return m_citys; }
    void setCitys(const Json& v) { m_citys = v.is_array() ? v : Json::array(); }
    const std::string& app() const { return m_app; }
    void setApp(const std::string& v) { m_app = v; }
    const std::string& fs() const { return m_fs; }
    void setFs(const std::string& v) { m_fs = v; }
    int idx() const { return m_idx; }
    void setIdx(int v) { m_idx = v; }
    int index() const { return m_index; }
    void setIndex(int v) { m_index = v; }
    int updateInterval() const { return m_updateInterval; }
    void setUpdateInterval(int v) { m_updateInterval = v; }
    int provinceIndex() const { return m_provinceIndex; }
    void setProvinceIndex(int v) { m_provinceIndex = v; }
    std::string devToken() const;
    // Also wakes the threads waiting in waitForDevToken.
    void setDevToken(const std::string& v);
    // Any thread: sleeps until the token is a non-empty text, `stop` answers true (checked
    // whenever wakeDevTokenWaiters is called) or the seconds pass; true when a token is known.
    bool waitForDevToken(double seconds, const std::function<bool()>& stop) const;
    void wakeDevTokenWaiters() const;
    const std::string& info_shareWeather() const { return m_info_shareWeather; }
    void setInfo_shareWeather(const std::string& v) { m_info_shareWeather = v; }
    const std::string& info_recommend() const { return m_info_recommend; }
    void setInfo_recommend(const std::string& v) { m_info_recommend = v; }
    const std::string& fuv_about() const { return m_fuv_about; }
    void setFuv_about(const std::string& v) { m_fuv_about = v; }
    const std::string& appFile() const { return m_appFile; }

    static std::string getMainApp() { return "10002"; }
    static std::string getMainVersion() { return "10007"; }
    static std::string getChannel() { return "00000000"; }
    // "IOS " followed by the system version.
    static std::string getSysVersion();
    // The device identifier kept in the keychain, made and stored on first use; "" when the
    // keychain cannot be used. A keychain file that is there but could not be read stops the
    // program (stopForUnreadableStore): no new identity is made over it.
    static std::string getSysUid();
    static int getMainScreenHeght();
    static int getMainScreenWidth();
    static std::string getImsi() { return ""; }
    // The envelope of the "init" request: the device, system, app, version, push token and
    // channel.
    static Json initEnvelope();

    // The keychain item of the device identifier.
    static constexpr const char* kKeychainService = "com.jix.Service";
    static constexpr const char* kKeychainAccount = "DeviceIdentifier";

    std::string description() const override { return "<setting>"; }

private:
    Json m_citys = Json::array();
    std::string m_app, m_fs;
    int m_idx = 0, m_index = 0, m_updateInterval = 0, m_provinceIndex = 0;
    mutable std::mutex m_tokenMutex;
    mutable std::condition_variable m_tokenChanged;
    std::string m_devToken;
    std::string m_info_shareWeather, m_info_recommend, m_fuv_about;
    std::string m_appFile;
    bool m_unreadable = false; // the file is there but could not be read: never saved over
};
