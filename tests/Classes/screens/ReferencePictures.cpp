/*
 * Turns cairo surfaces and PNG files into plain RGB arrays, writes such arrays back as PNGs and
 * compares two of them. Both sources pass through fromSurface, so drawn and stored pictures share
 * one pixel layout. Failures travel as values: an unreadable picture has width 0, which compare
 * treats as a size mismatch, and writePng answers false. Rounding with coarse before writing
 * leaves fewer colours, which makes the palette form likelier.
 */
#include "ReferencePictures.h"

#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <unordered_map>

namespace ReferencePictures {

namespace {

// Only borrows the surface; whoever created it still has to destroy it.
Pixels fromSurface(cairo_surface_t* s) {
    Pixels out;
    if (!s || cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) return out;
    // Cairo may hold back drawing; the flush completes it before the memory is read directly.
    cairo_surface_flush(s);
    const cairo_format_t format = cairo_image_surface_get_format(s);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return out;
    out.width = cairo_image_surface_get_width(s);
    out.height = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    out.rgb.resize(std::size_t(out.width) * std::size_t(out.height));
    for (int y = 0; y < out.height; ++y) {
        // The stride is in bytes and may exceed width × 4, so rows are found by bytes. Reading
        // whole 32-bit words gives 0xRRGGBB on either byte order.
        const auto* row = reinterpret_cast<const std::uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        // Premultiplied colour over black is the colour channels as they stand.
        for (int x = 0; x < out.width; ++x) out.rgb[std::size_t(y) * std::size_t(out.width) + std::size_t(x)] = row[x] & 0xFFFFFF;
    }
    return out;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};

} // namespace

Pixels fromImage(const UIImage& image) { return fromSurface(image.surface()); }

Pixels readPng(const std::string& path) {
    // On failure cairo returns a surface with an error status, not null; fromSurface turns it into
    // empty pixels, and it is destroyed like any other.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    Pixels out = fromSurface(s);
    cairo_surface_destroy(s);
    return out;
}

Pixels coarse(const Pixels& pixels, int step) {
    Pixels out = pixels;
    // Also keeps a step of 0 from reaching the division.
    if (step <= 1) return out;
    for (std::uint32_t& c : out.rgb) {
        std::uint32_t v = 0;
        for (int shift : {16, 8, 0}) {
            const int channel = int((c >> shift) & 0xFF);
            // Rounds to the nearest multiple. With step 16, 100 becomes 108 / 16 * 16 = 96, and
            // 250 becomes 256, which is capped at 255 so that it does not spill into the next
            // channel.
            v |= std::uint32_t(std::min(255, (channel + step / 2) / step * step)) << shift;
        }
        c = v;
    }
    return out;
}

// libpng reports errors by longjmp to the setjmp below: this function holds no locals of its own
// across it (the buffers are the caller's), and its caller frees the structures either way.
static bool writeImage(png_structp png, png_infop info, std::FILE* file, const Pixels& pixels,
                std::unordered_map<std::uint32_t, int>& palette, bool indexed, std::vector<png_byte>& row,
                std::vector<png_color>& colours) {
    // Returns 0 when first called; a libpng error later comes back here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_set_compression_level(png, 9);
    png_set_IHDR(png, info, png_uint_32(pixels.width), png_uint_32(pixels.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_BASE,
                 PNG_FILTER_TYPE_BASE);
    if (indexed) {
        // Neighbouring palette indices are not neighbouring colours, so filters that store
        // differences rarely help.
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
        for (const auto& [c, i] : palette)
            colours[std::size_t(i)] = png_color{png_byte(c >> 16), png_byte(c >> 8), png_byte(c)};
        png_set_PLTE(png, info, colours.data(), int(colours.size()));
    } else {
        png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
    }
    png_write_info(png, info);
    for (int y = 0; y < pixels.height; ++y) {
        const std::uint32_t* src = pixels.rgb.data() + std::size_t(y) * std::size_t(pixels.width);
        for (int x = 0; x < pixels.width; ++x) {
            if (indexed) {
                // Each colour was collected beforehand in this mode, so the lookup adds no entry.
                row[std::size_t(x)] = png_byte(palette[src[x]]);
            } else {
                row[std::size_t(x) * 3] = png_byte(src[x] >> 16);
                row[std::size_t(x) * 3 + 1] = png_byte(src[x] >> 8);
                row[std::size_t(x) * 3 + 2] = png_byte(src[x]);
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    return true;
}

bool writePng(const std::string& path, const Pixels& pixels) {
    if (pixels.width <= 0 || pixels.height <= 0) return false;
    // A palette when the picture has few colours (plain screens and widgets).
    std::unordered_map<std::uint32_t, int> palette;
    for (std::uint32_t c : pixels.rgb) {
        // Stops at 257 colours, enough to know that a byte index cannot hold them.
        if (palette.size() > 256) break;
        // A repeated colour keeps its first number, so the indices run from 0 without gaps, as
        // filling the colour table requires.
        palette.emplace(c, int(palette.size()));
    }
    const bool indexed = palette.size() <= 256;

    std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // Three bytes a pixel serve RGB; the palette form uses the first third.
    std::vector<png_byte> row(std::size_t(pixels.width) * 3);
    std::vector<png_color> colours(palette.size());
    const bool written = writeImage(png, info, file.get(), pixels, palette, indexed, row, colours);
    png_destroy_write_struct(&png, &info);
    return written;
}

Difference compare(const Pixels& actual, const Pixels& reference, const std::vector<CGRect>& masks, double scale,
                   int tolerance, Pixels* diff) {
    Difference d;
    // Two empty pictures do not match, so a failed read cannot pass as equal.
    d.sizeMatches = actual.width == reference.width && actual.height == reference.height && actual.width > 0;
    if (!d.sizeMatches) return d;
    if (diff) *diff = actual;
    std::vector<bool> masked(actual.rgb.size(), false);
    for (const CGRect& m : masks) {
        // Near edges round down and far edges up, so partly covered pixels are masked: at scale 2,
        // x 10.25 with width 5 masks pixels 20 to 30. Clamping allows masks that reach past the
        // picture.
        const int x0 = std::max(0, int(m.origin.x * scale)), y0 = std::max(0, int(m.origin.y * scale));
        const int x1 = std::min(actual.width, int((m.origin.x + m.size.width) * scale + 0.999));
        const int y1 = std::min(actual.height, int((m.origin.y + m.size.height) * scale + 0.999));
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) masked[std::size_t(y) * std::size_t(actual.width) + std::size_t(x)] = true;
    }
    // Starts inside out, so the first differing pixel sets all four bounds.
    int minX = actual.width, minY = actual.height, maxX = -1, maxY = -1;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x) {
            const std::size_t i = std::size_t(y) * std::size_t(actual.width) + std::size_t(x);
            if (masked[i]) continue;
            const std::uint32_t a = actual.rgb[i], r = reference.rgb[i];
            int worst = 0;
            // The worst channel decides, not the sum: 0x101010 against 0x102A10 gives 26, which a
            // tolerance of 24 rejects.
            for (int shift : {0, 8, 16}) worst = std::max(worst, std::abs(int((a >> shift) & 0xFF) - int((r >> shift) & 0xFF)));
            if (worst <= tolerance) continue;
            ++d.differing;
            d.largest = std::max(d.largest, worst);
            minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
            if (diff) diff->rgb[i] = 0xFF0000;
        }
    // The maxima are inclusive, hence the + 1: a single differing pixel gives a 1 × 1 rectangle.
    if (d.differing) d.bounds = CGRectMake(minX, minY, maxX - minX + 1, maxY - minY + 1);
    return d;
}

} // namespace ReferencePictures
