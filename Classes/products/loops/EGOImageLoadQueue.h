#pragma once
// The image loops' downloader: pictures by address through the image loader and its disk
// cache, at most four at a time and the rest waiting in order, each result handed back on the
// main thread with the tag the caller gave and the queue's generation at the time it was
// queued (so that a caller that replaced its frames can drop what belongs to the old ones).
// Only answers of HTTP 200 that decode as a picture are cached and reported as loaded.
#include "NSObject.h"
#include "NSURLRequest.h"
#include "UIImage.h"

#include <deque>
#include <string>

class EGOImageLoadQueue;

class EGOImageLoadQueueDelegate {
public:
    virtual ~EGOImageLoadQueueDelegate() = default;
    virtual void aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) {}
    virtual void aLoadConnection_didFailWithError(int tag, const NSError& error, unsigned generation) {}
};

class EGOImageLoadQueue : public NSObject {
public:
    static constexpr int kMaxRunning = 4;

    EGOImageLoadQueue() = default;
    ~EGOImageLoadQueue() override;

    void addDownImageWithURL_andTag(const std::string& url, int tag);
    // Drops every fetch that has not started; started ones still report.
    void cancel();
    void clearCacheForURL(const std::string& url);
    // The disk cache's name of the full address (the same in every run).
    static std::string keyForURL(const std::string& url);

    Ref<EGOImageLoadQueueDelegate> delegate() const { return m_delegate.lock(); }
    void setDelegate(const Ref<EGOImageLoadQueueDelegate>& d) { m_delegate = d; }
    // Carried by every fetch queued from now on.
    unsigned generation() const { return m_generation; }
    void setGeneration(unsigned g) { m_generation = g; }
    std::size_t waitingCount() const { return m_waiting.size(); }
    int runningCount() const { return m_running; }

    std::string description() const override { return "<EGOImageLoadQueue>"; }

private:
    struct Fetch {
        std::string url;
        int tag = 0;
        unsigned generation = 0;
    };
    void startWaiting();
    void finished(const Fetch& fetch, const Ref<UIImage>& image);
    void successCallBack(const Fetch& fetch, const Ref<UIImage>& image);
    void failedCallBack(const Fetch& fetch, const NSError& error);

    Weak<EGOImageLoadQueueDelegate> m_delegate;
    std::deque<Fetch> m_waiting;
    int m_running = 0;
    unsigned m_generation = 0;
};
