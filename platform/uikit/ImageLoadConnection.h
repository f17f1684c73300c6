#pragma once
// The image loader's one-shot download: the bytes of one http or https address, or a
// failure, delivered to the delegate on the main run loop. The connection keeps itself alive
// while it loads; once cancelled it says nothing more. An address of another scheme and an
// answer other than 2xx are failures.
#include "NSURLConnection.h"

#include <string>

class ImageLoadConnection;

class ImageLoadConnectionDelegate {
public:
    virtual ~ImageLoadConnectionDelegate() = default;
    // The bytes are in connection->responseData().
    virtual void imageLoadConnectionDidFinishLoading(ImageLoadConnection* connection) {}
    virtual void imageLoadConnection_didFailWithError(ImageLoadConnection* connection, const NSError& error) {}
};

class ImageLoadConnection : public NSObject, public NSURLConnectionDelegate {
public:
    ImageLoadConnection(const std::string& url, const Weak<ImageLoadConnectionDelegate>& delegate);
    ~ImageLoadConnection() override;
    static Ref<ImageLoadConnection> connectionWithImageURL_delegate(const std::string& url,
                                                                   const Weak<ImageLoadConnectionDelegate>& delegate);

    // Starts the download (once).
    void start();
    // Stops it; no callback follows.
    void cancel();

    const std::string& imageURL() const { return m_url; }
    const std::string& responseData() const { return m_data; }
    int statusCode() const { return m_response.statusCode; }
    bool isLoading() const { return m_started && !m_done; }
    bool isCancelled() const { return m_cancelled; }
    double timeoutInterval() const { return m_timeout; }
    void setTimeoutInterval(double s) { m_timeout = s; }

    void connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) override;
    void connection_didReceiveData(NSURLConnection*, const std::string& data) override;
    void connectionDidFinishLoading(NSURLConnection*) override;
    void connection_didFailWithError(NSURLConnection*, const NSError& error) override;

    std::string description() const override { return "<ImageLoadConnection " + m_url + ">"; }

private:
    void fail(const NSError& error);
    std::string m_url;
    Weak<ImageLoadConnectionDelegate> m_delegate;
    Ref<NSURLConnection> m_connection;
    Ref<ImageLoadConnection> m_self; // alive while loading
    NSHTTPURLResponse m_response;
    std::string m_data;
    double m_timeout = 30;
    bool m_started = false, m_done = false, m_cancelled = false;
};
