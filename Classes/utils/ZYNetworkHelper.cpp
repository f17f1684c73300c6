#include "ZYNetworkHelper.h"

#include "CacheMgr.h"
#include "IndexReply.h"
#include "NSDictionaryUrlString.h"
#include "NSLog.h"
#include "NSString.h"
#include "Reachability.h"
#include "RunLoop.h"
#include "ReplyFields.h"
#include "ServiceHosts.h"
#include "ShareFun.h"
#include "SharedInstance.h"

#include <mutex>

namespace {

// The host of an address ("http://host:port/path" gives "host").
std::string hostOfUrl(const std::string& url) {
    std::string rest = url;
    if (auto scheme = rangeOfString(rest, "://")) rest = rest.substr(*scheme + 3);
    rest = rest.substr(0, rest.find_first_of("/?#"));
    if (auto at = rest.rfind('@'); at != std::string::npos) rest = rest.substr(at + 1);
    if (!rest.empty() && rest[0] == '[') return rest.substr(1, rest.find(']') - 1);
    return rest.substr(0, rest.find(':'));
}

Json parsedReply(const std::optional<std::string>& raw) {
    if (!raw) return Json();
    return JSONParse(*raw).value_or(Json());
}

// The reply code h.is as the one reply reader reads it; none without one.
std::optional<std::string> replyCode(const Json& reply) {
    const Json* h = jsonMember(reply, "h");
    if (!h || !h->is_object()) return std::nullopt;
    return ReplyFields::optionalText(*h, "is");
}
} // namespace

int RequestDescriptor::flagValue() const { return intValue(flag); }

Ref<ZYNetworkHelper> ZYNetworkHelper::shareZYNetworkHelper() {
    // Kept for the whole process.
    return SharedInstance<ZYNetworkHelper>::get([] {
        auto client = make<ZYNetworkHelper>();
        client->setMaxReplyBytes(static_cast<std::size_t>(
            ServiceHosts::integerForKey("MaxReplyBytes", kDefaultMaxReplyBytes, 1024, 1LL << 30)));
        return client;
    });
}

void ZYNetworkHelper::resetForTests() {
    Ref<ZYNetworkHelper> old = SharedInstance<ZYNetworkHelper>::reset();
    if (!old) return;
    old->cancelRequest();
    cancelPreviousPerformRequestsWithTarget(old.get());
}

std::string ZYNetworkHelper::cacheKeyFor(const std::string& url, const Json& params) {
    return params.is_null() ? url : urlEncodedStringCustom(params);
}

bool ZYNetworkHelper::isStorableReply(int httpStatus, const Json& reply) {
    if (httpStatus < 200 || httpStatus > 299) return false;
    const Json* h = jsonMember(reply, "h");
    if (!h || !h->is_object()) return false;
    return ReplyFields::text(*h, "is") == kSuccessCode;
}

bool ZYNetworkHelper::isUsableReply(const Json& envelope, const Json& reply) {
    // The requests whose stored reply a later start shows as it stands.
    const std::string name = ReplyFields::text(ReplyFields::objectOrEmpty(envelope, "h"), "pt");
    if (name == "index") return IndexReply::usable(reply);
    return true;
}

bool ZYNetworkHelper::isReachable(const std::string& url) const {
    // A service on this machine is reachable whatever the interfaces say.
    return Reachability::reachabilityWithHostName(hostOfUrl(url))->isReachable();
}

bool ZYNetworkHelper::isNetworkOk() const {
    switch (Reachability::reachabilityWithHostName(ServiceHosts::reachabilityHost())->currentReachabilityStatus()) {
    case ReachableViaWWAN: NSLog("3G/GPRS"); return true;
    case ReachableViaWiFi: NSLog("WIFI"); return true;
    case NotReachable: NSLog("当前无网络"); return false;
    }
    return false;
}

void ZYNetworkHelper::requestDataFromURL_withParams_withHelperDelegate_withFlag_withCache(
    const std::string& url, const Json& params, const Ref<ZYNetworkHelperDelegate>& delegate, int flag, bool useCache) {
    m_isRunning = true;
    m_hasChache = useCache;
    requestDataFromURL_withParams_withHelperDelegate_withFlag(url, params, delegate, flag);
}

void ZYNetworkHelper::requestDataFromURL_withParams_withHelperDelegate_withFlag(
    const std::string& url, const Json& params, const Ref<ZYNetworkHelperDelegate>& delegate, int flag) {
    if (!delegate) {
        NSLog("ZYNetworkHelper: a request without a delegate is dropped");
        return;
    }
    auto d = make<RequestDescriptor>();
    d->delegate = delegate;
    d->url1 = url;
    d->url2 = params;
    d->flag = std::to_string(flag);
    d->cacheKey = cacheKeyFor(url, params);

    const bool reachable = isReachable(url);
    if (!reachable && m_showError) {
        m_showError = false;
        ShareFun::showErrorNetwork();
    }

    auto cache = CacheMgr::sharedCacheMgr();
    if (m_hasChache) {
        if (!cache->check(d->cacheKey)) {
            const Json fresh = parsedReply(cache->getCache(d->cacheKey));
            if (!fresh.is_null()) {
                m_isRunning = false;
                delegate->didFinishDownloadData_withFlag(fresh, flag);
                return;
            }
        }
    } else {
        m_hasChache = true;
    }

    if (!reachable) {
        const std::optional<std::string> raw = cache->getCache(d->cacheKey);
        if (!raw) {
            m_isRunning = false;
            delegate->didFailed(flag);
            return;
        }
        const Json old = parsedReply(raw);
        if (!old.is_null()) {
            m_isRunning = false;
            delegate->didFinishDownloadData_withFlag(old, flag);
            return;
        }
    }
    enqueue(d);
}

void ZYNetworkHelper::requestImgFromURL_withParams_withHelperDelegate_withFlag(
    const std::string& url, const Json& params, const Ref<ZYNetworkHelperDelegate>& delegate, int flag) {
    if (!delegate) return;
    auto d = make<RequestDescriptor>();
    d->delegate = delegate;
    d->url1 = url;
    d->url2 = params;
    d->flag = std::to_string(flag);
    d->isImage = true;
    const Json* b = jsonMember(params, "b");
    const std::string file = b ? jsonString(*b, "file") : "";
    d->cacheKey = !file.empty() ? file : url + (params.is_null() ? "" : urlEncodedStringCustom(params));

    if (auto picture = CacheMgr::sharedCacheMgr()->getImage(d->cacheKey)) {
        performAfterDelay(selfRef(), 0.1, [d, bytes = *picture] { d->delegate->didFinishDownloadImg_withFlag(bytes, d->flagValue()); });
        return;
    }
    enqueue(d);
}

void ZYNetworkHelper::enqueue(const Ref<RequestDescriptor>& d) {
    if (m_requestArray.size() >= kMaxQueued) {
        // Refused, but not silently: the caller learns that nothing will come.
        NSLog("ZYNetworkHelper: queue full, request %s refused", d->flag.c_str());
        d->delegate->didFailed(d->flagValue());
        return;
    }
    m_requestArray.push_back(d);
    if (m_requestArray.size() == 1) {
        m_isRunning = true;
        startHead();
    }
}

void ZYNetworkHelper::startHead() {
    const Ref<RequestDescriptor> head = m_requestArray.front();
    NSURLRequest request = NSURLRequest::requestWithURL_cachePolicy_timeoutInterval(
        head->url1, NSURLRequestReloadIgnoringLocalCacheData, m_requestTimeoutInterval);
    if (!head->isImage) {
        request.setHTTPMethod("POST");
        // The envelope as a form value, so that "&", "+", "%" or "=" in user text stay text.
        // The cache key of a request with an envelope is already the envelope's JSON text.
        if (!head->url2.is_null()) request.setHTTPBody("p=" + percentEscape(head->cacheKey));
    }
    if (m_urlConnection) m_urlConnection->cancel();
    m_activeData.clear();
    m_httpStatus = 0;
    auto self = selfRef<ZYNetworkHelper>();
    // A reply is read as JSON on the loading thread: this thread receives the parsed value.
    m_urlConnection = head->isImage
                          ? NSURLConnection::connectionWithRequest_delegate(request, Weak<NSURLConnectionDelegate>(self))
                          : NSURLConnection::connectionReadingJsonWithRequest_delegate(
                                request, Weak<NSURLConnectionDelegate>(self), m_maxReplyBytes);
    stopTimer();
    // The time-out is a timer of the main loop itself: one is set and cancelled per request.
    m_timer = RunLoop::main().schedule(m_requestTimeoutInterval, [w = Weak<ZYNetworkHelper>(self)] {
        if (auto h = w.lock()) {
            h->m_timer = 0;
            h->handleTimer(nullptr);
        }
    });
}

void ZYNetworkHelper::stopTimer() {
    if (m_timer) RunLoop::main().cancel(m_timer);
    m_timer = 0;
}

void ZYNetworkHelper::connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) {
    if (connection != m_urlConnection.get()) return;
    m_activeData.clear();
    m_httpStatus = response.statusCode;
}

void ZYNetworkHelper::connection_didReceiveData(NSURLConnection* connection, const std::string& data) {
    takeData(connection, data, nullptr);
}

void ZYNetworkHelper::connection_didReceiveOwnedData(NSURLConnection* connection, std::string&& data) {
    takeData(connection, data, &data);
}

void ZYNetworkHelper::takeData(NSURLConnection* connection, const std::string& data, std::string* owned) {
    if (connection != m_urlConnection.get()) return;
    // The bound counts the decoded bytes, so a small compressed reply cannot grow without end.
    if (data.size() > m_maxReplyBytes - std::min(m_maxReplyBytes, m_activeData.size())) {
        NSLog("ZYNetworkHelper: reply larger than %zu bytes, cancelled", m_maxReplyBytes);
        fail(NSError{NSURLErrorDomain, NSURLErrorDataLengthExceedsMaximum, "reply too large"});
        return;
    }
    // The first block is taken whole, so that a reply of one block is never copied.
    if (owned && m_activeData.empty()) m_activeData = std::move(*owned);
    else m_activeData += data;
}

void ZYNetworkHelper::connectionDidFinishLoading(NSURLConnection* connection) {
    if (connection != m_urlConnection.get()) return;
    // The reply leaves the member (a callback below may start the next request).
    std::string data = std::move(m_activeData);
    m_activeData.clear();
    finishLoading(std::move(data), std::nullopt);
}

void ZYNetworkHelper::connection_didFinishLoadingJson(NSURLConnection* connection, std::string&& body, Json&& value) {
    if (connection != m_urlConnection.get()) return;
    m_activeData.clear();
    finishLoading(std::move(body), std::move(value));
}

void ZYNetworkHelper::finishLoading(std::string&& body, std::optional<Json>&& value) {
    stopTimer();
    m_urlConnection.reset();
    // The reply goes on to the reply cache without a copy.
    std::optional<std::string> reply(std::in_place, std::move(body));
    const std::string& data = *reply;
    const int status = m_httpStatus;
    if (m_requestArray.empty()) {
        m_isRunning = false;
        return;
    }
    const Ref<RequestDescriptor> head = m_requestArray.front();
    const int flag = head->flagValue();
    auto cache = CacheMgr::sharedCacheMgr();

    if (head->isImage) {
        if (status >= 200 && status <= 299 && !data.empty()) cache->saveImage_url_cache(data, head->cacheKey, kCacheLifetime);
        if (m_requestArray.size() == 1) m_isRunning = false;
        head->delegate->didFinishDownloadImg_withFlag(data, flag);
    } else {
        Json parsed = value ? std::move(*value) : JSONParse(data).value_or(Json());
        Ref<NetAction> action;
        if (const auto code = replyCode(parsed)) {
            for (const auto& a : m_actionArray)
                if (a && a->code() == *code) {
                    action = a;
                    break;
                }
        }
        const bool successful = isStorableReply(status, parsed);
        const bool usable = !successful || isUsableReply(head->url2, parsed);
        // Only a successful reply its screen can use may replace what is stored: an error
        // page, an error code, an empty body or an empty payload leaves the last good reply as
        // the offline answer.
        if (successful && usable) cache->setCache_tag_cache(std::move(reply), head->cacheKey, kCacheLifetime);
        if (m_requestArray.size() == 1) m_isRunning = false;
        if (!usable) {
            // Marked successful but of no use: the request fails, with the stored reply as its
            // fallback; the requests behind it go on.
            NSLog("ZYNetworkHelper: unusable reply to \"%s\"",
                  ReplyFields::text(ReplyFields::objectOrEmpty(head->url2, "h"), "pt").c_str());
            const Json cached = parsedReply(cache->getCache(head->cacheKey));
            if (!head->delegate->didFailedWithCache_withFlag(cached, flag)) head->delegate->didFailed(flag);
        } else if (action && action->targetAnswers()) {
            // The action takes the request over (the renewal replays or fails it), so the
            // delegate does not see this reply as data. Should the target be gone by then,
            // the request fails.
            auto copy = make<RequestDescriptor>(*head);
            copy->resultDict = std::move(parsed);
            Weak<NSObject> target = action->target();
            performAfterDelay(selfRef(), 0.1, [target, fn = action->action(), copy] {
                if (auto t = target.lock()) fn(t.get(), *copy);
                else copy->delegate->didFailed(copy->flagValue());
            });
        } else {
            head->delegate->didFinishDownloadData_withFlag(parsed, flag);
        }
        NSURLConnection::releaseOnLoadingThread(std::move(parsed));
    }

    if (!m_requestArray.empty() && m_requestArray.front() == head) m_requestArray.pop_front();
    if (!m_requestArray.empty()) performAfterDelay(selfRef(), 0, [this] { nextRequest(); });
    else m_isRunning = false;
}

void ZYNetworkHelper::connection_didFailWithError(NSURLConnection* connection, const NSError& error) {
    if (connection != m_urlConnection.get()) return;
    fail(error);
}

void ZYNetworkHelper::handleTimer(NSTimer*) {
    stopTimer();
    if (m_urlConnection) m_urlConnection->cancel();
    fail(NSError{"时间超时！", 256, "时间超时！"});
}

void ZYNetworkHelper::fail(const NSError& error) {
    stopTimer();
    if (m_urlConnection) m_urlConnection->cancel();
    m_urlConnection.reset();
    m_activeData.clear();
    alertWithErrorCode(error.code);
    if (m_requestArray.empty()) return;
    NSLog("ZYNetworkHelper: request failed: %s (%d)", error.domain.c_str(), error.code);

    // Every request of the queue hears of the failure, in order, once the queue is empty, so
    // that a request sent from one of these callbacks starts normally.
    std::deque<Ref<RequestDescriptor>> dropped;
    dropped.swap(m_requestArray);
    m_isRunning = false;
    auto cache = CacheMgr::sharedCacheMgr();
    for (const auto& d : dropped) {
        const int flag = d->flagValue();
        const Json cached = d->isImage ? Json() : parsedReply(cache->getCache(d->cacheKey));
        if (!d->delegate->didFailedWithCache_withFlag(cached, flag)) d->delegate->didFailed(flag);
    }
}

void ZYNetworkHelper::nextRequest() {
    if (m_requestArray.empty()) {
        m_isRunning = false;
        return;
    }
    if (!m_urlConnection) startHead();
}

Json ZYNetworkHelper::getCache_withParams(const std::string& url, const Json& params) const {
    return parsedReply(CacheMgr::sharedCacheMgr()->getCache(cacheKeyFor(url, params)));
}

void ZYNetworkHelper::clearCacheWithParams_withParams(const std::string& url, const Json& params) {
    CacheMgr::sharedCacheMgr()->clearCache(cacheKeyFor(url, params));
}

void ZYNetworkHelper::cancelRequest() {
    stopTimer();
    if (m_urlConnection) m_urlConnection->cancel();
    m_urlConnection.reset();
    m_activeData.clear();
    m_requestArray.clear();
    m_isRunning = false;
}

void ZYNetworkHelper::cancelRequestsForDelegate(const ZYNetworkHelperDelegate* delegate) {
    if (!delegate || m_requestArray.empty()) return;
    // Released when this returns: a dropped request may hold the last reference to its delegate.
    std::vector<Ref<RequestDescriptor>> dropped;
    const bool headIsOwn = m_requestArray.front()->delegate.get() == delegate;
    for (auto it = m_requestArray.begin() + 1; it != m_requestArray.end();) {
        if ((*it)->delegate.get() == delegate) {
            dropped.push_back(*it);
            it = m_requestArray.erase(it);
        } else {
            ++it;
        }
    }
    if (!headIsOwn) return;
    stopTimer();
    if (m_urlConnection) m_urlConnection->cancel();
    m_urlConnection.reset();
    m_activeData.clear();
    dropped.push_back(m_requestArray.front());
    m_requestArray.pop_front();
    if (m_requestArray.empty()) m_isRunning = false;
    else startHead();
}
