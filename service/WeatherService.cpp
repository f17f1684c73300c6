/*
 * Runs an HTTP server that answers JSON envelopes on one service path, hands out files and small
 * pages, and can be told to misbehave for a number of requests. A service request is decoded,
 * counted and matched against the fault rules, then answered from a prepared payload, the
 * per-minute index memo or the reply builder. File requests go through their own rules before a
 * chart is drawn or a file is read. Rules, counts and the stop flag share m_mutex, with m_wake to
 * end waits early; the clock, the memo and the shared files each have their own lock. start binds
 * before it spawns the serving thread, and stop wakes waiting handlers before it joins that
 * thread.
 */
#include "WeatherService.h"

#include "RainChart.h"
#include "TyphoonReplies.h"
#include "WeatherSynth.h"

#include "EnvelopeDecoder.h"
#include "ProductReplies.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "ServiceServer.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#ifndef QINGYU_SERVICE_LISTS_DIR
// The three folder defaults can be set by the build. As written here they are relative, so they
// depend on the working directory of the process.
#define QINGYU_SERVICE_LISTS_DIR "resources"
#endif
#ifndef QINGYU_SERVICE_FILES_DIR
#define QINGYU_SERVICE_FILES_DIR "service-files"
#endif
#ifndef QINGYU_SERVICE_DATA_DIR
#define QINGYU_SERVICE_DATA_DIR "service-data"
#endif

namespace {

const char* const kServicePath = "/fuv_dz_client/service";
// The shared key under which takeFaults counts unknown names. It is a lasting object because that
// function binds a reference to it instead of copying.
const std::string kUncounted;
// Request bodies are bounded per path: the envelope and most forms by a small bound (form
// bodies are also held to 8 KiB by the library), the picture uploads of the share stand-ins by
// what the networks accept for a picture (5 MiB) and room for the form around it.
constexpr std::size_t kMaxBodyBytes = 64 * 1024;
constexpr std::size_t kMaxPictureBytes = 5u << 20;
// 5,242,880 bytes for the picture plus 65,536 for the form around it, 5,308,416 in all.
constexpr std::size_t kMaxPictureBodyBytes = kMaxPictureBytes + 64 * 1024;
// start raises the body limit for exactly these paths; a further upload route needs an entry here
// or it keeps the small bound.
const char* const kPictureUploadPaths[] = {"/social/sina/2/statuses/upload.json", "/social/tencent/api/t/add_pic",
                                           "/social/renren/api/restserver.do"};

double systemNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

std::string contentTypeFor(const std::string& path) {
    // Looks for the last dot in the whole path and compares case-sensitively, so "a.JPG" or a name
    // without an extension is sent as a plain byte stream.
    const auto dot = path.rfind('.');
    const std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    if (ext == "zip") return "application/zip";
    if (ext == "mp3") return "audio/mpeg";
    if (ext == "wav") return "audio/wav";
    if (ext == "html") return "text/html; charset=utf-8";
    if (ext == "json") return "application/json";
    return "application/octet-stream";
}

// A relative path inside the file-server folder: no empty, "." or ".." segments, no
// backslashes or NULs.
bool isSafeRelativePath(const std::string& path) {
    if (path.empty() || path.find('\0') != std::string::npos || path.find('\\') != std::string::npos) return false;
    std::size_t start = 0;
    // The "<=" gives a path ending in "/" one more round with an empty segment: "img/" has size 4,
    // start becomes 4, and the path is refused. A leading "/" fails the same way in the first
    // round.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string seg = path.substr(start, end - start);
        if (seg.empty() || seg == "." || seg == "..") return false;
        start = end + 1;
    }
    return true;
}

// Title and body are inserted as they stand, so the body may hold markup and any text that needs
// escaping must arrive escaped.
std::string htmlPage(const std::string& title, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><meta name=\"viewport\" content=\"width=device-width\">"
           "<title>" + title + "</title></head><body style=\"font-family:sans-serif;padding:12px\"><h2>" + title + "</h2>" +
           body + "</body></html>";
}

int intParam(const httplib::Request& req, const char* key, int fallback) {
    if (!req.has_param(key)) return fallback;
    // atoi gives 0 for text that is no number, and the rule functions ignore a count of 0, so
    // "count=abc" adds no rule.
    return std::atoi(req.get_param_value(key).c_str());
}

} // namespace

WeatherService::WeatherService(WeatherServiceOptions options) : m_options(std::move(options)) {
    // Defaults are filled in first because the members made below read these folders from
    // m_options.
    if (m_options.dataDir.empty()) m_options.dataDir = QINGYU_SERVICE_DATA_DIR;
    if (m_options.filesDir.empty()) m_options.filesDir = QINGYU_SERVICE_FILES_DIR;
    if (m_options.listsDir.empty()) m_options.listsDir = QINGYU_SERVICE_LISTS_DIR;
    m_clock = m_options.clock ? m_options.clock : systemNow;
    // A missing list is logged and not fatal: the service still starts and answers requests that
    // need no known place.
    if (!m_places.loadFromFolder(m_options.listsDir))
        NSLog("service: no cities in %s; every area will be unknown", m_options.listsDir.c_str());
    m_replies = std::make_unique<ReplyBuilder>(m_places, m_options.filesDir);
    m_replies->setStandingWarning(m_options.standingWarning);
    m_keys = std::make_unique<ClientKeyStore>(m_options.dataDir);
    m_social = std::make_unique<SocialStandIns>([this] { return now(); });
}

// Joins the serving thread before the members go, since the handlers hold a plain pointer to this
// object.
WeatherService::~WeatherService() { stop(); }

// Returns true at once when a server already exists. The new server stays local until its port is
// bound, so a refused start leaves m_server empty and can be tried again.
bool WeatherService::start() {
    if (m_server) return true;
    // Two services on one data folder would each fold the journal into a snapshot of their
    // own keys, losing the other's.
    if (m_keys->folderInUse()) return false;
    // Nor may one start whose keys could not be read: its clients would all be told "-101".
    if (!m_keys->unreadable().empty()) return false;
    // Requests arrive whole within 5 s (head and body) or the connection is closed; requests are
    // read and replies written by the server's event loop, not by a worker. ServiceServer is an
    // httplib::Server: routes are added to it as to any (server->Get/Post(pattern, handler))
    // before it is bound; only bindTo/bindToAnyPort, serve and stopAll replace the library's
    // bind, listen and stop.
    ServiceServerLimits limits;
    limits.bodyBytes = kMaxBodyBytes;
    auto server = std::make_unique<ServiceServer>(limits);
    for (const char* path : kPictureUploadPaths) server->setBodyLimit(path, kMaxPictureBodyBytes);
    // Only SO_REUSEADDR: a second service must not share a port that is in use.
    server->set_socket_options([](socket_t sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->Post(kServicePath, [this](const httplib::Request& req, httplib::Response& res) { handleService(req, res); });
    // The pattern takes everything after "/files/", slashes included, and handleFile reads it as
    // the first match.
    server->Get(R"(/files/(.+))", [this](const httplib::Request& req, httplib::Response& res) { handleFile(req, res); });
    // Page names are lower-case letters only. The fixed pages are tried first, then the product
    // pages; an empty text from there means the page does not exist and gives 404.
    server->Get(R"(/sh/([a-z]+)\.html)", [this](const httplib::Request& req, httplib::Response& res) {
        const std::string page = req.matches[1];
        std::string html;
        if (page == "fyzn")
            html = htmlPage("气象灾害防御指南", "<p>收到气象灾害预警信号后，请关注当地气象台发布的最新信息，按照预警级别做好防御准备。</p>"
                                                "<p>暴雨、雷电天气请避免外出，远离低洼地带；高温天气请减少午后户外活动；大风、寒潮天气请加固户外物品，注意防寒保暖。</p>");
        else if (page == "jtqx")
            html = htmlPage("交通气象专项服务", "<p>雨雪、大雾、道路结冰天气对交通影响较大，出行前请关注路况信息，驾车减速慢行，保持车距。</p>");
        else if (page == "ztyb")
            html = htmlPage("海上交通气象专报", "<p><img src=\"" + fileServerBase() + "/img/article/1.jpg\" alt=\"琼州海峡\" style=\"width:100%\"/></p>"
                                                "<p>琼州海峡今天" + TyphoonReplies::seaForecast("琼州海峡", localTimeOf(now()).day.number) + "。</p>"
                                                "<p>请过往船只注意航行安全，关注最新气象信息。</p>");
        else if (page == "sinawb")
            html = htmlPage("阿屿微博 · 新浪微博", "<p>晴屿官方微博：每日天气提醒、灾害预警和气象科普。</p>");
        else if (page == "tencentwb")
            html = htmlPage("阿屿微博 · 腾讯微博", "<p>晴屿官方微博：每日天气提醒、灾害预警和气象科普。</p>");
        else if (page == "update")
            html = htmlPage("晴屿", "<p>请在应用商店获取晴屿的最新版本。</p>");
        else html = ProductReplies::pluginPage(page, serverBase());
        if (html.empty()) {
            res.status = 404;
            res.set_content(htmlPage("404", "<p>页面不存在。</p>"), "text/html; charset=utf-8");
            return;
        }
        res.set_content(html, "text/html; charset=utf-8");
    });
    m_social->install(*server);
    // Without this option the route is not registered at all, so the fault rules can then be set
    // only through the methods of this class.
    if (m_options.controlEndpoint)
        server->Get("/control", [this](const httplib::Request& req, httplib::Response& res) { handleControl(req, res); });
    // Bodies the server refuses before any handler runs (too large, say) still get an error
    // reply the client can read.
    server->set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request& req, httplib::Response& res) {
        // Leaves alone replies that already have a body, such as the 500 page of a fail rule, and
        // errors on other paths, so the JSON form is kept for the service path.
        if (!res.body.empty() || req.path != kServicePath) return httplib::Server::HandlerResponse::Unhandled;
        const Json reply{{"h", Json{{"is", ReplyCode::badEnvelope}, {"pt", ""}, {"msg", "请求无法处理（HTTP " + std::to_string(res.status) + "）"}}},
                         {"b", Json::object()}};
        res.set_content(JSONWrite(reply), "application/json; charset=utf-8");
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Catches what a handler lets escape; handleService turns its own exceptions into a JSON reply
    // before they get this far.
    server->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        res.status = 500;
        res.set_content(htmlPage("500", "<p>服务内部错误。</p>"), "text/html; charset=utf-8");
    });

    int port = m_options.port;
    // Port 0 lets the system choose a free port. The chosen number replaces it and is what m_port
    // and the URLs use from then on.
    if (port == 0) {
        port = server->bindToAnyPort(m_options.host);
        if (port <= 0) return false;
    } else if (!server->bindTo(m_options.host, port)) {
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Cleared again because stop leaves it set; otherwise delays and holds after a restart
        // would end at once and drop their connections.
        m_stopping = false;
    }
    // Set before the thread starts, since handlers build links from it and closeConnection
    // compares it with the socket's port.
    m_port = port;
    // The thread works with a plain pointer while m_server owns the object, which holds because
    // stop joins the thread before it resets m_server.
    ServiceServer* raw = server.get();
    m_server = std::move(server);
    m_thread = std::thread([raw] { raw->serve(); });
    // stop() only works once the server runs; wait for that (it takes microseconds).
    for (int i = 0; i < 5000 && !raw->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return raw->is_running();
}

// May be called repeatedly or without a start: each step checks whether there is something to end.
void WeatherService::stop() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // Set under the mutex the waiters use, so a handler cannot test the flag, miss the
        // notification and sleep on.
        m_stopping = true;
    }
    // Handlers in a delay or hold must wake before the join below, or the thread would wait for
    // them as long as their rule lasts.
    m_wake.notify_all();
    if (m_server) m_server->stopAll();
    if (m_thread.joinable()) m_thread.join();
    m_server.reset();
}

bool WeatherService::isRunning() const { return m_server && m_server->is_running(); }

// With port 0 in the options the address is of use only after start has bound the real port.
std::string WeatherService::serviceUrl() const {
    return "http://" + m_options.host + ":" + std::to_string(m_port.load()) + kServicePath;
}

std::string WeatherService::fileServerBase() const {
    return "http://" + m_options.host + ":" + std::to_string(m_port.load()) + "/files";
}

void WeatherService::setClock(std::function<double()> clock) {
    std::unique_lock<std::shared_mutex> lock(m_clockMutex);
    // An empty function brings the system clock back, so m_clock can be called without a check.
    m_clock = clock ? std::move(clock) : systemNow;
}

double WeatherService::now() const {
    std::shared_lock<std::shared_mutex> lock(m_clockMutex);
    // The clock runs while the shared lock is held, so it must not call setClock, and it may be
    // called from several threads at the same time.
    return m_clock();
}

void WeatherService::addRule(Control kind, int count, const std::string& name, double seconds) {
    // A count of zero or less adds nothing, so the list holds only rules with uses left. An empty
    // name applies to any request.
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.push_back(Rule{kind, count, name, seconds});
}

// The kinds below may meet on one request: with a delay and a close rule pending, the reply is
// first held back and then the connection is dropped.
void WeatherService::delayNextReplies(double seconds, int count, const std::string& name) { addRule(Control::Delay, count, name, seconds); }
void WeatherService::closeNextReplies(int count, const std::string& name) { addRule(Control::Close, count, name); }
void WeatherService::garbleNextReplies(int count, const std::string& name) { addRule(Control::Garble, count, name); }
void WeatherService::failNextReplies(int count, const std::string& name) { addRule(Control::Fail, count, name); }
void WeatherService::expireNextReplies(int count, const std::string& name) { addRule(Control::Expire, count, name); }

// Files already on hold keep waiting, because m_releases does not change here; releaseHeldFiles or
// stop ends those.
void WeatherService::clearControls() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_rules.clear();
    m_fileRules.clear();
    m_payloadRules.clear();
}

void WeatherService::addFileRule(FileFault kind, int count, const std::string& path, const std::string& bytes) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_fileRules.push_back(FileRule{kind, count, path, bytes});
}

// Builds its rule directly instead of through addFileRule because it also has to set the seconds.
void WeatherService::delayNextFiles(double seconds, int count, const std::string& path) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    FileRule rule{FileFault::Delay, count, path, ""};
    rule.seconds = seconds;
    m_fileRules.push_back(rule);
}

// The name must equal the request's; unlike in the fault rules, an empty one does not stand for
// all requests.
void WeatherService::replyNextWith(const Json& payload, int count, const std::string& name) {
    if (count <= 0) return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_payloadRules.push_back(PayloadRule{name, count, payload});
}

std::optional<Json> WeatherService::takePayload(const std::string& name) {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::optional<Json> taken;
    for (auto& rule : m_payloadRules) {
        if (rule.remaining <= 0 || rule.name != name) continue;
        --rule.remaining;
        // The payload is copied under the lock, because the rule itself may be erased a few lines
        // further on.
        taken = rule.payload;
        break;
    }
    std::erase_if(m_payloadRules, [](const PayloadRule& r) { return r.remaining <= 0; });
    return taken;
}

// Returns false when the service is stopping. It waits on the steady clock, so neither setClock
// nor a change of the system time alters the delay.
bool WeatherService::waitUnlessStopping(double seconds) {
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    m_wake.wait_until(lock, until, [this] { return m_stopping; });
    return !m_stopping;
}

// To be called once for each Hold rule that takeFileFault hands out, since it takes back the count
// made there. If the rule was taken at release 2 and releases has since gone to 3, it returns
// without waiting.
bool WeatherService::holdUntilReleased(const FileRule& hold) {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_wake.wait(lock, [&] { return m_stopping || m_releases != hold.release; });
    --m_held;
    return !m_stopping;
}

void WeatherService::holdNextFiles(int count, const std::string& path) { addFileRule(FileFault::Hold, count, path); }

void WeatherService::releaseHeldFiles() {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A counter rather than a flag: it frees the holds taken so far and leaves later ones
        // waiting for the next release.
        ++m_releases;
        // Hold rules not yet used up go too, so files asked for after the release are not caught
        // by old ones.
        std::erase_if(m_fileRules, [](const FileRule& r) { return r.kind == FileFault::Hold; });
    }
    m_wake.notify_all();
}

// Includes a request from the moment its rule is taken, even if its handler has not begun to wait.
int WeatherService::heldFileCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_held;
}

void WeatherService::failNextFiles(int count, const std::string& path) { addFileRule(FileFault::Fail, count, path); }
void WeatherService::truncateNextFiles(int count, const std::string& path) { addFileRule(FileFault::Truncate, count, path); }
void WeatherService::replaceNextFiles(const std::string& bytes, int count, const std::string& path) {
    addFileRule(FileFault::Replace, count, path, bytes);
}

// The first file rule that applies to this path, taken (a copy; kind None when none applies).
WeatherService::FileRule WeatherService::takeFileFault(const std::string& path) {
    std::lock_guard<std::mutex> lock(m_mutex);
    FileRule taken{FileFault::None, 0, "", ""};
    for (auto& rule : m_fileRules) {
        // An empty path matches any file. The first match ends the search, so a file request meets
        // one fault at most, whereas a service request can meet one of each kind.
        if (rule.remaining <= 0 || (!rule.path.empty() && rule.path != path)) continue;
        --rule.remaining;
        taken = rule;
        break;
    }
    // A hold is counted as it is taken, so a release from now on answers it.
    if (taken.kind == FileFault::Hold) {
        taken.release = m_releases;
        ++m_held;
    }
    std::erase_if(m_fileRules, [](const FileRule& r) { return r.remaining <= 0; });
    return taken;
}

// A name the service does not know gives 0 here, as its requests are counted together under the
// shared key.
int WeatherService::requestCount(const std::string& name) const {
    std::lock_guard<std::mutex> lock(m_mutex);
    auto it = m_counts.find(name);
    return it == m_counts.end() ? 0 : it->second;
}

// The sum includes the shared count of unknown names and of requests whose envelope gave no name.
int WeatherService::totalRequests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    int total = 0;
    for (const auto& [name, n] : m_counts) total += n;
    return total;
}

std::map<std::string, int> WeatherService::requestCounts() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_counts;
}

void WeatherService::resetCounts() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_counts.clear();
}

// Counts the request and takes, for each kind of control, the first rule that applies to it.
WeatherService::Faults WeatherService::takeFaults(const std::string& name) {
    // Names the service does not know share one count, so that made-up names cannot grow the table.
    const std::string& counted = ReplyBuilder::knows(name) ? name : kUncounted;
    // Counting and taking happen under one lock, so two requests arriving together cannot both use
    // the last turn of a rule.
    std::lock_guard<std::mutex> lock(m_mutex);
    ++m_counts[counted];
    Faults f;
    // One slot for each kind, indexed by the enum value; a further kind needs a larger array as
    // well as a case below.
    bool taken[5] = {};
    for (auto& rule : m_rules) {
        const int k = static_cast<int>(rule.kind);
        // With the rules Delay for any, Close for "init" and a second Delay for any, an "init"
        // request takes the first two and leaves the second Delay for a later request.
        if (taken[k] || rule.remaining <= 0 || (!rule.name.empty() && rule.name != name)) continue;
        taken[k] = true;
        --rule.remaining;
        switch (rule.kind) {
        case Control::Delay: f.delay = rule.seconds; break;
        case Control::Close: f.close = true; break;
        case Control::Garble: f.garble = true; break;
        case Control::Fail: f.fail = true; break;
        case Control::Expire: f.expire = true; break;
        }
    }
    std::erase_if(m_rules, [](const Rule& r) { return r.remaining <= 0; });
    // Lets handleService skip takePayload and its lock when no payload is waiting.
    f.payloads = !m_payloadRules.empty();
    return f;
}

// Shuts the socket of this request's connection, so that the client gets no reply at all.
// The connection is found by its two ends among the process's sockets.
void WeatherService::closeConnection(const httplib::Request& req) {
    // This lists the descriptors of the process on Linux; the library's request object gives the
    // addresses but not the socket.
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return;
    while (dirent* entry = readdir(dir)) {
        const int fd = std::atoi(entry->d_name);
        // Also passes over "." and "..", which atoi reads as 0.
        if (fd <= 2) continue;
        sockaddr_storage local{}, peer{};
        socklen_t localLen = sizeof local, peerLen = sizeof peer;
        // Plain files fail this call and listening sockets fail the next one, so what is left are
        // connected sockets.
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localLen) != 0) continue;
        if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerLen) != 0) continue;
        // Stay at -1 for other address families, which can then match no request.
        int localPort = -1, peerPort = -1;
        char peerAddr[INET6_ADDRSTRLEN] = "";
        if (local.ss_family == AF_INET && peer.ss_family == AF_INET) {
            localPort = ntohs(reinterpret_cast<sockaddr_in*>(&local)->sin_port);
            peerPort = ntohs(reinterpret_cast<sockaddr_in*>(&peer)->sin_port);
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(&peer)->sin_addr, peerAddr, sizeof peerAddr);
        } else if (local.ss_family == AF_INET6 && peer.ss_family == AF_INET6) {
            localPort = ntohs(reinterpret_cast<sockaddr_in6*>(&local)->sin6_port);
            peerPort = ntohs(reinterpret_cast<sockaddr_in6*>(&peer)->sin6_port);
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(&peer)->sin6_addr, peerAddr, sizeof peerAddr);
        }
        // Many connections share the local port; the peer's address and port together single out
        // the one meant.
        if (localPort == m_port && peerPort == req.remote_port && req.remote_addr == peerAddr) {
            // Shut down but not closed: the descriptor still belongs to the server, and closing it
            // here could free its number for another connection while it is in use.
            shutdown(fd, SHUT_RDWR);
            break;
        }
    }
    closedir(dir);
}

void WeatherService::handleService(const httplib::Request& req, httplib::Response& res) {
    const std::optional<Json> envelope = decodeEnvelopeBody(req.body);
    // Stays empty when the envelope cannot be read. Such a request is still counted and can still
    // meet rules that apply to any name.
    std::string name;
    if (envelope) {
        const Json* h = jsonMember(*envelope, "h");
        if (h && h->is_object()) {
            const Json* pt = jsonMember(*h, "pt");
            if (pt && pt->is_string()) name = pt->get<std::string>();
        }
    }
    const Faults faults = takeFaults(name);

    // The wait gives up the mutex while it sleeps, so other requests go on. A stop during the wait
    // drops the connection instead of sending a late answer.
    if (faults.delay > 0) {
        std::unique_lock<std::mutex> lock(m_mutex);
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(faults.delay);
        m_wake.wait_until(lock, until, [this] { return m_stopping; });
        if (m_stopping) {
            lock.unlock();
            closeConnection(req);
            return;
        }
    }
    if (faults.close) {
        closeConnection(req);
        return;
    }
    if (faults.fail) {
        res.status = 500;
        res.set_content(htmlPage("500 Internal Server Error", "<p>The server encountered an internal error.</p>"), "text/html; charset=utf-8");
        return;
    }
    // Sent with a normal status but as HTML, so the client meets the trouble when it parses the
    // body, not in the HTTP code.
    if (faults.garble) {
        res.set_content("<html><body>Service temporarily unavailable</body></html>", "text/html; charset=utf-8");
        return;
    }
    // Holds either the reply as JSON or, for a memoised index, one string that is already the
    // serialised text; the last line of this function tells the two apart.
    Json reply;
    try {
        // An expire rule goes first and leaves a waiting payload unused for a later request.
        const std::optional<Json> given = faults.expire || !faults.payloads ? std::nullopt : takePayload(name);
        std::optional<std::string> memo;
        // A prepared payload is sent without looking at the client key, since answer is not
        // reached.
        if (given) reply = Json{{"h", Json{{"is", ReplyCode::ok}, {"pt", name}}}, {"b", Json{{name, *given}}}};
        else if (name == "index" && envelope && !faults.expire && (memo = memoisedIndex(*envelope))) reply = std::move(*memo);
        else reply = answer(envelope ? &*envelope : nullptr, name, faults.expire);
    } catch (const std::exception& e) {
        NSLog("service: request \"%s\" failed: %s", name.c_str(), e.what());
        // A failure while building becomes an error envelope, so the client can read it like any
        // other refusal.
        reply = Json{{"h", Json{{"is", ReplyCode::internalError}, {"pt", name}, {"msg", "服务内部错误"}}}, {"b", Json::object()}};
    }
    // The memoised text goes out as it is; writing it as JSON again would put it in quotes.
    res.set_content(reply.is_string() ? reply.get<std::string>() : JSONWrite(reply), "application/json; charset=utf-8");
}

// "index" replies, whole and serialised, per place and minute: the weather of a place is a
// function of the minute, and a home screen asks for the same few places again and again.
std::optional<std::string> WeatherService::memoisedIndex(const Json& envelope) {
    // Anything out of order returns nothing, so the request falls through to answer, which finds
    // the fitting error message.
    const Json* h = jsonMember(envelope, "h");
    const Json* b = jsonMember(envelope, "b");
    if (!h || !h->is_object() || !b || !b->is_object()) return std::nullopt;
    const Json* key = jsonMember(*h, "p");
    const Json* area = jsonMember(*b, "area");
    // The key is checked on each request, also when the text is already stored, so an invalid key
    // gets no memoised reply.
    if (!key || !key->is_string() || !area || !area->is_string() || !m_keys->isValid(key->get_ref<const std::string&>()))
        return std::nullopt;
    const PlaceRecord* place = m_places.find(area->get_ref<const std::string&>());
    if (!place) return std::nullopt;
    const long long minute = static_cast<long long>(std::floor(now() / 60));
    {
        std::lock_guard<std::mutex> lock(m_memoMutex);
        // Compared for inequality, so a clock that is set back clears the table just as the next
        // minute does.
        if (minute != m_memoMinute) {
            m_memo.clear();
            m_memoMinute = minute;
        }
        if (auto it = m_memo.find(place); it != m_memo.end()) return it->second;
    }
    // Built outside the lock so that slow work does not hold up other places. Two requests may
    // build the same text at once; the first one stored stays.
    ReplyContext ctx;
    ctx.now = static_cast<double>(minute) * 60;
    ctx.serverBase = serverBase();
    ctx.fileBase = ctx.serverBase + "/files";
    ctx.header = *h;
    const ReplyResult r = m_replies->build("index", *b, ctx);
    if (r.code != ReplyCode::ok) return std::nullopt;
    std::string text = JSONWrite(Json{{"h", Json{{"is", ReplyCode::ok}, {"pt", "index"}}}, {"b", Json{{"index", r.payload}}}});
    std::lock_guard<std::mutex> lock(m_memoMutex);
    // The minute is tested again because another request may have moved the table on in the
    // meantime; an old text must not enter the new minute. The bound of 4096 limits memory, and
    // beyond it replies are still built but not stored.
    if (minute == m_memoMinute && m_memo.size() < 4096) m_memo.emplace(place, text);
    return text;
}

// The checks run from the outside in: envelope, header, name, body, known name, expiry and then
// the key. The first that fails decides the code the client sees.
Json WeatherService::answer(const Json* envelope, const std::string& name, bool expire) {
    auto fail = [&](const char* code, const std::string& message) {
        return Json{{"h", Json{{"is", code}, {"pt", name}, {"msg", message}}}, {"b", Json::object()}};
    };
    if (!envelope) return fail(ReplyCode::badEnvelope, "请求体中没有可读的请求");
    const Json* h = jsonMember(*envelope, "h");
    if (!h || !h->is_object()) return fail(ReplyCode::badEnvelope, "缺少请求头 h");
    if (name.empty()) return fail(ReplyCode::badEnvelope, "缺少请求名 pt");
    const Json* b = jsonMember(*envelope, "b");
    // A missing "b" counts as an empty object, but one that is present and null is refused like
    // any other non-object.
    const auto present = envelope->find("b");
    if ((b && !b->is_object()) || (present != envelope->end() && present->is_null()))
        return fail(ReplyCode::badEnvelope, "请求体 b 不是对象");
    // Static, because body is a reference and needs something that outlives the expression.
    static const Json kNoBody = Json::object();
    const Json& body = b ? *b : kNoBody; // read in place, never copied
    if (!ReplyBuilder::knows(name)) return fail(ReplyCode::unknownRequest, "未知请求：" + name);
    // Comes before the "init" branch, so an expire rule without a name can refuse an "init" too.
    if (expire) return fail(ReplyCode::unknownKey, "客户端标识已失效");

    const double t = now();
    const std::string base = serverBase();
    // The one request answered without a key, as it is the one that issues it, together with the
    // base address for files.
    if (name == "init") {
        const std::string key = m_keys->issue(jsonString(body, "hw"), t);
        if (key.empty()) return fail(ReplyCode::internalError, "服务内部错误");
        return Json{{"h", Json{{"is", ReplyCode::ok}, {"pt", name}}}, {"b", Json{{name, Json{{"p", key}, {"fs", base + "/files"}}}}}};
    }
    const Json* key = jsonMember(*h, "p");
    if (!key || !key->is_string() || !m_keys->isValid(key->get<std::string>()))
        return fail(ReplyCode::unknownKey, "客户端标识无效，请重新初始化");

    ReplyContext ctx;
    // "index" answers for the minute, as its memoised replies do.
    ctx.now = name == "index" ? std::floor(t / 60) * 60 : t;
    ctx.serverBase = base;
    ctx.fileBase = base + "/files";
    ctx.header = *h;
    // Left as it is when absent or not a string; the map replies then give empty lists for sea
    // areas and wind stations.
    if (const Json* plug = jsonMember(*h, "plug"); plug && plug->is_string()) ctx.plug = plug->get<std::string>();
    const ReplyResult r = m_replies->build(name, body, ctx);
    if (r.code != ReplyCode::ok) return fail(r.code.c_str(), r.message);
    return Json{{"h", Json{{"is", ReplyCode::ok}, {"pt", name}}}, {"b", Json{{name, r.payload}}}};
}

// Asks ProductReplies whether the path is a loop frame, passing a test for rain at a place and
// hour. An unknown place counts as rainy. Any other path comes back unchanged.
std::string WeatherService::fileFor(const std::string& asked) const {
    const std::string frame = ProductReplies::frameFile(asked, [this](const std::string& name, double hour) {
        const PlaceRecord* place = m_places.find(name);
        return !place || WeatherSynth(*place).rainInHour(hour) > 0;
    });
    return frame.empty() ? asked : frame;
}

void WeatherService::handleFile(const httplib::Request& req, httplib::Response& res) {
    const std::string asked = req.matches[1];
    // Rules are matched against the path the client asked for, before a frame is mapped to its
    // picture, so a rule must name the frame.
    const FileRule fault = takeFileFault(asked);
    // A false result from either wait means the service is stopping, and the client's connection
    // is then dropped without a reply.
    if ((fault.kind == FileFault::Delay && !waitUnlessStopping(fault.seconds)) ||
        (fault.kind == FileFault::Hold && !holdUntilReleased(fault))) {
        closeConnection(req);
        return;
    }
    // A loop frame is answered by the picture drawn for its place in its series.
    const std::string rel = fileFor(asked);
    if (fault.kind == FileFault::Fail) {
        res.status = 500;
        res.set_content(htmlPage("500 Internal Server Error", "<p>The server encountered an internal error.</p>"), "text/html; charset=utf-8");
        return;
    }
    // Stands before the search for the file, so replacement bytes are sent even for a path that
    // has none.
    if (fault.kind == FileFault::Replace) {
        res.set_content(fault.bytes, contentTypeFor(rel));
        return;
    }
    // Stays null on every way of not finding something, such as an unknown place, an empty picture
    // or a refused path, and all of them end in the one 404 below.
    std::shared_ptr<const std::string> bytes;
    if (const auto chart = RainChart::parse(rel)) {
        // A county's rain chart is drawn for the hour its path names.
        if (const PlaceRecord* place = m_places.find(chart->placeName)) {
            std::string png = RainChart::png(RainChart::hourlyRain(*place, chart->hourEnd), chart->hourEnd);
            if (!png.empty()) bytes = std::make_shared<const std::string>(std::move(png));
        }
    } else if (isSafeRelativePath(rel)) {
        namespace fs = std::filesystem;
        std::error_code ec;
        // Links are resolved on both sides before the comparison, so the test applies to the real
        // location of the file.
        const fs::path root = fs::weakly_canonical(m_options.filesDir, ec);
        const fs::path target = fs::weakly_canonical(root / rel, ec);
        // The added "/" makes the prefix end at a folder boundary: with the root "/a/files", a
        // target in "/a/files-old" does not match.
        const std::string r = root.string() + "/", t = target.string();
        if (!ec && t.rfind(r, 0) == 0 && fs::is_regular_file(target, ec)) bytes = sharedFile(t);
    }
    if (!bytes) {
        res.status = 404;
        res.set_content(htmlPage("404 Not Found", "<p>文件不存在。</p>"), "text/html; charset=utf-8");
        return;
    }
    if (fault.kind == FileFault::Truncate) {
        // Half the bytes, rounded down, as a reply complete in itself: a file of 1001 bytes is
        // sent as 500, so the damage shows in the content only.
        res.set_content(bytes->substr(0, bytes->size() / 2), contentTypeFor(rel));
        return;
    }
    ServiceServer::setSharedContent(res, std::move(bytes), contentTypeFor(rel));
}

// The file's bytes, shared by every reply that sends them at the same time (a large file read by
// many slow clients is held once); read again once it has changed.
std::shared_ptr<const std::string> WeatherService::sharedFile(const std::string& path) {
    // Taken before the read: if the file changes in between, the entry keeps the older stamp and
    // the next request reads it again.
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return nullptr;
    // Read under the lock, so that clients asking at once for a file nobody holds read it once.
    std::lock_guard<std::mutex> lock(m_filesMutex);
    auto it = m_sharedFiles.find(path);
    if (it != m_sharedFiles.end()) {
        // The table holds weak references, so the bytes live as long as some reply uses them.
        // Locking first keeps them alive during the comparison.
        auto live = it->second.bytes.lock();
        if (live && it->second.size == st.st_size && it->second.mtime == st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec)
            return live;
    }
    auto content = readFileContents(path);
    if (!content) return nullptr;
    auto bytes = std::make_shared<const std::string>(std::move(*content));
    // Entries whose bytes nobody holds any more go, so the table stays as small as the transfers.
    std::erase_if(m_sharedFiles, [](const auto& e) { return e.second.bytes.expired(); });
    // Replaces an outdated entry; replies still sending the old bytes keep them through their own
    // pointers.
    m_sharedFiles[path] = SharedFile{bytes, static_cast<long long>(st.st_size), st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
    return bytes;
}

void WeatherService::handleControl(const httplib::Request& req, httplib::Response& res) {
    const std::string action = req.has_param("action") ? req.get_param_value("action") : "";
    const int count = intParam(req, "count", 1);
    const std::string name = req.has_param("name") ? req.get_param_value("name") : "";
    bool ok = true;
    Json social = Json::object();
    if (m_social->handleControl(action, req, &social)) {
        social["ok"] = true;
        res.set_content(JSONWrite(social), "application/json; charset=utf-8");
        return;
    }
    // Without "seconds" the delay is 35. Text that is no number gives 0, and the rule is then used
    // up without any wait.
    if (action == "delay") delayNextReplies(req.has_param("seconds") ? std::atof(req.get_param_value("seconds").c_str()) : 35, count, name);
    else if (action == "close") closeNextReplies(count, name);
    else if (action == "garble") garbleNextReplies(count, name);
    else if (action == "fail") failNextReplies(count, name);
    else if (action == "expire") expireNextReplies(count, name);
    else if (action == "failfile") failNextFiles(count, req.has_param("path") ? req.get_param_value("path") : "");
    else if (action == "truncatefile") truncateNextFiles(count, req.has_param("path") ? req.get_param_value("path") : "");
    else if (action == "clear") clearControls();
    else if (action == "reset") resetCounts();
    else if (action == "warning") m_replies->setStandingWarning(req.has_param("area") ? req.get_param_value("area") : "");
    else if (action != "counts") ok = false;
    // The counts are read after the action, so "reset" shows an empty table, and "counts" does
    // nothing but read. An unknown action gets them too, with status 400 and ok false.
    Json counts = Json::object();
    for (const auto& [n, c] : requestCounts()) counts[n] = c;
    if (!ok) res.status = 400;
    res.set_content(JSONWrite(Json{{"ok", ok}, {"counts", counts}}), "application/json; charset=utf-8");
}

// Uses the host from the options, so links in replies work only for clients that can reach the
// service under that name.
std::string WeatherService::serverBase() const { return "http://" + m_options.host + ":" + std::to_string(m_port.load()); }
