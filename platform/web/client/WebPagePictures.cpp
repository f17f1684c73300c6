/*
 * Turns a picture source into a file of raw pixels away from the caller, then passes it to a
 * callback on the main run loop. WebPagePrepare queues the source with its callback; a detached
 * thread takes jobs in the order queued, runs prepare on each and posts the callback. One mutex
 * guards the queue and the start flag, and is released before any decoding.
 */
#include "WebPagePictures.h"

#include "NSPaths.h"
#include "RunLoop.h"
#include "WebPageProtocol.h"

#include <cairo.h>
#include <unistd.h>

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Bytes that fail to decode end in nothing: the path is tried only when no bytes were given.
std::optional<WebPagePicture> prepare(WebPagePictureSource& source) {
    WebPagePicture out;
    Ref<UIImage> image = source.image;
    if (!image && source.bytes) {
        image = UIImage::imageWithData(*source.bytes);
        // Written only once the bytes have decoded; a failed write is ignored and the picture is
        // still used.
        if (image && !source.keepAt.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(std::filesystem::path(source.keepAt).parent_path(), ec);
            writeFileAtomically(source.keepAt, *source.bytes, 0600, WriteDurability::FileOnly);
        }
        out.image = image;
    } else if (!image && !source.path.empty()) {
        image = UIImage::imageWithContentsOfFile(source.path);
        out.image = image;
    }
    source.bytes.reset();
    // A 1000 by 500 picture counts as 2,000,000 bytes, so a keepUpTo of 1,500,000 drops it here.
    // The local `image` keeps the surface alive for the copy below.
    if (out.image && std::size_t(out.image->pixelWidth()) * std::size_t(out.image->pixelHeight()) * 4 > source.keepUpTo) out.image.reset();
    cairo_surface_t* s = image ? image->surface() : nullptr;
    if (!s || cairo_image_surface_get_format(s) != CAIRO_FORMAT_ARGB32) return std::nullopt;
    if (!source.image) cairo_surface_flush(s); // (one handed in is flushed, and may be drawn meanwhile)
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s), stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    // (A picture past what a request carries is not shown.)
    const std::size_t bytes = std::size_t(stride) * std::size_t(h);
    if (!data || w <= 0 || h <= 0 || w > WebPageBounds::kImageSide || h > WebPageBounds::kImageSide || bytes > WebPageBounds::kImageBytes)
        return std::nullopt;
    // A short write counts as failure.
    out.fd = WebPageDataFile(bytes, [&](int fd) { return pwrite(fd, data, bytes, 0) == ssize_t(bytes); });
    if (out.fd < 0) return std::nullopt;
    out.pixelWidth = w;
    out.pixelHeight = h;
    out.stride = stride;
    out.scale = image->scale();
    return out;
}

// The thread: started with the first picture, kept for the process's life.
class Preparer {
public:
    static Preparer& shared() {
        static auto* p = new Preparer;
        return *p;
    }
    void add(WebPagePictureSource source, std::function<void(std::optional<WebPagePicture>&)> done) {
        // Counted before queuing, as the thread may reach endAwaited before this method returns.
        RunLoop::main().beginAwaited();
        std::unique_lock<std::mutex> lock(m_mutex);
        if (!m_started) {
            try {
                std::thread([this] { run(); }).detach();
                m_started = true;
            } catch (const std::system_error&) { // no thread: made ready here
                // m_started stays false, so the next picture tries for a thread again.
                lock.unlock();
                finish(source, std::move(done));
                return;
            }
        }
        m_jobs.emplace_back(std::move(source), std::move(done));
        m_wake.notify_one();
    }

private:
    void run() {
        for (;;) {
            std::pair<WebPagePictureSource, std::function<void(std::optional<WebPagePicture>&)>> job;
            {
                std::unique_lock<std::mutex> lock(m_mutex);
                // The condition also covers a notify sent before this thread began to wait.
                m_wake.wait(lock, [this] { return !m_jobs.empty(); });
                job = std::move(m_jobs.front());
                m_jobs.pop_front();
            }
            finish(job.first, std::move(job.second));
        }
    }
    static void finish(WebPagePictureSource& source, std::function<void(std::optional<WebPagePicture>&)> done) {
        auto picture = std::make_shared<std::optional<WebPagePicture>>(prepare(source));
        source = {};
        // The file is closed with the task, once `done` ran (or when a loop reset drops it).
        struct Closer {
            std::shared_ptr<std::optional<WebPagePicture>> p;
            // `done` gets the picture by reference: setting its fd to -1 there keeps the file
            // open.
            ~Closer() {
                if (p && *p && (*p)->fd >= 0) close((*p)->fd);
            }
        };
        auto closer = std::make_shared<Closer>();
        closer->p = picture;
        RunLoop::main().post([done = std::move(done), picture, closer] { done(*picture); });
        // Ended only after the post, so the main loop has no gap in which the work seems over but
        // the callback is not yet queued.
        RunLoop::main().endAwaited();
    }
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::pair<WebPagePictureSource, std::function<void(std::optional<WebPagePicture>&)>>> m_jobs;
    bool m_started = false;
};

} // namespace

void WebPagePrepare(WebPagePictureSource source, std::function<void(std::optional<WebPagePicture>&)> done) {
    Preparer::shared().add(std::move(source), std::move(done));
}
