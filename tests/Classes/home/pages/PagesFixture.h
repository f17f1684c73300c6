#pragma once
// Shared set-up of the home pages' tests: the client fixture (home, manual clock, service,
// recorded panels) with a 3.5-inch screen, a key window whose root screen hosts popups, the
// voice singletons and flags reset, "福州" as the current city, and small builders of records.
#include "ClientTestSupport.h"
#include "DownLoadingViewController.h"
#include "Globals.h"
#include "Json.h"
#include "NSPaths.h"
#include "NSString.h"
#include "NSUserDefaults.h"
#include "UIAlertView.h"
#include "UIScreen.h"
#include "UIViewController.h"
#include "UIWindow.h"
#include "WeatherSpeaker.h"
#include "mainVCmainVModel.h"
#include "setting.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

inline std::string text(const Json& j, const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Conditions from the reply's "cc" keys (is_night as 0/1).
inline Ref<SstqModel> conditions(const Json& cc) {
    auto s = make<SstqModel>();
    s->setCt(text(cc, "ct"));
    s->setGdt(text(cc, "gdt"));
    s->setLdt(text(cc, "ldt"));
    s->setHigt(text(cc, "higt"));
    s->setLowt(text(cc, "lowt"));
    s->setUpt(text(cc, "upt"));
    s->setWd(text(cc, "wd"));
    s->setWd_ico(text(cc, "wd_ico"));
    s->setWeek(text(cc, "week"));
    s->setWind(text(cc, "wind"));
    s->setWd_daytime(text(cc, "wd_daytime"));
    s->setWd_night(text(cc, "wd_night"));
    s->setIsNight(cc.value("is_night", 0) != 0);
    s->setHumidity(text(cc, "humidity"));
    s->setPm25(cc.contains("pm25") ? text(cc, "pm25") : "35");
    s->setSixhtq(cc.contains("sixhtq") ? text(cc, "sixhtq") : "1");
    s->setIs_early(text(cc, "is_early"));
    return s;
}

// A typical day in Fuzhou; fields can be replaced by `changes`.
inline Json dayConditions(const Json& changes = Json::object()) {
    Json cc{{"ct", "28"},        {"gdt", "07/15"},     {"ldt", "六月初一"}, {"higt", "33"},   {"lowt", "26"},
            {"upt", "2026-07-15 09:30"}, {"wd", "多云"}, {"wd_ico", "01"}, {"week", "星期三"}, {"wind", "东南风3-4级"},
            {"wd_daytime", "多云"}, {"wd_night", "阵雨"}, {"is_night", 0},  {"humidity", "76%"}, {"is_early", "0"}};
    for (auto& [k, v] : changes.items()) cc[k] = v;
    return cc;
}

inline Ref<FcModel> forecastDay(const std::string& gdt, const std::string& high, const std::string& low) {
    auto d = make<FcModel>();
    d->setGdt(gdt);
    d->setWeek("周四");
    d->setWd("晴");
    d->setWd_ico("00");
    d->setHigt(high);
    d->setLowt(low);
    return d;
}

inline Ref<tipModel> tip(const std::string& type, const std::string& desc, const std::string& ico) {
    auto t = make<tipModel>();
    t->setTyp(type);
    t->setDesc(desc);
    t->setIco(ico);
    t->setInf(desc + "。请注意防范。");
    t->setPut_str("07月15日 08:00 发布");
    return t;
}

inline Ref<mainVCmainVModel> weather(const Ref<SstqModel>& sstq, int days = 6,
                                     const std::vector<Ref<tipModel>>& tips = {}) {
    auto m = make<mainVCmainVModel>();
    m->setSstq(sstq);
    std::vector<Ref<FcModel>> list;
    for (int i = 0; i < days; ++i) list.push_back(forecastDay("07/" + std::to_string(15 + i), "33", "26"));
    m->setFcModelArray(list);
    m->setTipModelArray(tips);
    return m;
}

// A 16-bit mono WAV of silence.
inline void writeSilentWav(const std::string& path, double seconds) {
    const int rate = 22050;
    const std::uint32_t samples = std::uint32_t(rate * seconds), bytes = samples * 2;
    std::ofstream f(path, std::ios::binary);
    auto u32 = [&](std::uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&](std::uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + bytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(1);
    u16(1);
    u32(rate);
    u32(rate * 2);
    u16(2);
    u16(16);
    f.write("data", 4);
    u32(bytes);
    std::string silence(bytes, '\0');
    f.write(silence.data(), std::streamsize(silence.size()));
}

// A loopback port that accepts connections and never answers: a download to it stays running.
class StalledServer {
public:
    StalledServer() {
        m_fd = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        listen(m_fd, 4);
        socklen_t len = sizeof a;
        getsockname(m_fd, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
    }
    ~StalledServer() { close(m_fd); }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(m_port) + path; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class PagesTest : public ClientTest {
protected:
    PagesTest() {
        UIScreen::configure(480, 1);
        resetVoice();
        UIAlertView::resetForTests();
        gAutoSpeakFlag = false;
        gFirstSpeechFlag = false;
        NSUserDefaults::standardUserDefaults()->setObject_forKey(
            Json{{"city", "福州"}, {"province", "福建"}, {"pCity", "福州"}}, "crtCity");
        host = make<UIViewController>();
        window = make<UIWindow>(UIScreen::mainScreen()->bounds());
        window->setRootViewController(host);
        window->makeKeyAndVisible();
    }
    ~PagesTest() override {
        resetVoice();
        UIAlertView::resetForTests();
        gAutoSpeakFlag = false;
        gFirstSpeechFlag = false;
        window->setHidden(true);
    }
    static void resetVoice() {
        WeatherSpeaker::resetSharedForTests();
        DownLoadingViewController::resetSharedForTests();
    }
    // The file server base the service gives in "init".
    void useFileServer() {
        std::string url = service.url();
        setting::sharedSetting()->setFs(url.substr(0, url.find("/fuv_dz_client")) + "/files");
    }
    // A voice pack in Documents: the archive's name and one clip of `seconds`.
    void installVoicePack(double seconds = 2) {
        const std::string docs = NSDocumentsDirectory();
        std::ofstream(docs + "/yy_ios.zip") << "pack";
        std::filesystem::create_directories(docs + "/yy_ios");
        writeSilentWav(docs + "/yy_ios/晴屿为您播报最新天气预报.wav", seconds);
    }
    // The views of the host's view that are popups of the given type.
    template <class T> std::vector<Ref<T>> popups() const {
        std::vector<Ref<T>> found;
        for (auto& v : host->view()->subviews())
            if (auto p = std::dynamic_pointer_cast<T>(v)) found.push_back(p);
        return found;
    }

    Ref<UIViewController> host;
    Ref<UIWindow> window;
};
