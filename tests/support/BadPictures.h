/*
 * Draws one small striped square, encodes it, and then either overwrites the size fields in the
 * encoded bytes or cuts the bytes in half. Callers go through badPicture, which picks the way by
 * fault and format. The compressed pixels still come from the 16 x 16 drawing, so a wrong size
 * exists only in the header. Each bad picture is drawn and encoded afresh, so callers may change
 * the bytes they get.
 */
#pragma once
// Pictures that lie or are damaged, made from a small real one: a JPEG or PNG whose header
// declares another size, or whose bytes are cut short.
#include "CGContext.h"
#include "UIColor.h"
#include "UIImage.h"

#include <cstdint>
#include <string>
#include <vector>

enum class PictureFault { Wide, Huge, Truncated, ZeroSize };

inline const char* pictureFaultName(PictureFault f) {
    switch (f) {
    case PictureFault::Wide: return "width 40000";
    case PictureFault::Huge: return "20000x20000";
    case PictureFault::Truncated: return "truncated";
    case PictureFault::ZeroSize: return "zero size";
    }
    return "";
}

// A new fault has to be added here as well as in both switches, or loops over this list will miss
// it.
inline const std::vector<PictureFault>& allPictureFaults() {
    static const std::vector<PictureFault> all{PictureFault::Wide, PictureFault::Huge, PictureFault::Truncated,
                                               PictureFault::ZeroSize};
    return all;
}

// A 16 x 16 picture with some detail, so that its compressed data is not trivial.
inline Ref<UIImage> smallTestPicture() {
    UIGraphicsBeginImageContextWithOptions(CGSizeMake(16, 16), true, 1);
    CGContext* ctx = UIGraphicsGetCurrentContext();
    for (int i = 0; i < 16; ++i) {
        ctx->setFillColorWithColor(UIColor::colorWithRed_green_blue_alpha(i / 16.0, 1 - i / 16.0, 0.5, 1));
        ctx->fillRect(CGRectMake(i, 0, 1, 16));
    }
    Ref<UIImage> image = UIGraphicsGetImageFromCurrentImageContext();
    UIGraphicsEndImageContext();
    return image;
}

// Overwrites bytes in place and never grows the string, so at + width must lie within it. The
// value 40000 is 0x9C40: width 2 writes 9C 40, width 4 writes 00 00 9C 40.
inline void putBigEndian(std::string& bytes, std::size_t at, std::uint32_t value, int width) {
    for (int k = 0; k < width; ++k) bytes[at + k] = static_cast<char>((value >> (8 * (width - 1 - k))) & 0xFF);
}

inline std::string sizedJpeg(std::uint32_t width, std::uint32_t height) {
    std::string jpeg = UIImageJPEGRepresentation(smallTestPicture().get(), 0.9);
    // Starts after the two-byte start marker and looks for a frame header: C0 to CF except C4, C8
    // and CC, which mark other segments. Marker, length and precision take five bytes, so height
    // is at i + 5 and width at i + 7.
    for (std::size_t i = 2; i + 9 < jpeg.size(); ++i)
        if (static_cast<unsigned char>(jpeg[i]) == 0xFF && (static_cast<unsigned char>(jpeg[i + 1]) & 0xF0) == 0xC0 &&
            static_cast<unsigned char>(jpeg[i + 1]) != 0xC4 && static_cast<unsigned char>(jpeg[i + 1]) != 0xC8 &&
            static_cast<unsigned char>(jpeg[i + 1]) != 0xCC) {
            putBigEndian(jpeg, i + 5, height, 2);
            putBigEndian(jpeg, i + 7, width, 2);
            break;
        }
    return jpeg;
}

inline std::string sizedPng(std::uint32_t width, std::uint32_t height) {
    std::string png = UIImagePNGRepresentation(smallTestPicture().get());
    // A PNG opens with an 8-byte signature, then the first chunk's length and type of 4 bytes
    // each, so the width begins at 16.
    putBigEndian(png, 16, width, 4);
    putBigEndian(png, 20, height, 4);
    return png;
}

// The picture's bytes with the fault, as a JPEG or a PNG.
inline std::string badPicture(PictureFault fault, bool png) {
    switch (fault) {
    case PictureFault::Wide: return png ? sizedPng(40000, 16) : sizedJpeg(40000, 16);
    case PictureFault::Huge: return png ? sizedPng(20000, 20000) : sizedJpeg(20000, 20000);
    case PictureFault::ZeroSize: return png ? sizedPng(0, 16) : sizedJpeg(0, 16);
    case PictureFault::Truncated: {
        std::string whole = png ? UIImagePNGRepresentation(smallTestPicture().get())
                                : UIImageJPEGRepresentation(smallTestPicture().get(), 0.9);
        return whole.substr(0, whole.size() / 2);
    }
    }
    return "";
}
