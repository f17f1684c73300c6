#include "UIImage.h"

#include "CGContext.h"
#include "NSLog.h"
#include "NSPaths.h"
#include "PixelBuffers.h"

#include <cairo.h>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <jpeglib.h>
#include <jerror.h>
#include <list>
#include <map>
#include <mutex>

namespace {

struct ReadCursor {
    const std::string* bytes;
    size_t at;
};
cairo_status_t readPng(void* closure, unsigned char* data, unsigned int length) {
    auto* c = static_cast<ReadCursor*>(closure);
    if (c->at + length > c->bytes->size()) return CAIRO_STATUS_READ_ERROR;
    std::memcpy(data, c->bytes->data() + c->at, length);
    c->at += length;
    return CAIRO_STATUS_SUCCESS;
}
cairo_status_t writeBytes(void* closure, const unsigned char* data, unsigned int length) {
    static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
}

std::mutex gLimitMutex;
long long gMaxPixels = 4096LL * 4096LL;

long long maxPixels() {
    std::lock_guard<std::mutex> lock(gLimitMutex);
    return gMaxPixels;
}

// Whether a picture of this size may be decoded: both sides positive and within cairo's
// limit, and no more pixels than the bound, so that a lying header cannot make us allocate.
bool acceptableSize(long long w, long long h) {
    constexpr long long kCairoSide = 32767;
    return w > 0 && h > 0 && w <= kCairoSide && h <= kCairoSide && w * h <= maxPixels();
}

// A new ARGB32 surface, or null when cairo could not make one.
cairo_surface_t* newSurface(int w, int h) {
    cairo_surface_t* s = PixelBuffersCreateSurface(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !cairo_image_surface_get_data(s)) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return s;
}

cairo_surface_t* toArgb(cairo_surface_t* s) {
    if (cairo_image_surface_get_format(s) == CAIRO_FORMAT_ARGB32) return s;
    int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    cairo_surface_t* out = newSurface(w, h);
    if (!out) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, s, 0, 0);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

std::uint32_t bigEndian32(const std::string& b, std::size_t at) {
    return (std::uint32_t(std::uint8_t(b[at])) << 24) | (std::uint32_t(std::uint8_t(b[at + 1])) << 16) |
           (std::uint32_t(std::uint8_t(b[at + 2])) << 8) | std::uint32_t(std::uint8_t(b[at + 3]));
}

cairo_surface_t* decodePng(const std::string& bytes) {
    // The size is in the first chunk (IHDR); check it before the decoder allocates.
    if (bytes.size() < 24 || bytes.compare(12, 4, "IHDR") != 0) return nullptr;
    if (!acceptableSize(bigEndian32(bytes, 16), bigEndian32(bytes, 20))) {
        NSLog("UIImage: a PNG of %ux%u pixels is refused", bigEndian32(bytes, 16), bigEndian32(bytes, 20));
        return nullptr;
    }
    ReadCursor cur{&bytes, 0};
    cairo_surface_t* s = cairo_image_surface_create_from_png_stream(readPng, &cur);
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    return toArgb(s);
}

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
    bool truncated = false;
};
void jpegFail(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegError*>(info->err)->jump, 1); }
// Warnings are not printed; running out of data is remembered, as a picture cut short is
// damaged (libjpeg would fill the rest with grey).
void jpegQuiet(j_common_ptr info, int level) {
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegError*>(info->err)->truncated = true;
}

cairo_surface_t* decodeJpeg(const std::string& bytes) {
    jpeg_decompress_struct info;
    JpegError err;
    info.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = jpegFail;
    err.mgr.emit_message = jpegQuiet;
    cairo_surface_t* volatile surface = nullptr;
    // A C buffer, not a vector: an error leaves through longjmp, which runs no destructors.
    unsigned char* volatile row = nullptr;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&info);
        if (surface) cairo_surface_destroy(surface);
        std::free(row);
        return nullptr;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    if (jpeg_read_header(&info, TRUE) != JPEG_HEADER_OK || !acceptableSize(info.image_width, info.image_height)) {
        if (info.image_width || info.image_height)
            NSLog("UIImage: a JPEG of %ux%u pixels is refused", unsigned(info.image_width), unsigned(info.image_height));
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    int w = int(info.output_width), h = int(info.output_height);
    if (!acceptableSize(w, h) || info.output_components != 3) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    surface = newSurface(w, h);
    if (!surface) {
        jpeg_destroy_decompress(&info);
        return nullptr;
    }
    unsigned char* dst = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    row = static_cast<unsigned char*>(std::malloc(size_t(w) * 3));
    if (!row) {
        jpeg_destroy_decompress(&info);
        cairo_surface_destroy(surface);
        return nullptr;
    }
    unsigned char* const line = row;
    while (info.output_scanline < info.output_height) {
        unsigned char* rp = line;
        int y = int(info.output_scanline);
        jpeg_read_scanlines(&info, &rp, 1);
        auto* out = reinterpret_cast<std::uint32_t*>(dst + size_t(y) * stride);
        for (int x = 0; x < w; ++x)
            out[x] = 0xFF000000u | (std::uint32_t(line[x * 3]) << 16) | (std::uint32_t(line[x * 3 + 1]) << 8) | line[x * 3 + 2];
    }
    std::free(line);
    row = nullptr;
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    if (err.truncated) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    cairo_surface_mark_dirty(surface);
    return surface;
}

bool hasScaleSuffix(const std::string& base) {
    return base.size() > 3 && base.compare(base.size() - 3, 3, "@2x") == 0;
}

// Held beyond the cache's own reference: by a view, or through its pixels by a derived
// picture (a stretchable or resizable copy shares them).
bool inUse(const Ref<UIImage>& image) {
    return image.use_count() > 1 || cairo_surface_get_reference_count(image->surface()) > 1;
}

// The pictures loaded by name, least recently used first, with a budget of decoded bytes for
// the pictures nobody holds. A picture that something still holds (a view shows it) is never
// dropped, so a name always gives the one shared picture while it is in use; it does not count
// against the budget either, so that a large picture on screen does not push out every small
// one the moment it is let go (to be decoded again when it is next asked for).
struct NamedCache {
    using Key = std::pair<std::string, int>;
    struct Item {
        Key key;
        Ref<UIImage> image;
        std::size_t bytes;
    };
    std::list<Item> items; // least recently used first
    std::map<Key, std::list<Item>::iterator> index;
    std::size_t bytes = 0;
    std::size_t budget = UIImage::kDefaultNamedCacheBytes;

    Ref<UIImage> find(const Key& key) {
        auto it = index.find(key);
        if (it == index.end()) return nullptr;
        items.splice(items.end(), items, it->second);
        return it->second->image;
    }
    void insert(const Key& key, const Ref<UIImage>& image) {
        if (index.count(key)) return;
        const std::size_t size = static_cast<std::size_t>(image->pixelWidth()) * image->pixelHeight() * 4;
        items.push_back(Item{key, image, size});
        index[key] = std::prev(items.end());
        bytes += size;
        trim();
    }
    void trim() {
        if (bytes <= budget) return;
        std::size_t unused = 0;
        for (const Item& item : items)
            if (!inUse(item.image)) unused += item.bytes;
        for (auto it = items.begin(); it != items.end() && unused > budget;) {
            if (inUse(it->image)) {
                ++it;
                continue;
            }
            unused -= it->bytes;
            bytes -= it->bytes;
            index.erase(it->key);
            it = items.erase(it);
        }
    }
    void clear() {
        items.clear();
        index.clear();
        bytes = 0;
    }
};

std::mutex gCacheMutex;
// Never destroyed: the application's screens, which ask for pictures as they go, may be torn
// down by the exit handlers after a static cache would be gone.
NamedCache& namedCache() {
    static NamedCache* c = new NamedCache;
    return *c;
}

} // namespace

UIImage::UIImage(cairo_surface_t* surface, CGFloat scale) : m_surface(surface), m_scale(scale > 0 ? scale : 1) {}

UIImage::~UIImage() {
    if (m_surface) cairo_surface_destroy(m_surface);
}

namespace {
// A picture's name as its base and extension ("png" when it has none), so that "x" and
// "x.png" name one file.
std::pair<std::string, std::string> splitName(const std::string& name) {
    std::string base = name, ext = "png";
    auto slash = name.find_last_of('/');
    auto dot = name.find_last_of('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash) && dot > 0) {
        base = name.substr(0, dot);
        ext = name.substr(dot + 1);
    }
    return {base, ext};
}
} // namespace

std::string UIImageResourcePath(const std::string& name, CGFloat scale) {
    if (name.empty()) return "";
    const auto [base, ext] = splitName(name);
    if (scale >= 2 && !hasScaleSuffix(base)) {
        std::string p = NSBundleResourcePath(base + "@2x", ext);
        if (!p.empty()) return p;
    }
    std::string p = NSBundleResourcePath(base, ext);
    if (!p.empty()) return p;
    // A 1x screen may still be given only the @2x picture.
    if (!hasScaleSuffix(base)) return NSBundleResourcePath(base + "@2x", ext);
    return "";
}

Ref<UIImage> UIImage::imageNamed(const std::string& name) {
    CGFloat scale = QuartzDefaultScale();
    // Keyed by what the name resolves through, so a picture asked for with and without its
    // ".png" is decoded and held once.
    const auto [base, ext] = splitName(name);
    auto key = std::make_pair(base + '\0' + ext, int(scale));
    {
        std::lock_guard<std::mutex> lock(gCacheMutex);
        if (auto cached = namedCache().find(key)) return cached;
    }
    std::string path = UIImageResourcePath(name, scale);
    if (path.empty()) return nullptr;
    auto bytes = readFileContents(path);
    if (!bytes) return nullptr;
    // A picture named "@2x" holds two pixels per point.
    auto slash = path.find_last_of('/');
    std::string file = path.substr(slash == std::string::npos ? 0 : slash + 1);
    CGFloat imgScale = file.find("@2x") != std::string::npos ? 2 : 1;
    auto img = imageWithData(*bytes, imgScale);
    if (!img) {
        NSLog("UIImage: cannot decode %s", path.c_str());
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(gCacheMutex);
    if (auto raced = namedCache().find(key)) return raced; // another thread loaded it meanwhile
    img->m_loadedName = name;
    namedCache().insert(key, img);
    return img;
}

void UIImage::setMaximumPixelCount(long long pixels) {
    std::lock_guard<std::mutex> lock(gLimitMutex);
    gMaxPixels = pixels > 0 ? pixels : 4096LL * 4096LL;
}

long long UIImage::maximumPixelCount() { return maxPixels(); }

void UIImage::setNamedCacheBudget(std::size_t bytes) {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    namedCache().budget = bytes;
    namedCache().trim();
}

std::size_t UIImage::namedCacheBytes() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    return namedCache().bytes;
}

std::size_t UIImage::namedCacheCount() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    return namedCache().items.size();
}

void UIImage::trimNamedCache() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    namedCache().trim();
}

void UIImage::clearNamedCache() {
    std::lock_guard<std::mutex> lock(gCacheMutex);
    namedCache().clear();
}

Ref<UIImage> UIImage::imageWithContentsOfFile(const std::string& path) {
    auto bytes = readFileContents(path);
    if (!bytes) return nullptr;
    CGFloat scale = path.find("@2x.") != std::string::npos ? 2 : 1;
    return imageWithData(*bytes, scale);
}

Ref<UIImage> UIImage::imageWithData(const std::string& bytes, CGFloat scale) {
    cairo_surface_t* s = nullptr;
    if (bytes.size() >= 8 && std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) == 0) s = decodePng(bytes);
    else if (bytes.size() >= 3 && std::memcmp(bytes.data(), "\xff\xd8\xff", 3) == 0) s = decodeJpeg(bytes);
    if (!s) return nullptr;
    return make<UIImage>(s, scale);
}

int UIImage::pixelWidth() const { return m_surface ? cairo_image_surface_get_width(m_surface) : 0; }
int UIImage::pixelHeight() const { return m_surface ? cairo_image_surface_get_height(m_surface) : 0; }
CGSize UIImage::size() const { return {pixelWidth() / m_scale, pixelHeight() / m_scale}; }

Ref<UIImage> UIImage::stretchableImageWithLeftCapWidth_topCapHeight(int left, int top) const {
    CGSize sz = size();
    UIEdgeInsets in;
    left = std::clamp(left, 0, int(sz.width));
    top = std::clamp(top, 0, int(sz.height));
    in.left = left;
    in.top = top;
    in.right = left > 0 ? std::max(0.0, sz.width - left - 1) : 0;
    in.bottom = top > 0 ? std::max(0.0, sz.height - top - 1) : 0;
    auto img = resizableImageWithCapInsets(in);
    img->m_leftCap = left;
    img->m_topCap = top;
    return img;
}

Ref<UIImage> UIImage::resizableImageWithCapInsets(UIEdgeInsets insets) const {
    cairo_surface_reference(m_surface);
    auto img = make<UIImage>(m_surface, m_scale);
    img->m_stretch = true;
    img->m_caps = insets;
    img->m_leftCap = int(insets.left);
    img->m_topCap = int(insets.top);
    return img;
}

Ref<UIImage> UIImage::imageByCroppingToRect(CGRect rect) const {
    if (!m_surface) return nullptr;
    CGRect px = CGRectIntegral(CGRectMake(rect.origin.x * m_scale, rect.origin.y * m_scale, rect.size.width * m_scale,
                                          rect.size.height * m_scale));
    px = CGRectIntersection(px, CGRectMake(0, 0, pixelWidth(), pixelHeight()));
    if (CGRectIsEmpty(px)) return nullptr;
    int w = int(px.size.width), h = int(px.size.height);
    cairo_surface_t* out = newSurface(w, h);
    if (!out) return nullptr;
    cairo_t* cr = cairo_create(out);
    cairo_set_source_surface(cr, m_surface, -px.origin.x, -px.origin.y);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    cairo_destroy(cr);
    return make<UIImage>(out, m_scale);
}

RGBA8 UIImage::pixelAt(int x, int y) const {
    if (!m_surface || x < 0 || y < 0 || x >= pixelWidth() || y >= pixelHeight()) return {};
    cairo_surface_flush(m_surface);
    const unsigned char* data = cairo_image_surface_get_data(m_surface);
    int stride = cairo_image_surface_get_stride(m_surface);
    std::uint32_t p = *reinterpret_cast<const std::uint32_t*>(data + size_t(y) * stride + size_t(x) * 4);
    RGBA8 c;
    c.a = std::uint8_t(p >> 24);
    auto un = [&](std::uint32_t v) { return std::uint8_t(c.a ? std::min<std::uint32_t>(255, (v * 255 + c.a / 2) / c.a) : 0); };
    c.r = un((p >> 16) & 255);
    c.g = un((p >> 8) & 255);
    c.b = un(p & 255);
    return c;
}

std::string UIImage::description() const {
    char buf[96];
    CGSize s = size();
    std::snprintf(buf, sizeof buf, "<UIImage %gx%g @%gx>", s.width, s.height, m_scale);
    return buf;
}

std::string UIImagePNGRepresentation(const UIImage* image) {
    std::string out;
    if (!image || !image->surface()) return out;
    cairo_surface_flush(image->surface());
    if (cairo_surface_write_to_png_stream(image->surface(), writeBytes, &out) != CAIRO_STATUS_SUCCESS) out.clear();
    return out;
}

std::string UIImageJPEGRepresentation(const UIImage* image, double quality) {
    if (!image || !image->surface()) return "";
    cairo_surface_t* s = image->surface();
    cairo_surface_flush(s);
    int w = image->pixelWidth(), h = image->pixelHeight();
    jpeg_compress_struct info;
    jpeg_error_mgr err;
    info.err = jpeg_std_error(&err);
    jpeg_create_compress(&info);
    unsigned char* buf = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &buf, &size);
    info.image_width = JDIMENSION(w);
    info.image_height = JDIMENSION(h);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, std::clamp(int(quality * 100), 1, 100), TRUE);
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            RGBA8 c = image->pixelAt(x, y);
            // Transparent parts become white, as on a page.
            double a = c.a / 255.0;
            row[x * 3] = std::uint8_t(c.r * a + 255 * (1 - a));
            row[x * 3 + 1] = std::uint8_t(c.g * a + 255 * (1 - a));
            row[x * 3 + 2] = std::uint8_t(c.b * a + 255 * (1 - a));
        }
        unsigned char* rp = row.data();
        jpeg_write_scanlines(&info, &rp, 1);
    }
    jpeg_finish_compress(&info);
    std::string out(reinterpret_cast<char*>(buf), size);
    jpeg_destroy_compress(&info);
    free(buf);
    return out;
}
