#pragma once
// A service on a free loopback port with a fixed clock, a private data folder and the small
// fixture lists and files of data/, plus a client that posts envelopes to it.
#include "WeatherService.h"
#include "WeatherSynth.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include "TestDataDir.h"

inline double chinaTime(int year, int month, int day, double hours) {
    using namespace std::chrono;
    const sys_days d{std::chrono::year{year} / month / day};
    return secondsOfLocal(d.time_since_epoch().count(), hours);
}

class ServiceHarness {
public:
    // listsDir: the place lists to serve ("" the small fixture lists of data/lists).
    explicit ServiceHarness(std::string dataDir = "", std::string listsDir = "") : m_listsDir(std::move(listsDir)) {
        if (dataDir.empty()) {
            std::random_device rd;
            dataDir = (std::filesystem::temp_directory_path() / ("qingyu-service-test-" + std::to_string(rd()))).string();
            m_ownsData = true;
        }
        m_dataDir = dataDir;
        startService();
    }
    ~ServiceHarness() {
        service.reset();
        if (m_ownsData) {
            std::error_code ec;
            std::filesystem::remove_all(m_dataDir, ec);
        }
    }

    void startService() {
        WeatherServiceOptions o;
        o.port = 0;
        o.dataDir = m_dataDir;
        o.listsDir = m_listsDir.empty() ? std::string(QINGYU_TEST_DATA) + "/lists" : m_listsDir;
        o.filesDir = std::string(QINGYU_TEST_DATA) + "/files";
        o.clock = [this] { return now.load(); };
        service = std::make_unique<WeatherService>(o);
        if (!service->start()) throw std::runtime_error("service did not start");
    }
    void restart() {
        service.reset();
        startService();
    }

    httplib::Result postBody(const std::string& body, int timeoutSeconds = 10) {
        httplib::Client cli("127.0.0.1", service->port());
        cli.set_read_timeout(timeoutSeconds, 0);
        return cli.Post("/fuv_dz_client/service", body, "application/x-www-form-urlencoded");
    }

    // Posts {"h": {"pt": name, "p": key, "dt": "1"}, "b": body} the way the client does;
    // `moreHeader` adds header fields (such as "plug").
    Json post(const std::string& name, const Json& body, const std::string& key, const Json& moreHeader = Json::object()) {
        Json h{{"pt", name}, {"dt", "1"}};
        if (!key.empty()) h["p"] = key;
        for (auto it = moreHeader.begin(); it != moreHeader.end(); ++it) h[it.key()] = it.value();
        auto res = postBody("p=" + JSONWrite(Json{{"h", h}, {"b", body}}));
        if (!res || res->status != 200) return Json();
        return JSONParse(res->body).value_or(Json());
    }
    Json post(const std::string& name, const Json& body) { return post(name, body, key()); }

    // A client key from "init", fetched once.
    const std::string& key() {
        if (m_key.empty()) m_key = initKey("device-1");
        return m_key;
    }
    std::string initKey(const std::string& device) {
        const Json r = post("init", Json{{"hw", device}, {"sys", "IOS 7.0"}, {"app", "10002"}, {"sv", "10007"}, {"tk", ""}, {"channel", "00000000"}}, "");
        return r["b"]["init"].value("p", "");
    }
    const std::string& dataDir() const { return m_dataDir; }

    std::atomic<double> now{chinaTime(2026, 7, 15, 10.0)};
    std::unique_ptr<WeatherService> service;

private:
    std::string m_listsDir;
    std::string m_dataDir;
    bool m_ownsData = false;
    std::string m_key;
};

inline std::string code(const Json& reply) {
    if (!reply.is_object() || !reply.contains("h") || !reply["h"].is_object()) return "<none>";
    return reply["h"].value("is", "<none>");
}
