/*
 * Queued fetches pass from a waiting list to the shared image loader as slots come free, and each
 * outcome goes to the delegate. Every completion frees its slot and starts the next fetch, so the
 * queue drains itself without a timer. It expects to be used from one thread, as its counters have
 * no lock.
 */
#include "EGOImageLoadQueue.h"

#include "ImageLoader.h"
#include "NSLog.h"

#include <filesystem>

EGOImageLoadQueue::~EGOImageLoadQueue() {
    m_delegate.reset();
    m_waiting.clear();
}

std::string EGOImageLoadQueue::keyForURL(const std::string& url) {
    return std::filesystem::path(ImageLoader::shared()->cachePathForURL(url)).filename().string();
}

void EGOImageLoadQueue::addDownImageWithURL_andTag(const std::string& url, int tag) {
    // The generation is copied now, so a later setGeneration does not relabel this fetch.
    m_waiting.push_back(Fetch{url, tag, m_generation});
    startWaiting();
}

void EGOImageLoadQueue::cancel() { m_waiting.clear(); }

void EGOImageLoadQueue::clearCacheForURL(const std::string& url) { ImageLoader::shared()->removeImageForURL(url); }

void EGOImageLoadQueue::startWaiting() {
    // With six fetches queued, four start and two wait; each completion lets one more go.
    while (m_running < kMaxRunning && !m_waiting.empty()) {
        Fetch fetch = m_waiting.front();
        m_waiting.pop_front();
        ++m_running;
        // A weak reference lets the queue die during a load; the late result is then ignored.
        Weak<EGOImageLoadQueue> weak = selfRef<EGOImageLoadQueue>();
        ImageLoader::shared()->loadImageWithURL(fetch.url, [weak, fetch](const Ref<UIImage>& image) {
            if (auto self = weak.lock()) self->finished(fetch, image);
        });
    }
}

void EGOImageLoadQueue::finished(const Fetch& fetch, const Ref<UIImage>& image) {
    // The delegate may release the queue during its callback; this reference keeps it alive until
    // startWaiting returns.
    auto keep = selfRef<EGOImageLoadQueue>();
    --m_running;
    if (image) successCallBack(fetch, image);
    else failedCallBack(fetch, NSError{"EGOImageLoadQueue", -1, "图片下载失败"});
    startWaiting();
}

void EGOImageLoadQueue::successCallBack(const Fetch& fetch, const Ref<UIImage>& image) {
    if (auto d = delegate()) d->aLoadConnectionDidFinishLoading_andTag(image, fetch.tag, fetch.generation);
}

void EGOImageLoadQueue::failedCallBack(const Fetch& fetch, const NSError& error) {
    NSLog("EGOImageLoadQueue: %s failed", fetch.url.c_str());
    if (auto d = delegate()) d->aLoadConnection_didFailWithError(fetch.tag, error, fetch.generation);
}
