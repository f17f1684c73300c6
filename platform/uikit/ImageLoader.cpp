/*
 * Looks a picture up in memory, then on disk, then on the network, and keeps what it finds in the
 * faster stores. The memory cache is a map whose entries point into a recency list, with m_bytes
 * as the sum of their sizes, so the three must change together. Downloads of one address are
 * joined through m_pending, whose callbacks finish() takes out and calls on success and failure
 * alike.
 */
#include "ImageLoader.h"

#include "NSLog.h"
#include "NSPaths.h"
#include "NSURLConnection.h"
#include "RunLoop.h"

#include <cairo.h>
#include <cstdio>
#include <filesystem>

Ref<ImageLoader> ImageLoader::shared() {
    static Ref<ImageLoader> l = make<ImageLoader>();
    return l;
}

// File names come from a hash of the address, so no address can name a path.
std::string ImageLoader::cachePathForURL(const std::string& url) const {
    // Each byte is mixed in by xor and a multiplication that wraps at 64 bits. The result must
    // stay the same between runs: other constants would leave the files already on disk unfound.
    std::uint64_t h = 1469598103934665603ull;
    for (unsigned char c : url) {
        h ^= c;
        h *= 1099511628211ull;
    }
    char name[32];
    std::snprintf(name, sizeof name, "%016llx.img", static_cast<unsigned long long>(h));
    return NSCachesDirectory() + "/images/" + name;
}

void ImageLoader::forget(std::map<std::string, Remembered>::iterator it) {
    m_bytes -= it->second.bytes;
    // The list node goes before the map entry, because the entry holds the iterator to it.
    m_recent.erase(it->second.recent);
    m_memory.erase(it);
}

void ImageLoader::remember(const std::string& url, const Ref<UIImage>& img) {
    auto it = m_memory.find(url);
    if (it != m_memory.end()) forget(it);
    // Four bytes a pixel, so 100 × 50 pixels count as 20,000.
    const std::size_t bytes = std::size_t(img->pixelWidth()) * std::size_t(img->pixelHeight()) * 4;
    m_recent.push_front(url);
    m_memory[url] = Remembered{img, m_recent.begin(), bytes};
    m_bytes += bytes;
    // The caller still holds img, so this pass can't drop the picture just added.
    trimMemory();
}

void ImageLoader::trimMemory() {
    // From the least recently used towards the most recent.
    for (auto r = m_recent.end(); r != m_recent.begin() && m_bytes > m_budget;) {
        --r;
        auto it = m_memory.find(*r);
        // In use, by a view or through its pixels by a derived (stretchable) copy: kept.
        const Ref<UIImage>& image = it->second.image;
        // A copy instead of the reference would itself raise the count above 1 and keep
        // everything. With a budget of 4 and sizes 2, 3 (held) and 1 from newest to oldest, the
        // total falls from 6 to 5, the held one is skipped, and dropping the newest leaves 3.
        if (image.use_count() > 1 || cairo_surface_get_reference_count(image->surface()) > 1) continue;
        m_bytes -= it->second.bytes;
        m_memory.erase(it);
        r = m_recent.erase(r);
    }
}

Ref<UIImage> ImageLoader::cachedImageForURL(const std::string& url) {
    if (auto img = memoryImageForURL(url)) return img;
    auto bytes = readFileContents(cachePathForURL(url));
    if (!bytes) return nullptr;
    auto img = UIImage::imageWithData(*bytes);
    if (img) remember(url, img);
    return img;
}

Ref<UIImage> ImageLoader::memoryImageForURL(const std::string& url) {
    auto it = m_memory.find(url);
    if (it == m_memory.end()) return nullptr;
    // splice moves the node without invalidating the stored iterator.
    m_recent.splice(m_recent.begin(), m_recent, it->second.recent);
    return it->second.image;
}

void ImageLoader::clearDiskCache() {
    std::error_code ec;
    std::filesystem::remove_all(NSCachesDirectory() + "/images", ec);
    clearMemoryCache();
}

void ImageLoader::removeImageForURL(const std::string& url) {
    auto it = m_memory.find(url);
    if (it != m_memory.end()) forget(it);
    std::error_code ec;
    std::filesystem::remove(cachePathForURL(url), ec);
}

void ImageLoader::loadImageWithURL(const std::string& url, std::function<void(const Ref<UIImage>&)> done) {
    if (auto img = cachedImageForURL(url)) {
        RunLoop::main().schedule(0, [done, img] { done(img); });
        return;
    }
    auto& waiting = m_pending[url];
    waiting.push_back(std::move(done));
    if (waiting.size() > 1) return; // already on its way
    Weak<ImageLoader> weak = selfRef<ImageLoader>();
    NSURLConnection::sendAsynchronousRequest(
        NSURLRequest::requestWithURL(url),
        [weak, url](const NSHTTPURLResponse& response, const std::string& data, const std::optional<NSError>& error) {
            auto self = weak.lock();
            if (!self) return;
            Ref<UIImage> img;
            if (!error && response.statusCode == 200) img = UIImage::imageWithData(data);
            if (img) {
                std::error_code ec;
                std::filesystem::create_directories(NSCachesDirectory() + "/images", ec);
                // The bytes are stored as received. A failed write costs the disk copy alone: the
                // picture is still remembered and delivered.
                if (!writeFileAtomically(self->cachePathForURL(url), data, 0600, WriteDurability::FileOnly))
                    NSLog("ImageLoader: cannot cache %s", url.c_str());
                self->remember(url, img);
            }
            self->finish(url, img);
        });
}

void ImageLoader::finish(const std::string& url, const Ref<UIImage>& img) {
    auto it = m_pending.find(url);
    if (it == m_pending.end()) return;
    auto callbacks = std::move(it->second);
    // Erased before the callbacks run, so one that asks for the same address again gets a fresh
    // entry, not one about to be removed.
    m_pending.erase(it);
    for (auto& cb : callbacks) cb(img);
}

void ImageLoader::loadImageWithURL_observer(const std::string& url, const Weak<ImageLoaderObserver>& observer) {
    Weak<ImageLoader> weak = selfRef<ImageLoader>();
    loadImageWithURL(url, [weak, observer, url](const Ref<UIImage>& img) {
        auto self = weak.lock();
        auto o = observer.lock();
        if (!self || !o) return;
        if (img) o->imageLoader_didLoadImage_forURL(self.get(), img, url);
        else o->imageLoader_didFailForURL(self.get(), url);
    });
}
