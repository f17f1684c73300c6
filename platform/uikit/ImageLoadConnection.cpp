/*
 * Runs one download through NSURLConnection and turns its callbacks into a single call on the
 * delegate. start() opens the connection, the response and data callbacks gather the answer, and
 * connectionDidFinishLoading or fail() ends it. m_done is set before the delegate hears anything,
 * so a second ending is dropped. m_self, set in start(), is given up on finish, failure and cancel
 * alike.
 */
#include "ImageLoadConnection.h"

#include "NSString.h"
#include "RunLoop.h"

namespace {
bool isWebAddress(const std::string& url) {
    const std::string lower = lowercaseString(url.substr(0, 8));
    return hasPrefix(lower, "http://") || hasPrefix(lower, "https://");
}
} // namespace

ImageLoadConnection::ImageLoadConnection(const std::string& url, const Weak<ImageLoadConnectionDelegate>& delegate)
    : m_url(url), m_delegate(delegate) {}

ImageLoadConnection::~ImageLoadConnection() {
    if (m_connection) m_connection->cancel();
}

Ref<ImageLoadConnection> ImageLoadConnection::connectionWithImageURL_delegate(const std::string& url,
                                                                             const Weak<ImageLoadConnectionDelegate>& delegate) {
    return make<ImageLoadConnection>(url, delegate);
}

void ImageLoadConnection::start() {
    if (m_started || m_cancelled) return;
    m_started = true;
    m_self = selfRef<ImageLoadConnection>();
    if (!isWebAddress(m_url)) {
        Weak<ImageLoadConnection> weak = m_self;
        // Failing from the run loop lets start() return before the delegate is called; a cancel()
        // in between still silences it through the check in fail().
        RunLoop::main().schedule(0, [weak] {
            if (auto self = weak.lock())
                self->fail(NSError{NSURLErrorDomain, NSURLErrorUnsupportedURL, "unsupported URL"});
        });
        return;
    }
    NSURLRequest request = NSURLRequest::requestWithURL(m_url);
    request.setTimeoutInterval(m_timeout);
    m_connection = NSURLConnection::connectionWithRequest_delegate(request, selfRef<ImageLoadConnection>());
}

void ImageLoadConnection::cancel() {
    m_cancelled = true;
    m_done = true;
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    // Comes last, since this may be the final reference to the object.
    m_self.reset();
}

void ImageLoadConnection::connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) {
    m_response = response;
    m_data.clear();
}

void ImageLoadConnection::connection_didReceiveData(NSURLConnection*, const std::string& data) { m_data += data; }

void ImageLoadConnection::connectionDidFinishLoading(NSURLConnection*) {
    if (m_cancelled || m_done) return;
    if (m_response.statusCode < 200 || m_response.statusCode > 299) {
        fail(NSError{NSURLErrorDomain, NSURLErrorUnknown, "HTTP " + std::to_string(m_response.statusCode)});
        return;
    }
    m_done = true;
    m_connection.reset();
    // Held in a local until return, so a delegate that drops its own reference in the callback
    // doesn't destroy the object under it.
    auto keep = std::move(m_self);
    if (auto d = m_delegate.lock()) d->imageLoadConnectionDidFinishLoading(this);
}

void ImageLoadConnection::connection_didFailWithError(NSURLConnection*, const NSError& error) { fail(error); }

void ImageLoadConnection::fail(const NSError& error) {
    if (m_cancelled || m_done) return;
    m_done = true;
    m_connection.reset();
    auto keep = std::move(m_self);
    if (auto d = m_delegate.lock()) d->imageLoadConnection_didFailWithError(this, error);
}
