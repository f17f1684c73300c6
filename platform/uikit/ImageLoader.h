#pragma once
// The image loader: pictures by address, kept in memory and on disk under Library/Caches, so
// a picture loads from the network once. Callbacks come on the main run loop.
#include "NSObject.h"
#include "UIImage.h"

#include <functional>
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
    static Ref<ImageLoader> shared();

    // done(image) once: from memory or disk on the next pass, else after the download; null
    // when the address cannot be loaded or is no picture.
    void loadImageWithURL(const std::string& url, std::function<void(const Ref<UIImage>&)> done);
    // The observer (held weakly) hears of this address's result.
    void loadImageWithURL_observer(const std::string& url, const Weak<ImageLoaderObserver>& observer);
    // Memory or disk, without the network.
    Ref<UIImage> cachedImageForURL(const std::string& url);
    std::string cachePathForURL(const std::string& url) const;
    void clearMemoryCache() { m_memory.clear(); }
    void clearDiskCache();

private:
    void finish(const std::string& url, const Ref<UIImage>& img);
    std::map<std::string, Ref<UIImage>> m_memory;
    std::map<std::string, std::vector<std::function<void(const Ref<UIImage>&)>>> m_pending;
};
