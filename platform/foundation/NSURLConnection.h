#pragma once
// URL loading on libcurl. Connections run their transfers on one loading thread of the
// process, which keeps network connections open for a short while for the next transfer, and
// deliver every callback on the main run loop, in order: response, data blocks, then finish
// or failure. GET follows redirects, POST does not. A POST is sent once at most: when a kept
// network connection turns out dead after it was sent, it fails as a lost connection. A connection keeps itself alive while it
// runs; its delegate is held weakly and checked before each call. After cancel() (on the
// main thread) no callback is made, not even one already posted. A transfer in flight counts
// as background work of NSThread; when the process exits, transfers still running are
// stopped so that the exit does not wait for them.
#include "Json.h"
#include "NSObject.h"
#include "NSURLRequest.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

class NSURLConnection;

// Every callback is optional.
class NSURLConnectionDelegate {
public:
    virtual ~NSURLConnectionDelegate() = default;
    virtual void connection_didReceiveResponse(NSURLConnection* connection, const NSHTTPURLResponse& response) {}
    virtual void connection_didReceiveData(NSURLConnection* connection, const std::string& data) {}
    // The data block handed over to keep (the connection makes this call); by default it
    // goes on to connection_didReceiveData.
    virtual void connection_didReceiveOwnedData(NSURLConnection* connection, std::string&& data) {
        connection_didReceiveData(connection, data);
    }
    virtual void connectionDidFinishLoading(NSURLConnection* connection) {}
    // The end of a connection that reads its reply as JSON: the whole body and its value (null
    // when the body is not JSON), both handed over. By default the body goes on as one data
    // block, followed by connectionDidFinishLoading.
    virtual void connection_didFinishLoadingJson(NSURLConnection* connection, std::string&& body, Json&& value) {
        if (!body.empty()) connection_didReceiveOwnedData(connection, std::move(body));
        connectionDidFinishLoading(connection);
    }
    virtual void connection_didFailWithError(NSURLConnection* connection, const NSError& error) {}
};

class NSURLConnection : public NSObject {
public:
    using Completion =
        std::function<void(const NSHTTPURLResponse& response, const std::string& data, const std::optional<NSError>& error)>;

    // A connection that has started loading.
    static Ref<NSURLConnection> connectionWithRequest_delegate(const NSURLRequest& request,
                                                               const Weak<NSURLConnectionDelegate>& delegate);
    static Ref<NSURLConnection> connectionWithRequest_delegate_startImmediately(
        const NSURLRequest& request, const Weak<NSURLConnectionDelegate>& delegate, bool startImmediately);

    // A started connection whose reply is read whole as JSON on the loading thread, so that the
    // main thread only receives the parsed value: its delegate hears the response, then at once
    // connection_didFinishLoadingJson (no data blocks), or a failure (after the response when
    // one came). A body growing beyond
    // maxBytes (counted decoded) fails as NSURLErrorDataLengthExceedsMaximum.
    static Ref<NSURLConnection> connectionReadingJsonWithRequest_delegate(const NSURLRequest& request,
                                                                        const Weak<NSURLConnectionDelegate>& delegate,
                                                                        std::size_t maxBytes);

    // Loads the request and calls completion once on the main run loop: with the response
    // and the whole body, or with an error (and whatever response had arrived). The returned
    // connection may be ignored, or kept to cancel it.
    static Ref<NSURLConnection> sendAsynchronousRequest(const NSURLRequest& request, Completion completion);

    // Loads the request on the calling thread and waits for it (never on the main thread of
    // a screen that must stay responsive). Returns the body, or nullopt with *error set.
    static std::optional<std::string> sendSynchronousRequest(const NSURLRequest& request,
                                                            NSHTTPURLResponse* response, NSError* error);

    // Starts loading (once; a cancelled connection does not start again).
    void start();
    // Stops loading; no callback follows. Main thread.
    void cancel();
    bool isCancelled() const { return m_cancelled; }
    // Started and neither finished, failed nor cancelled.
    bool isLoading() const { return m_started && !m_done && !m_cancelled; }
    // Connections of the process loading now (started, not yet finished, failed or cancelled):
    // a test on the manual clock lets them answer before it moves the clock on.
    static int loadingCount();
    const NSURLRequest& originalRequest() const { return m_request; }

    // Frees a reply's value on the loading thread (any thread may call this), so that the
    // thread that read it does not spend the time; without a loading thread the caller keeps it.
    static void releaseOnLoadingThread(Json&& value);

    // How many times the process-wide curl_global_init has run (once at most).
    static int curlGlobalInitCount();

    std::string description() const override { return "<NSURLConnection " + m_request.URL() + ">"; }

    // Use the static constructors.
    NSURLConnection(const NSURLRequest& request, const Weak<NSURLConnectionDelegate>& delegate)
        : m_request(request), m_delegate(delegate) {}
    ~NSURLConnection() override;

private:
    friend class NSURLLoader;
    // Runs call on the main run loop unless the connection is cancelled or done by then.
    // `call` is invoked as call(NSURLConnection*, NSURLConnectionDelegate*); defined where used.
    template <class Call>
    std::function<void()> delivery(Call call, bool final);

    NSURLRequest m_request;
    Weak<NSURLConnectionDelegate> m_delegate;
    Ref<NSObject> m_ownedDelegate; // the delegate of sendAsynchronousRequest
    bool m_started = false;
    bool m_done = false; // main thread: the final callback was delivered
    bool m_followsRedirects = true; // fixed at start: the delegate may decide on redirects
    std::optional<std::size_t> m_readsJson; // the reply's bound when it is read as JSON
    std::atomic<bool> m_cancelled{false};
    std::atomic<bool> m_counted{false}; // counted in loadingCount()
    void uncount();
};
