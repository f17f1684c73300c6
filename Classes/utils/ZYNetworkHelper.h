#pragma once
// The one client of the weather service.
//
// A screen hands an envelope {"h": ..., "b": ...}, itself as delegate and a flag naming the
// request to the shared client; the delegate later hears exactly one reply callback. The
// client runs one request at a time from a queue of at most 11, posts "p=" and the envelope's
// JSON text as a form value, keeps each successful raw reply in the reply cache for 600 s
// under the JSON text, answers from that cache while a reply is fresh or when offline, runs
// the registered reply-code actions and reports to the delegate. A reply that starts an
// action is handed to the action, not to the delegate. Main thread only.
#include "Json.h"
#include "NSObject.h"
#include "NSTimer.h"
#include "NSURLConnection.h"
#include "NetAction.h"
#include "RunLoop.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

// The reply callbacks, all optional. A reply that is not JSON arrives as a null Json.
class ZYNetworkHelperDelegate {
public:
    virtual ~ZYNetworkHelperDelegate() = default;
    virtual void didFinishDownloadData_withFlag(const Json& data, int flag) {}
    // Preferred over didFailed when answered: return true. `cache` is the request's cached
    // reply whatever its age, or null.
    virtual bool didFailedWithCache_withFlag(const Json& cache, int flag) { return false; }
    virtual void didFailed(int flag) {}
    // The picture variant of sending.
    virtual void didFinishDownloadImg_withFlag(const std::string& data, int flag) {}
};

// One accepted request, as held in the queue and handed to reply-code actions.
struct RequestDescriptor {
    Ref<ZYNetworkHelperDelegate> delegate; // kept alive until the request leaves the queue
    std::string url1;                      // the service URL
    Json url2;                             // the envelope; null when none was given
    std::string flag;                      // the caller's flag as "%d" text
    Json resultDict;                       // the parsed reply, set for reply-code actions
    bool isImage = false;                  // the picture variant (a GET, delivered as bytes)
    std::string cacheKey;

    int flagValue() const;
};

class ZYNetworkHelper : public NSObject, public NSURLConnectionDelegate {
public:
    static constexpr std::size_t kMaxQueued = 11;
    static constexpr double kCacheLifetime = 600.0;
    // The reply code of a successful reply; only such replies are stored in the reply cache.
    static constexpr const char* kSuccessCode = "1";
    // The largest reply body taken, counted after any decompression, unless the packaged
    // setting "MaxReplyBytes" says otherwise.
    static constexpr std::size_t kDefaultMaxReplyBytes = 4u << 20;

    static Ref<ZYNetworkHelper> shareZYNetworkHelper();
    // Tests: cancel everything and forget the shared client, so the next use makes a new one.
    static void resetForTests();

    void requestDataFromURL_withParams_withHelperDelegate_withFlag(const std::string& url, const Json& params,
                                                                   const Ref<ZYNetworkHelperDelegate>& delegate,
                                                                   int flag);
    // useCache NO skips the fresh-cache answer for this one request.
    void requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(const std::string& url, const Json& params,
                                                                             const Ref<ZYNetworkHelperDelegate>& delegate,
                                                                             int flag, bool useCache);
    // The picture variant: answered 0.1 s later from a fresh picture file, else a queued GET.
    void requestImgFromURL_withParams_withHelperDelegate_withFlag(const std::string& url, const Json& params,
                                                                  const Ref<ZYNetworkHelperDelegate>& delegate,
                                                                  int flag);

    // The cached reply of a request parsed, whatever its age; null when none or not JSON.
    Json getCache_withParams(const std::string& url, const Json& params) const;
    void clearCacheWithParams_withParams(const std::string& url, const Json& params);
    // Stops the request in flight and empties the queue without any callback.
    void cancelRequest();
    // Drops the delegate's waiting requests without a callback; when the request in flight is
    // its own, cancels it and starts the next one. Other callers' requests go on.
    void cancelRequestsForDelegate(const ZYNetworkHelperDelegate* delegate);
    // Whether the network-test host (a setting) is reachable over Wi-Fi or the mobile network.
    bool isNetworkOk() const;

    bool isRunning() const { return m_isRunning; }
    bool showError() const { return m_showError; }
    void setShowError(bool v) { m_showError = v; }
    const std::vector<Ref<NetAction>>& actionArray() const { return m_actionArray; }
    void setActionArray(const std::vector<Ref<NetAction>>& actions) { m_actionArray = actions; }
    double requestTimeoutInterval() const { return m_requestTimeoutInterval; }
    void setRequestTimeoutInterval(double seconds) { m_requestTimeoutInterval = seconds; }
    bool hasChache() const { return m_hasChache; }
    std::size_t maxReplyBytes() const { return m_maxReplyBytes; }
    void setMaxReplyBytes(std::size_t bytes) { m_maxReplyBytes = bytes ? bytes : kDefaultMaxReplyBytes; }
    // Whether a reply deserves a place in the reply cache: HTTP 2xx, a JSON object whose "h"
    // is an object and whose "h"."is" is the success code.
    static bool isStorableReply(int httpStatus, const Json& reply);
    // Whether a successful reply holds what its request's screen reads: for "index" a first
    // place with its current conditions (the home screen of a later start without a network).
    static bool isUsableReply(const Json& envelope, const Json& reply);
    // Requests in the queue, the one in flight included (tests and diagnostics).
    std::size_t queuedCount() const { return m_requestArray.size(); }

    // The cache key of a request: the envelope's JSON text, or the URL without an envelope.
    static std::string cacheKeyFor(const std::string& url, const Json& params);

    // Connection callbacks (only the connection in flight is listened to).
    void connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) override;
    void connection_didReceiveData(NSURLConnection* connection, const std::string& data) override;
    void connection_didReceiveOwnedData(NSURLConnection* connection, std::string&& data) override;
    void connectionDidFinishLoading(NSURLConnection* connection) override;
    void connection_didFinishLoadingJson(NSURLConnection* connection, std::string&& body, Json&& value) override;
    void connection_didFailWithError(NSURLConnection* connection, const NSError& error) override;
    void handleTimer(NSTimer* timer);
    void nextRequest();
    void alertWithErrorCode(int code) {}

    std::string description() const override { return "<ZYNetworkHelper>"; }

private:
    void enqueue(const Ref<RequestDescriptor>& descriptor);
    void startHead();
    void stopTimer();
    void fail(const NSError& error);
    // The end of the reply in flight: its body and, when read on the loading thread, its value.
    void finishLoading(std::string&& body, std::optional<Json>&& value);
    // Takes a block of the reply in flight (moved from `owned` when given); a reply growing
    // beyond the bound fails the request.
    void takeData(NSURLConnection* connection, const std::string& data, std::string* owned);
    bool isReachable(const std::string& url) const;

    std::deque<Ref<RequestDescriptor>> m_requestArray;
    std::vector<Ref<NetAction>> m_actionArray;
    bool m_hasChache = true;
    bool m_isRunning = false;
    bool m_showError = false;
    double m_requestTimeoutInterval = 30.0;
    Ref<NSURLConnection> m_urlConnection; // the connection of the head while it is in flight
    std::string m_activeData;
    int m_httpStatus = 0; // of the reply in flight
    std::size_t m_maxReplyBytes = kDefaultMaxReplyBytes;
    RunLoop::TimerId m_timer = 0; // the time-out of the request in flight
};
