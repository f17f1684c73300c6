#pragma once
// The local weather service: an HTTP server on loopback that speaks the client's protocol.
//   POST /fuv_dz_client/service   form field "p" = the request envelope as JSON text
//   GET  /files/<path>            the file server ("fs" of "init")
//   GET  /sh/<page>.html          the pages the warnings and version replies link to
//   /social/<network>/...         stand-ins of the social networks (SocialStandIns)
//   GET  /control?action=...      test controls, only when enabled
// Runs in-process (tests) or as the qingyu-service binary. Thread-safe.
#include "ClientKeyStore.h"
#include "PlaceDirectory.h"
#include "ReplyBuilder.h"
#include "SocialStandIns.h"

#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib
class ServiceServer;

struct WeatherServiceOptions {
    std::string host = "127.0.0.1";
    int port = 8099; // 0 picks a free port; port() tells which
    std::string dataDir;  // client keys; "" = the compiled-in default
    std::string filesDir; // served under /files; "" = the compiled-in default
    std::string listsDir; // provinceList.xml, cityList.xml, landscapeList.xml, pm25city.xml; "" = packaged
    std::function<double()> clock; // "now" in seconds since 1970; empty = the system clock
    bool controlEndpoint = false;  // serve GET /control
    std::string standingWarning;   // an area with a warning every day (ReplyBuilder::setStandingWarning)
};

class WeatherService {
public:
    explicit WeatherService(WeatherServiceOptions options = {});
    ~WeatherService();
    WeatherService(const WeatherService&) = delete;
    WeatherService& operator=(const WeatherService&) = delete;

    // Binds and serves on a background thread. False when the port cannot be bound, or when
    // another service uses the data folder (keys().folderInUse()), or its key files could not
    // be read (keys().unreadable()).
    bool start();
    // Stops serving; replies held back by a delay are dropped (their connections closed).
    void stop();
    bool isRunning() const;

    int port() const { return m_port; }
    std::string serviceUrl() const;     // http://127.0.0.1:<port>/fuv_dz_client/service
    std::string fileServerBase() const; // http://127.0.0.1:<port>/files
    void setClock(std::function<double()> clock);
    double now() const;

    // Test controls. Each applies to the next `count` service requests (of the given request
    // name only, when one is given) and then lapses.
    void delayNextReplies(double seconds, int count = 1, const std::string& name = "");
    void closeNextReplies(int count = 1, const std::string& name = "");   // close, no reply
    void garbleNextReplies(int count = 1, const std::string& name = "");  // a body that is not JSON
    void failNextReplies(int count = 1, const std::string& name = "");    // an HTTP 500 HTML page
    void expireNextReplies(int count = 1, const std::string& name = "");  // reply code "-101"
    // Faults of the file server, each for the next `count` file requests (of the given path
    // under /files only, e.g. "yuyin/yy_ios.zip", when one is given).
    void failNextFiles(int count = 1, const std::string& path = "");      // an HTTP 500 HTML page
    void truncateNextFiles(int count = 1, const std::string& path = "");  // HTTP 200, the first half of the file
    void replaceNextFiles(const std::string& bytes, int count = 1, const std::string& path = ""); // HTTP 200, these bytes
    void delayNextFiles(double seconds, int count = 1, const std::string& path = "");  // answered late
    // Held unanswered until releaseHeldFiles (or the stop, which closes their connections).
    void holdNextFiles(int count = 1, const std::string& path = "");
    // Answers the files being held now and drops the hold rules not yet used.
    void releaseHeldFiles();
    // File requests being held now.
    int heldFileCount() const;
    // The next `count` replies of the request name carry this payload as b.<name> (code "1").
    void replyNextWith(const Json& payload, int count, const std::string& name);
    // Clears the service and the file-server controls.
    void clearControls();

    // Service requests received, by request name ("" for bodies without a readable name).
    int requestCount(const std::string& name) const;
    int totalRequests() const;
    std::map<std::string, int> requestCounts() const;
    void resetCounts();

    ReplyBuilder& replies() { return *m_replies; }
    // The social-network stand-ins under /social/ and the posts they received.
    SocialStandIns& social() { return *m_social; }
    std::vector<SocialPost> socialPosts() const { return m_social->posts(); }
    ClientKeyStore& keys() { return *m_keys; }
    const std::string& dataDir() const { return m_options.dataDir; }
    const PlaceDirectory& places() const { return m_places; }
    // The file of the files folder that answers a path asked for under /files: a loop frame's
    // drawn picture (the radar's as its station's rain has it), else the path itself.
    std::string fileFor(const std::string& asked) const;

private:
    // "http://host:port" of the service as it listens.
    std::string serverBase() const;
    enum class Control { Delay, Close, Garble, Fail, Expire };
    enum class FileFault { None, Fail, Truncate, Replace, Delay, Hold };
    struct FileRule {
        FileFault kind;
        int remaining;
        std::string path;
        std::string bytes;
        double seconds = 0;
        unsigned release = 0; // of a hold taken: the releases counted when it began
    };
    struct PayloadRule {
        std::string name;
        int remaining;
        Json payload;
    };
    std::optional<Json> takePayload(const std::string& name);
    // Waits on the service's clock of real time; false when the service stops meanwhile.
    bool waitUnlessStopping(double seconds);
    // Waits for the next releaseHeldFiles after the hold was taken; false when the service stops.
    bool holdUntilReleased(const FileRule& hold);
    struct Rule {
        Control kind;
        int remaining;
        std::string name;
        double seconds;
    };
    struct Faults {
        double delay = 0;
        bool close = false, garble = false, fail = false, expire = false;
        bool payloads = false; // payload rules are waiting
    };

    void addRule(Control kind, int count, const std::string& name, double seconds = 0);
    Faults takeFaults(const std::string& name);
    void addFileRule(FileFault kind, int count, const std::string& path, const std::string& bytes = "");
    FileRule takeFileFault(const std::string& path);
    void handleService(const httplib::Request& req, httplib::Response& res);
    void handleFile(const httplib::Request& req, httplib::Response& res);
    void handleControl(const httplib::Request& req, httplib::Response& res);
    Json answer(const Json* envelope, const std::string& name, bool expire);
    void closeConnection(const httplib::Request& req);
    std::shared_ptr<const std::string> sharedFile(const std::string& path);
    std::optional<std::string> memoisedIndex(const Json& envelope);

    WeatherServiceOptions m_options;
    PlaceDirectory m_places;
    std::unique_ptr<ReplyBuilder> m_replies;
    std::unique_ptr<ClientKeyStore> m_keys;
    std::unique_ptr<SocialStandIns> m_social;
    std::unique_ptr<ServiceServer> m_server;
    std::thread m_thread;
    std::atomic<int> m_port{0};

    mutable std::mutex m_mutex;
    std::vector<PayloadRule> m_payloadRules;
    std::condition_variable m_wake;
    bool m_stopping = false;
    unsigned m_releases = 0; // releaseHeldFiles calls
    int m_held = 0;          // file requests being held
    std::vector<Rule> m_rules;
    std::vector<FileRule> m_fileRules;
    std::map<std::string, int> m_counts;
    mutable std::shared_mutex m_clockMutex;
    std::function<double()> m_clock;

    struct SharedFile {
        std::weak_ptr<const std::string> bytes;
        long long size = 0, mtime = 0;
    };
    std::mutex m_memoMutex;
    long long m_memoMinute = -1;
    std::unordered_map<const PlaceRecord*, std::string> m_memo;
    std::mutex m_filesMutex;
    std::map<std::string, SharedFile> m_sharedFiles;
};
