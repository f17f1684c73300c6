#pragma once
// A web view's pictures made ready for its page process away from the main thread: decoded
// from what arrived (and written into the picture cache's file), read from that file, or taken
// as they are, and their pixels written into the memory file the request carries. One at a
// time, on a thread of its own, so that a page of large pictures holds the main thread only
// for sending each file.
#include "UIImage.h"

#include <functional>
#include <optional>
#include <string>

struct WebPagePicture {
    int pixelWidth = 0, pixelHeight = 0, stride = 0;
    double scale = 1;
    int fd = -1;         // the pixels (ARGB32 rows of `stride` bytes), a WebPageDataFile, open while `done` runs
    Ref<UIImage> image;  // what was decoded, for the cache (null when it was handed in or is larger than keepUpTo)
};

struct WebPagePictureSource {
    Ref<UIImage> image;                // decoded already (flushed by the caller)
    std::optional<std::string> bytes;  // else these, decoded; written at `keepAt` when they are a picture
    std::string keepAt;
    std::string path;                  // else this file, read and decoded
    std::size_t keepUpTo = 0;          // decoded pixels larger than this are freed there, not handed back
};

// `done` runs on the main run loop with the picture, or with nothing when there is none or it
// is past what a request carries. Until then the main loop counts it as work on its way.
void WebPagePrepare(WebPagePictureSource source, std::function<void(std::optional<WebPagePicture>&)> done);
