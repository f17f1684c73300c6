#pragma once
// The image loader: pictures by address, kept in memory and on disk under Library/Caches, so
// a picture loads from the network once. Callbacks come on the main run loop.
#include "NSObject.h"
#include "UIImage.h"

#include <functional>
#include <list>
#include <map>
#include <string>
#include <vector>

class ImageLoader;

class ImageLoaderObserver {
public:
    virtual ~ImageLoaderObserver() = default;
    virtual void imageLoader_didLoadImage_forURL(ImageLoader*, const Ref<UIImage>& image, const std::string& url) {}
    virtual void imageLoader_didFailForURL(ImageLoader*, const std::string& url) {}
};

class ImageLoader : public NSObject {
public:
    // The memory cache's budget in decoded bytes: beyond it the least recently used pictures
    // that nothing else holds are dropped; pictures in use stay kept (and shared) beyond it.
    static constexpr std::size_t kDefaultMemoryBytes = 4u << 20;

    static Ref<ImageLoader> shared();

    // done(image) once: from memory or disk on the next pass, else after the download; null
    // when the address cannot be loaded or is no picture.
    void loadImageWithURL(const std::string& url, std::function<void(const Ref<UIImage>&)> done);
    // The observer (held weakly) hears of this address's result.
    void loadImageWithURL_observer(const std::string& url, const Weak<ImageLoaderObserver>& observer);
    // Memory or disk, without the network.
    Ref<UIImage> cachedImageForURL(const std::string& url);
    // Memory only (nothing is read or decoded).
    Ref<UIImage> memoryImageForURL(const std::string& url);
    // Keeps a picture loaded elsewhere (its file already written at cachePathForURL).
    void keepImageForURL(const std::string& url, const Ref<UIImage>& image) { remember(url, image); }
    std::string cachePathForURL(const std::string& url) const;
    void clearMemoryCache() {
        m_memory.clear();
        m_recent.clear();
        m_bytes = 0;
    }
    void setMemoryBudget(std::size_t bytes) {
        m_budget = bytes;
        trimMemory();
    }
    std::size_t memoryBudget() const { return m_budget; }
    // Drops unheld pictures until the memory cache is within its budget.
    void trimMemory();
    void clearDiskCache();
    // Forgets one address in memory and on disk.
    void removeImageForURL(const std::string& url);
    std::size_t memoryCount() const { return m_memory.size(); }
    std::size_t memoryBytes() const { return m_bytes; }

private:
    void finish(const std::string& url, const Ref<UIImage>& img);
    void remember(const std::string& url, const Ref<UIImage>& img);
    struct Remembered {
        Ref<UIImage> image;
        std::list<std::string>::iterator recent;
        std::size_t bytes;
    };
    std::map<std::string, Remembered> m_memory;
    void forget(std::map<std::string, Remembered>::iterator it);
    std::list<std::string> m_recent; // most recently used first
    std::size_t m_bytes = 0;
    std::size_t m_budget = kDefaultMemoryBytes;
    std::map<std::string, std::vector<std::function<void(const Ref<UIImage>&)>>> m_pending;
};
