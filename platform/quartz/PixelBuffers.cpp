#include "PixelBuffers.h"

#include "RunLoop.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>

namespace {

// Below this a buffer comes from the heap's free lists anyway.
constexpr std::size_t kPooledBytes = 256 * 1024;

// A buffer nothing has asked for again this long after it was freed goes back to the system:
// frames and screen changes in quick succession find theirs, and a screen left at rest does
// not hold a frame's worth of pages it is not using.
constexpr double kIdleSeconds = 2.0;

struct PooledBuffer {
    unsigned char* data;
    std::size_t size;
    double idleSince = 0;
};

struct PixelPool {
    std::mutex mutex;
    std::deque<PooledBuffer> idle; // the most recently freed first
    std::size_t idleBytes = 0;
    // One frame of a 640 × 1136 screen (2.8 MB) and a little: the buffer that comes back
    // every frame, without holding a second frame's pages while nothing needs them.
    std::size_t budget = 3u << 20;
    std::size_t reused = 0, allocated = 0;
    RunLoop::TimerId expiry = 0; // the pending check for buffers idle too long

    unsigned char* take(std::size_t size) {
        unsigned char* data = nullptr;
        {
            std::lock_guard<std::mutex> lock(mutex);
            for (auto it = idle.begin(); it != idle.end(); ++it)
                if (it->size == size) {
                    data = it->data;
                    idleBytes -= size;
                    idle.erase(it);
                    ++reused;
                    break;
                }
            if (!data) ++allocated;
        }
        // Cleared as a new surface is; a buffer used again has its pages already.
        if (data) std::memset(data, 0, size);
        else data = static_cast<unsigned char*>(std::calloc(1, size));
        return data;
    }
    void give(PooledBuffer b) {
        std::deque<PooledBuffer> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            b.idleSince = RunLoop::main().now();
            idle.push_front(b);
            idleBytes += b.size;
            trimLocked(dropped);
            if (!idle.empty()) expireLaterLocked(kIdleSeconds);
        }
        for (auto& d : dropped) std::free(d.data);
    }
    // One check at a time, on the main run loop, when the oldest idle buffer comes of age.
    void expireLaterLocked(double delay) {
        RunLoop& loop = RunLoop::main();
        if (loop.isScheduled(expiry)) return;
        expiry = loop.schedule(delay, [this] { expire(); });
    }
    void expire() {
        std::deque<PooledBuffer> dropped;
        {
            std::lock_guard<std::mutex> lock(mutex);
            expiry = 0;
            const double now = RunLoop::main().now();
            // The most recently freed first: the aged ones are at the back.
            while (!idle.empty() && now - idle.back().idleSince >= kIdleSeconds) dropOldestLocked(dropped);
            if (!idle.empty()) expireLaterLocked(std::max(0.0, idle.back().idleSince + kIdleSeconds - now));
        }
        for (auto& d : dropped) std::free(d.data);
    }
    void trimLocked(std::deque<PooledBuffer>& dropped) {
        while (idleBytes > budget && !idle.empty()) dropOldestLocked(dropped);
    }
    // The buffer freed longest ago leaves the pool; the caller frees it after the lock.
    void dropOldestLocked(std::deque<PooledBuffer>& dropped) {
        idleBytes -= idle.back().size;
        dropped.push_back(idle.back());
        idle.pop_back();
    }
};

// Never destroyed: surfaces freed at exit still hand their buffers back.
PixelPool& pixelPool() {
    static auto* p = new PixelPool;
    return *p;
}

const cairo_user_data_key_t kPooledBufferKey{};

void givePixelsBack(void* p) {
    auto* b = static_cast<PooledBuffer*>(p);
    pixelPool().give(*b);
    delete b;
}

} // namespace

cairo_surface_t* PixelBuffersCreateSurface(cairo_format_t format, int w, int h) {
    const int stride = w > 0 && h > 0 ? cairo_format_stride_for_width(format, w) : -1;
    if (stride <= 0 || std::size_t(stride) * std::size_t(h) < kPooledBytes)
        return cairo_image_surface_create(format, w, h);
    const std::size_t size = std::size_t(stride) * std::size_t(h);
    unsigned char* data = pixelPool().take(size);
    if (!data) return cairo_image_surface_create(format, w, h); // cairo reports the failure
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, format, w, h, stride);
    auto* b = new PooledBuffer{data, size};
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS ||
        cairo_surface_set_user_data(s, &kPooledBufferKey, b, givePixelsBack) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        std::free(data);
        delete b;
        return cairo_image_surface_create(format, w, h);
    }
    return s;
}

namespace {
// One of the pool's figures, read under its lock.
std::size_t poolFigure(std::size_t PixelPool::*figure) {
    std::lock_guard<std::mutex> lock(pixelPool().mutex);
    return pixelPool().*figure;
}
} // namespace

std::size_t PixelBuffersIdleBytes() { return poolFigure(&PixelPool::idleBytes); }
std::size_t PixelBuffersBudget() { return poolFigure(&PixelPool::budget); }
std::size_t PixelBuffersReused() { return poolFigure(&PixelPool::reused); }
std::size_t PixelBuffersAllocated() { return poolFigure(&PixelPool::allocated); }

void PixelBuffersSetBudget(std::size_t bytes) {
    std::deque<PooledBuffer> dropped;
    {
        std::lock_guard<std::mutex> lock(pixelPool().mutex);
        pixelPool().budget = bytes;
        pixelPool().trimLocked(dropped);
    }
    for (auto& d : dropped) std::free(d.data);
}
