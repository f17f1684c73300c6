#include "NSURLConnection.h"
#include "NSURLRedirects.h"

#include "NSLog.h"
#include "NSString.h"
#include "NSThread.h"
#include "RunLoop.h"

#include <curl/curl.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>
#include <strings.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A connection's socket as curl would make it, but closed on exec (curl makes its own
// without), so that no program this one starts holds it.
curl_socket_t openSocket(void*, curlsocktype, struct curl_sockaddr* address) {
    return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}
// The loading thread's longest sleep with nothing to do: wake() and curl's own timers end it
// sooner.
constexpr int kIdlePollMilliseconds = 60 * 1000;

std::once_flag gCurlOnce;
std::atomic<int> gCurlInits{0};

// At exit every transfer still running is stopped, so that the exit does not wait for it.
std::atomic<bool> gExiting{false};
void stopAllAtExit();

void ensureCurl() {
    std::call_once(gCurlOnce, [] {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        ++gCurlInits;
        // Never cleaned up: worker threads may still be inside curl when the process exits.
    });
}

bool hasLineBreakOrNul(const std::string& s) { return s.find_first_of(std::string("\r\n\0", 3)) != std::string::npos; }

NSError makeError(int code, const std::string& description) { return NSError{NSURLErrorDomain, code, description}; }

NSError errorFromCurl(CURLcode rc, const char* detail) {
    std::string extra = detail && *detail ? std::string(" (") + detail + ")" : std::string();
    switch (rc) {
    case CURLE_OPERATION_TIMEDOUT: return makeError(NSURLErrorTimedOut, "The request timed out.");
    case CURLE_COULDNT_CONNECT: return makeError(NSURLErrorCannotConnectToHost, "Could not connect to the server." + extra);
    case CURLE_COULDNT_RESOLVE_HOST:
        return makeError(NSURLErrorCannotFindHost, "A server with the specified hostname could not be found.");
    case CURLE_UNSUPPORTED_PROTOCOL: return makeError(NSURLErrorUnsupportedURL, "unsupported URL" + extra);
    case CURLE_URL_MALFORMAT: return makeError(NSURLErrorBadURL, "bad URL" + extra);
    case CURLE_TOO_MANY_REDIRECTS: return makeError(NSURLErrorHTTPTooManyRedirects, "too many HTTP redirects");
    case CURLE_GOT_NOTHING:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_PARTIAL_FILE:
        return makeError(NSURLErrorNetworkConnectionLost, "The network connection was lost." + extra);
    case CURLE_WEIRD_SERVER_REPLY:
    case CURLE_BAD_CONTENT_ENCODING:
        return makeError(NSURLErrorBadServerResponse, "bad server response" + extra);
    default: return makeError(NSURLErrorUnknown, std::string(curl_easy_strerror(rc)) + extra);
    }
}

// Proxies from the environment are honoured, but never for this machine's own addresses.
std::string noProxyList() {
    std::string list = "localhost,127.0.0.1,::1";
    for (const char* var : {"no_proxy", "NO_PROXY"}) {
        const char* v = std::getenv(var);
        if (v && *v) {
            list = std::string(v) + "," + list;
            break;
        }
    }
    return list;
}

// One curl transfer of a request; the callbacks run on the thread that performs it.
struct Transfer {
    const NSURLRequest& request;
    std::function<bool()> cancelled;
    std::function<void(const NSHTTPURLResponse&)> onResponse;
    std::function<void(std::string&&)> onData;

    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    char errorBuffer[CURL_ERROR_SIZE] = {0};
    NSHTTPHeaders headers; // of the latest response head
    bool responseSent = false;
    bool followRedirects = true; // a GET follows redirects unless its delegate decides on them
    int sends = 0;               // times a POST was about to be sent
    bool resendRefused = false;  // a POST was not sent a second time
    NSHTTPURLResponse response;
    // A reply read whole (as JSON) is collected here instead of going out in blocks, up to
    // its bound.
    bool collects = false;
    std::size_t collectLimit = 0;
    bool overflowed = false;
    std::string body;

    Transfer(const NSURLRequest& r, std::function<bool()> c, std::function<void(const NSHTTPURLResponse&)> resp,
             std::function<void(std::string&&)> data)
        : request(r), cancelled(std::move(c)), onResponse(std::move(resp)), onData(std::move(data)) {}
    ~Transfer() {
        if (easy) curl_easy_cleanup(easy);
        if (headerList) curl_slist_free_all(headerList);
    }

    // Sets the transfer up; an error when the request cannot be sent as it stands.
    std::optional<NSError> prepare() {
        if (!easy) easy = curl_easy_init();
        if (!easy) return makeError(NSURLErrorUnknown, "cannot create a transfer");
        const std::string& method = request.HTTPMethod();
        if (method != "GET" && method != "POST") return makeError(NSURLErrorUnsupportedURL, "unsupported method " + method);
        if (hasLineBreakOrNul(request.URL())) return makeError(NSURLErrorBadURL, "bad URL");
        curl_easy_setopt(easy, CURLOPT_URL, request.URL().c_str());
        curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, openSocket);
        // Connections are kept for the next request, but only briefly: idle for less than
        // any server here keeps them (the local service closes them after 2 s). curl counts
        // the idle time in whole seconds, so 0 means idle for under one second.
        curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, 0L);
        curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, long(request.timeoutInterval() * 1000.0));
        curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, ""); // gzip and deflate, decoded here
        std::string noProxy = noProxyList();
        curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str()); // copied by curl
        if (method == "POST") {
            curl_easy_setopt(easy, CURLOPT_POST, 1L);
            curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.HTTPBody().data());
            curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(request.HTTPBody().size()));
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
            // When a kept connection turns out dead with no reply, curl sends the request
            // again on a new one. The server may have acted on the first send, so a POST
            // goes out once: a second send fails as a lost connection. A GET may go again.
            curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &Transfer::prereqCallback);
            curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);
        } else {
            curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
            curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, followRedirects ? 1L : 0L);
            curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 16L);
        }
        bool expectSet = false;
        for (const auto& [name, value] : request.allHTTPHeaderFields()) {
            // A line break would let a value add header lines of its own.
            if (name.empty() || hasLineBreakOrNul(name) || hasLineBreakOrNul(value) || name.find(':') != std::string::npos) {
                NSLog("NSURLConnection: header field dropped (line break or bad name)");
                continue;
            }
            if (strcasecmp(name.c_str(), "Expect") == 0) expectSet = true;
            std::string line = value.empty() ? name + ";" : name + ": " + value;
            headerList = curl_slist_append(headerList, line.c_str());
        }
        // No "Expect: 100-continue" round trip before a POST body.
        if (!expectSet) headerList = curl_slist_append(headerList, "Expect:");
        curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headerList);
        curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::headerCallback);
        curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
        curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::writeCallback);
        curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &Transfer::progressCallback);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, this);
        return std::nullopt;
    }

    void sendResponseIfNeeded() {
        if (responseSent) return;
        responseSent = true;
        long status = 0;
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
        char* url = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &url);
        curl_off_t length = -1;
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        response.statusCode = int(status);
        response.URL = url ? url : request.URL();
        response.allHeaderFields = headers;
        response.expectedContentLength = length;
        if (onResponse) onResponse(response);
    }

    static size_t headerCallback(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        if (t->cancelled()) return 0;
        const std::string_view line(data, len);
        if (line.rfind("HTTP/", 0) == 0) {
            t->headers.clear(); // a new response head (after a redirect or 100 Continue)
        } else {
            size_t colon = line.find(':');
            if (colon != std::string::npos && colon > 0) {
                std::string name = trimmed(line.substr(0, colon));
                std::string value = trimmed(line.substr(colon + 1));
                auto it = t->headers.find(name);
                if (it == t->headers.end()) t->headers.emplace(std::move(name), std::move(value));
                else it->second += ", " + value;
            }
        }
        return len;
    }

    static size_t writeCallback(char* data, size_t size, size_t n, void* user) {
        auto* t = static_cast<Transfer*>(user);
        size_t len = size * n;
        if (t->cancelled()) return CURL_WRITEFUNC_ERROR;
        t->sendResponseIfNeeded();
        if (t->collects) {
            // The bound counts the decoded bytes, so a small compressed reply cannot grow without end.
            if (len > t->collectLimit - std::min(t->collectLimit, t->body.size())) {
                t->overflowed = true;
                return CURL_WRITEFUNC_ERROR;
            }
            t->body.append(data, len);
            return len;
        }
        if (len && t->onData) t->onData(std::string(data, len));
        return len;
    }

    static int prereqCallback(void* user, char*, char*, int, int) {
        auto* t = static_cast<Transfer*>(user);
        if (t->sends++ == 0) return CURL_PREREQFUNC_OK;
        t->resendRefused = true;
        return CURL_PREREQFUNC_ABORT;
    }

    // The error of a transfer that ended with rc.
    NSError error(CURLcode rc) const {
        if (resendRefused) return makeError(NSURLErrorNetworkConnectionLost, "The network connection was lost.");
        if (overflowed) return makeError(NSURLErrorDataLengthExceedsMaximum, "reply too large");
        return errorFromCurl(rc, errorBuffer);
    }

    static int progressCallback(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
        return static_cast<Transfer*>(user)->cancelled() ? 1 : 0;
    }
};

// The delegate behind sendAsynchronousRequest: collects the reply and calls the completion.
class CollectingDelegate : public NSObject, public NSURLConnectionDelegate {
public:
    explicit CollectingDelegate(NSURLConnection::Completion c) : m_completion(std::move(c)) {}
    void connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& r) override {
        m_response = r;
        m_data.clear();
    }
    void connection_didReceiveData(NSURLConnection*, const std::string& d) override { m_data += d; }
    void connection_didReceiveOwnedData(NSURLConnection*, std::string&& d) override {
        if (m_data.empty()) m_data = std::move(d);
        else m_data += d;
    }
    void connectionDidFinishLoading(NSURLConnection*) override { finish(std::nullopt); }
    void connection_didFailWithError(NSURLConnection*, const NSError& e) override { finish(e); }

private:
    void finish(const std::optional<NSError>& error) {
        auto c = std::move(m_completion);
        m_completion = nullptr;
        if (c) c(m_response, error ? std::string() : m_data, error);
    }
    NSURLConnection::Completion m_completion;
    NSHTTPURLResponse m_response;
    std::string m_data;
};
} // namespace

template <class Call>
std::function<void()> NSURLConnection::delivery(Call call, bool final) {
    Ref<NSURLConnection> self = selfRef<NSURLConnection>();
    // One closure holds the call and what it carries (one allocation a callback).
    return [self, call = std::move(call), final]() mutable {
        // Checked here, on the main thread, so a cancel made after posting still holds.
        if (self->m_cancelled || self->m_done) return;
        if (final) {
            self->m_done = true;
            self->uncount();
        }
        Ref<NSObject> keep = self->m_ownedDelegate; // alive through the call
        if (auto d = self->m_delegate.lock()) call(self.get(), d.get());
        if (final) self->m_ownedDelegate.reset();
    };
}

// The loading thread: every asynchronous transfer runs in its one multi handle, so starting
// one costs a wake-up instead of a new thread. Leaked on purpose: it runs until the process
// ends and may still be inside curl while the process exits.
class NSURLLoader {
public:
    static NSURLLoader* shared() {
        static NSURLLoader* loader = [] {
            auto* l = new NSURLLoader();
            gLoader = l;
            return l;
        }();
        return loader;
    }
    // The loader if one was made.
    static NSURLLoader* existing() { return gLoader; }

    // Main thread: hands a started connection to the loading thread.
    void add(const Ref<NSURLConnection>& c) {
        if (gExiting) return;
        if (!m_multi) {
            NSError err = makeError(NSURLErrorUnknown, "cannot create a transfer");
            RunLoop::main().post(c->delivery(
                [err](NSURLConnection* x, NSURLConnectionDelegate* d) { d->connection_didFailWithError(x, err); }, true));
            return;
        }
        NSThread::beginBackgroundWork();
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_incoming.push_back(c);
        }
        wake();
    }
    // Any thread: the value is freed on the loading thread. It waits for the loader's next
    // round (the next transfer wakes it), so that handing it over costs no wake-up of its
    // own; only when several are waiting is the loader woken for them.
    void release(Json&& value) {
        if (!m_multi || gExiting) return; // the caller frees it
        bool full;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_released.push_back(std::move(value));
            full = m_released.size() >= kHeldReleases;
        }
        if (full) wake();
    }
    // Any thread: the loading thread looks at its transfers again (cancel, exit, a new one).
    // One wake-up stands for all until the loading thread starts its next round.
    void wake() {
        if (!m_multi || m_wakePending.exchange(true)) return;
        if (m_wakeFd < 0) {
            curl_multi_wakeup(m_multi);
            return;
        }
        const std::uint64_t one = 1;
        // Only a full counter (never reached) could refuse it, and then a wake-up is pending.
        if (::write(m_wakeFd, &one, sizeof one) < 0 && errno != EAGAIN) curl_multi_wakeup(m_multi);
    }

private:
    struct Active {
        Ref<NSURLConnection> connection;
        std::unique_ptr<Transfer> transfer; // destroyed first: it refers to the request
    };

    // The loading thread sleeps in curl's poll, woken through an eventfd of its own: a
    // wake-up is then one counter write, where curl's own wake-up sends on a socket pair.
    NSURLLoader() : m_multi(curl_multi_init()), m_wakeFd(::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {
        if (!m_multi) return;
        curl_multi_setopt(m_multi, CURLMOPT_MAXCONNECTS, 8L); // idle connections kept at most
        std::thread([this] { loop(); }).detach();
    }

    void loop() {
        for (;;) {
            // Before the queues are read: a wake() from here on signals again.
            m_wakePending = false;
            std::vector<Ref<NSURLConnection>> incoming;
            std::vector<Json> released;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                incoming.swap(m_incoming);
                released.swap(m_released);
            }
            for (const auto& c : incoming) begin(c);
            // Let go at once: a transfer that ends in this round (refused as it begins, or a
            // quick reply) counts out below, and no reference may outlast its last callback
            // through the poll that follows.
            incoming.clear();
            // A cancelled transfer (and, at exit, every one) leaves without a callback; its
            // connection is closed, not kept.
            for (auto it = m_active.begin(); it != m_active.end();) {
                if (it->second.connection->m_cancelled || gExiting) it = remove(it);
                else ++it;
            }
            if (!m_active.empty()) perform();
            flush();
            // Freed once the round's transfers are under way and its callbacks posted.
            released.clear();
            // Wakes for socket activity, wake() (the eventfd) or curl's own timers,
            // which shorten the wait; an idle loader sleeps (a minute at a time).
            curl_waitfd wakeFd{m_wakeFd, CURL_WAIT_POLLIN, 0};
            curl_multi_poll(m_multi, m_wakeFd >= 0 ? &wakeFd : nullptr, m_wakeFd >= 0 ? 1 : 0, kIdlePollMilliseconds, nullptr);
            if (wakeFd.revents & CURL_WAIT_POLLIN) {
                std::uint64_t count = 0;
                [[maybe_unused]] const ssize_t n = ::read(m_wakeFd, &count, sizeof count);
            }
        }
    }

    void begin(const Ref<NSURLConnection>& c) {
        if (c->m_cancelled || gExiting) {
            ++m_ended;
            return;
        }
        NSURLConnection* raw = c.get();
        auto t = std::make_unique<Transfer>(
            c->m_request, [raw] { return raw->m_cancelled || gExiting; },
            [this, raw](const NSHTTPURLResponse& r) { pushResponse(*raw, NSHTTPURLResponse(r)); },
            [this, raw](std::string&& data) {
                // The block is handed over as it is: a delegate that keeps it copies nothing.
                m_batch.push_back(raw->delivery(
                    [data = std::move(data)](NSURLConnection* x, NSURLConnectionDelegate* d) mutable {
                        d->connection_didReceiveOwnedData(x, std::move(data));
                    },
                    false));
            });
        t->followRedirects = c->m_followsRedirects;
        if (!m_spareHandles.empty()) {
            t->easy = m_spareHandles.back();
            m_spareHandles.pop_back();
        }
        if (c->m_readsJson) {
            t->collects = true;
            t->collectLimit = *c->m_readsJson;
            // The response goes out with the reply's end (or its failure), in the same callback.
            t->onResponse = nullptr;
        }
        std::optional<NSError> error = t->prepare();
        if (!error && curl_multi_add_handle(m_multi, t->easy) != CURLM_OK)
            error = makeError(NSURLErrorUnknown, "cannot create a transfer");
        if (error) {
            fail(*c, *error);
            ++m_ended;
            return;
        }
        CURL* easy = t->easy;
        m_active.emplace(easy, Active{c, std::move(t)});
    }

    void perform() {
        int running = 0;
        if (curl_multi_perform(m_multi, &running) != CURLM_OK) {
            // The multi handle itself failed: every transfer in it ends with an error.
            for (auto it = m_active.begin(); it != m_active.end();) {
                if (!it->second.connection->m_cancelled && !gExiting)
                    fail(*it->second.connection, errorFromCurl(CURLE_RECV_ERROR, ""));
                it = remove(it);
            }
            return;
        }
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(m_multi, &queued)) {
            if (msg->msg != CURLMSG_DONE) continue;
            CURL* easy = msg->easy_handle; // msg is gone once the handle is removed
            const CURLcode result = msg->data.result;
            auto it = m_active.find(easy);
            if (it == m_active.end()) continue;
            NSURLConnection& c = *it->second.connection;
            Transfer& t = *it->second.transfer;
            if (!c.m_cancelled && !gExiting) {
                if (result == CURLE_OK && t.collects) {
                    t.sendResponseIfNeeded();
                    // Parsed here, so that the main thread only receives the value.
                    Json value = JSONParse(t.body).value_or(Json());
                    // One callback on the main thread: the response, then the reply.
                    m_batch.push_back(c.delivery(
                        [response = std::move(t.response), body = std::move(t.body),
                         value = std::move(value)](NSURLConnection* x, NSURLConnectionDelegate* d) mutable {
                            d->connection_didReceiveResponse(x, response);
                            // The delegate may have cancelled on hearing the response.
                            if (!x->m_cancelled) d->connection_didFinishLoadingJson(x, std::move(body), std::move(value));
                        },
                        true));
                } else if (result == CURLE_OK) {
                    t.sendResponseIfNeeded();
                    m_batch.push_back(c.delivery(
                        [](NSURLConnection* x, NSURLConnectionDelegate* d) { d->connectionDidFinishLoading(x); }, true));
                } else {
                    if (t.overflowed) NSLog("NSURLConnection: reply larger than %zu bytes, stopped", t.collectLimit);
                    // A reply read whole gives its response, held until now, before the failure.
                    if (t.collects && t.responseSent) pushResponse(c, std::move(t.response));
                    fail(c, t.error(result));
                }
            }
            // Taken out of the multi handle once its callbacks are posted (flush).
            m_finished.push_back(easy);
        }
    }

    void pushResponse(NSURLConnection& c, NSHTTPURLResponse&& r) {
        m_batch.push_back(c.delivery(
            [r = std::move(r)](NSURLConnection* x, NSURLConnectionDelegate* d) { d->connection_didReceiveResponse(x, r); }, false));
    }

    void fail(NSURLConnection& c, const NSError& err) {
        m_batch.push_back(
            c.delivery([err](NSURLConnection* x, NSURLConnectionDelegate* d) { d->connection_didFailWithError(x, err); }, true));
    }

    std::unordered_map<CURL*, Active>::iterator remove(std::unordered_map<CURL*, Active>::iterator it) {
        curl_multi_remove_handle(m_multi, it->first);
        // The handle is kept, its options reset, for a later transfer: a new one each time
        // costs a large allocation and its set-up.
        if (m_spareHandles.size() < kSpareHandles) {
            curl_easy_reset(it->first);
            m_spareHandles.push_back(it->first);
            it->second.transfer->easy = nullptr;
        }
        ++m_ended;
        return m_active.erase(it);
    }

    // The round's callbacks go to the main loop in one task (one wake-up), in order; then the
    // finished transfers leave the multi handle (the main thread need not wait for that), and
    // only then do the transfers that ended count out, so that waiting for the background
    // work means their last callbacks are posted.
    void flush() {
        if (m_batch.size() == 1) {
            // The usual round (one reply) posts its callback as it is.
            RunLoop::main().post(std::move(m_batch.front()));
            m_batch.clear();
        } else if (!m_batch.empty()) {
            RunLoop::main().post([batch = std::move(m_batch)] {
                for (const auto& f : batch) f();
            });
            m_batch.clear();
        }
        for (CURL* easy : m_finished)
            if (auto it = m_active.find(easy); it != m_active.end()) remove(it);
        m_finished.clear();
        for (; m_ended > 0; --m_ended) NSThread::endBackgroundWork();
    }

    static inline std::atomic<NSURLLoader*> gLoader{nullptr};

    CURLM* const m_multi;
    const int m_wakeFd; // -1: curl_multi_wakeup wakes the loader
    std::atomic<bool> m_wakePending{false}; // a wake() since the current round began
    std::mutex m_mutex;
    std::vector<Ref<NSURLConnection>> m_incoming; // guarded by m_mutex
    std::vector<Json> m_released;                 // guarded by m_mutex
    // The loading thread's own:
    std::unordered_map<CURL*, Active> m_active;
    static constexpr std::size_t kSpareHandles = 4;
    static constexpr std::size_t kHeldReleases = 8; // values waiting to be freed before a wake-up
    std::vector<CURL*> m_spareHandles; // easy handles of ended transfers, reset
    std::vector<std::function<void()>> m_batch;
    std::vector<CURL*> m_finished; // transfers of this round that are done, still in the multi handle
    int m_ended = 0;
};

namespace {
void stopAllAtExit() {
    gExiting = true;
    if (NSURLLoader* l = NSURLLoader::existing()) l->wake();
}
} // namespace

int NSURLConnection::curlGlobalInitCount() { return gCurlInits; }

void NSURLConnection::releaseOnLoadingThread(Json&& value) {
    // Only values that own something are worth the hop.
    if (!value.is_structured() || value.empty()) return;
    if (NSURLLoader* l = NSURLLoader::existing()) l->release(std::move(value));
}

Ref<NSURLConnection> NSURLConnection::connectionWithRequest_delegate(const NSURLRequest& request,
                                                                     const Weak<NSURLConnectionDelegate>& delegate) {
    return connectionWithRequest_delegate_startImmediately(request, delegate, true);
}

Ref<NSURLConnection> NSURLConnection::connectionWithRequest_delegate_startImmediately(
    const NSURLRequest& request, const Weak<NSURLConnectionDelegate>& delegate, bool startImmediately) {
    auto c = make<NSURLConnection>(request, delegate);
    if (startImmediately) c->start();
    return c;
}

Ref<NSURLConnection> NSURLConnection::connectionReadingJsonWithRequest_delegate(const NSURLRequest& request,
                                                                                const Weak<NSURLConnectionDelegate>& delegate,
                                                                                std::size_t maxBytes) {
    auto c = make<NSURLConnection>(request, delegate);
    c->m_readsJson = maxBytes;
    c->start();
    return c;
}

Ref<NSURLConnection> NSURLConnection::sendAsynchronousRequest(const NSURLRequest& request, Completion completion) {
    auto d = make<CollectingDelegate>(std::move(completion));
    auto c = make<NSURLConnection>(request, Weak<NSURLConnectionDelegate>(d));
    c->m_ownedDelegate = d;
    c->start();
    return c;
}

std::optional<std::string> NSURLConnection::sendSynchronousRequest(const NSURLRequest& request,
                                                                  NSHTTPURLResponse* response, NSError* error) {
    ensureCurl();
    std::string body;
    Transfer t(
        request, [] { return gExiting.load(); }, nullptr, [&](std::string&& d) { body += d; });
    auto fail = [&](const NSError& e) -> std::optional<std::string> {
        if (error) *error = e;
        if (response) *response = t.response;
        return std::nullopt;
    };
    if (auto e = t.prepare()) return fail(*e);
    CURLcode rc = curl_easy_perform(t.easy);
    if (rc != CURLE_OK) return fail(t.error(rc));
    t.sendResponseIfNeeded();
    if (response) *response = t.response;
    return body;
}

namespace {
std::atomic<int> gLoading{0};
}
int NSURLConnection::loadingCount() { return gLoading.load(); }
void NSURLConnection::uncount() {
    if (m_counted.exchange(false)) --gLoading;
}

NSURLConnection::~NSURLConnection() { uncount(); }

void NSURLConnection::start() {
    if (m_started || m_cancelled) return;
    m_started = true;
    m_counted = true;
    ++gLoading;
    ensureCurl();
    if (auto d = m_delegate.lock()) m_followsRedirects = !dynamic_cast<NSURLConnectionFollowsNoRedirects*>(d.get());
    NSURLLoader::shared()->add(selfRef<NSURLConnection>());
    // Registered after NSThread's own exit handler (installed by the first background work),
    // so it runs first.
    static const bool stopAtExit = [] {
        std::atexit(stopAllAtExit);
        return true;
    }();
    (void)stopAtExit;
}

void NSURLConnection::cancel() {
    if (m_cancelled.exchange(true)) return;
    uncount();
    if (NSURLLoader* l = NSURLLoader::existing()) l->wake();
    m_ownedDelegate.reset();
}

