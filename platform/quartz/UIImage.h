#pragma once
// Bitmap images (PNG and JPEG), packaged images by name, stretchable caps, encoding and crops.
#include "CGGeometry.h"
#include "NSObject.h"

#include <cstdint>
#include <optional>
#include <string>

typedef struct _cairo_surface cairo_surface_t;

struct RGBA8 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

class UIImage : public NSObject {
public:
    // Takes ownership of an ARGB32 image surface.
    UIImage(cairo_surface_t* surface, CGFloat scale);
    ~UIImage() override;

    // A packaged image: "name" alone means "name.png"; at scale 2 "name@2x.ext" is preferred
    // when it exists. Loaded once and shared while in use; kept after that within the cache's
    // budget of decoded bytes (least recently used dropped first). Null when missing or
    // undecodable.
    static Ref<UIImage> imageNamed(const std::string& name);
    static Ref<UIImage> imageWithContentsOfFile(const std::string& path);
    // PNG or JPEG bytes; null when they are neither, are damaged, or declare more pixels than
    // the bound below (checked from the header, before anything is allocated).
    static Ref<UIImage> imageWithData(const std::string& bytes, CGFloat scale = 1);
    // The most pixels (width × height) a decoded picture may have; 4096 × 4096 unless set.
    // 0 or less restores the default.
    static void setMaximumPixelCount(long long pixels);
    static long long maximumPixelCount();
    // The budget of the imageNamed cache in decoded bytes of the pictures nobody holds;
    // pictures in use are kept beyond it and do not count against it.
    static constexpr std::size_t kDefaultNamedCacheBytes = 8u << 20;
    static void setNamedCacheBudget(std::size_t bytes);
    static std::size_t namedCacheBytes();
    static std::size_t namedCacheCount();
    // Drops unheld pictures until the cache is within its budget (also done on each load).
    static void trimNamedCache();
    // Tests and tools: forget the imageNamed cache.
    static void clearNamedCache();

    CGSize size() const;          // points
    CGFloat scale() const { return m_scale; }
    int pixelWidth() const;
    int pixelHeight() const;
    cairo_surface_t* surface() const { return m_surface; }

    // Stretchable: the left and top caps keep their size, the one column and row after them
    // stretch, the rest is the right and bottom caps. 0 stretches the whole image that way.
    Ref<UIImage> stretchableImageWithLeftCapWidth_topCapHeight(int left, int top) const;
    Ref<UIImage> resizableImageWithCapInsets(UIEdgeInsets insets) const;
    int leftCapWidth() const { return m_leftCap; }
    int topCapHeight() const { return m_topCap; }
    bool isStretchable() const { return m_stretch; }
    UIEdgeInsets capInsets() const { return m_caps; }

    // A copy of the part within rect (points), clipped to the image; null when nothing is left.
    Ref<UIImage> imageByCroppingToRect(CGRect rect) const;
    // Un-premultiplied colour of one pixel (zeros outside).
    RGBA8 pixelAt(int x, int y) const;

    std::string description() const override;

    // The name imageNamed loaded this picture by ("" for any other picture): asking for it
    // again gives this picture while it is held or cached, or the same file decoded anew.
    const std::string& loadedName() const { return m_loadedName; }

private:
    std::string m_loadedName;
    cairo_surface_t* m_surface;
    CGFloat m_scale;
    bool m_stretch = false;
    int m_leftCap = 0, m_topCap = 0;
    UIEdgeInsets m_caps;
};

// PNG bytes of the image (empty for none).
std::string UIImagePNGRepresentation(const UIImage* image);
// JPEG bytes at quality 0..1 (empty for none).
std::string UIImageJPEGRepresentation(const UIImage* image, double quality);
// The path imageNamed would load for a name ("" when missing).
std::string UIImageResourcePath(const std::string& name, CGFloat scale);
