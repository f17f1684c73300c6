#include "MKAnnotation.h"

#include "CGContext.h"
#include "MKMapView.h"
#include "UIImage.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <typeinfo>
#include <vector>

namespace {
// A picture's pixels by rows as runs: transparent pixels left out, opaque ones copied, the
// others blended. Worked out once per picture and kept with its surface.
struct PictureRuns {
    struct Run {
        int row, x, length;
        bool opaque;
    };
    std::vector<Run> runs;
};
const cairo_user_data_key_t kPictureRunsKey{};

const PictureRuns* pictureRuns(cairo_surface_t* picture) {
    if (auto* kept = static_cast<const PictureRuns*>(cairo_surface_get_user_data(picture, &kPictureRunsKey))) return kept;
    cairo_surface_flush(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    if (!data) return nullptr;
    auto* runs = new PictureRuns;
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int stride = cairo_image_surface_get_stride(picture);
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + std::size_t(y) * std::size_t(stride));
        for (int x = 0; x < w;) {
            const uint32_t a = row[x] >> 24;
            int end = x + 1;
            while (end < w && ((row[end] >> 24) == 255) == (a == 255) && ((row[end] >> 24) == 0) == (a == 0)) ++end;
            if (a != 0) runs->runs.push_back({y, x, end - x, a == 255});
            x = end;
        }
    }
    if (cairo_surface_set_user_data(picture, &kPictureRunsKey, runs,
                                    [](void* p) { delete static_cast<PictureRuns*>(p); }) != CAIRO_STATUS_SUCCESS) {
        delete runs;
        return nullptr;
    }
    return runs;
}

// The picture's pixels laid over the target's at the whole device pixel (x, y), as cairo's
// OVER does it (the same rounding), where the target is a plain pixel buffer and the clip a
// rectangle that holds the whole picture; false leaves it to cairo. A thousand markers are
// drawn each frame while the map moves, and cairo's own fill of each costs several times
// the copying.
bool blendOnPixels(cairo_t* cr, cairo_surface_t* picture, int x, int y) {
    cairo_surface_t* target = cairo_get_group_target(cr);
    if (cairo_surface_get_type(target) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_surface_get_type(picture) != CAIRO_SURFACE_TYPE_IMAGE ||
        cairo_image_surface_get_format(picture) != CAIRO_FORMAT_ARGB32)
        return false;
    const cairo_format_t format = cairo_image_surface_get_format(target);
    if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) return false;
    double sx = 1, sy = 1, ox = 0, oy = 0;
    cairo_surface_get_device_scale(target, &sx, &sy);
    cairo_surface_get_device_offset(target, &ox, &oy);
    if (sx != 1 || sy != 1 || ox != std::round(ox) || oy != std::round(oy)) return false;
    const int w = cairo_image_surface_get_width(picture), h = cairo_image_surface_get_height(picture);
    const int px = x + int(ox), py = y + int(oy);
    if (px < 0 || py < 0 || px + w > cairo_image_surface_get_width(target) ||
        py + h > cairo_image_surface_get_height(target))
        return false;
    // The clip, in device space here, must hold the picture whole.
    cairo_rectangle_list_t* clip = cairo_copy_clip_rectangle_list(cr);
    bool inside = false;
    if (clip->status == CAIRO_STATUS_SUCCESS)
        for (int i = 0; i < clip->num_rectangles && !inside; ++i) {
            const cairo_rectangle_t& r = clip->rectangles[i];
            inside = r.x <= x && r.y <= y && r.x + r.width >= x + w && r.y + r.height >= y + h;
        }
    cairo_rectangle_list_destroy(clip);
    const PictureRuns* runs = inside ? pictureRuns(picture) : nullptr;
    if (!runs) return false;
    cairo_surface_flush(target);
    unsigned char* dst = cairo_image_surface_get_data(target);
    const unsigned char* src = cairo_image_surface_get_data(picture);
    if (!dst || !src) return false;
    const int dstStride = cairo_image_surface_get_stride(target), srcStride = cairo_image_surface_get_stride(picture);
    for (const PictureRuns::Run& run : runs->runs) {
        auto* d = reinterpret_cast<uint32_t*>(dst + std::size_t(py + run.row) * std::size_t(dstStride)) + px + run.x;
        const auto* s = reinterpret_cast<const uint32_t*>(src + std::size_t(run.row) * std::size_t(srcStride)) + run.x;
        if (run.opaque) {
            std::memcpy(d, s, std::size_t(run.length) * 4);
            continue;
        }
        for (int i = 0; i < run.length; ++i) {
            // Two channels at a time: each of dp's times the picture's transparency, rounded,
            // plus the picture's (saturated).
            const uint32_t sp = s[i], inv = 255 - (sp >> 24), dp = d[i];
            auto lanes = [inv](uint32_t dst, uint32_t src) {
                uint32_t t = dst * inv + 0x800080;
                t = ((t + ((t >> 8) & 0xff00ff)) >> 8) & 0xff00ff;
                t += src;
                t |= 0x1000100 - ((t >> 8) & 0xff00ff); // a channel past 255 stays 255
                return t & 0xff00ff;
            };
            d[i] = lanes(dp & 0xff00ff, sp & 0xff00ff) | lanes((dp >> 8) & 0xff00ff, (sp >> 8) & 0xff00ff) << 8;
        }
    }
    cairo_surface_mark_dirty_rectangle(target, px, py, w, h);
    return true;
}
} // namespace

MKAnnotationView::MKAnnotationView(const Ref<MKAnnotation>& annotation, const std::string& reuseIdentifier)
    : UIView(CGRectZero), m_reuseIdentifier(reuseIdentifier), m_annotation(annotation) {
    setOpaque(false);
    setBackgroundColor(UIColor::clearColor());
}

void MKAnnotationView::setImage(const Ref<UIImage>& image) {
    m_image = image;
    CGPoint c = center();
    CGSize s = image ? image->size() : CGSizeZero;
    setBounds(CGRectMake(0, 0, s.width, s.height));
    setCenter(c);
    setNeedsDisplay();
}

void MKAnnotationView::drawRect(CGRect rect) {
    if (!m_image) return;
    CGContext* ctx = UIGraphicsGetCurrentContext();
    CGRect r = bounds();
    // While the map moves, the marker is drawn on whole device pixels (copied, not filtered:
    // a thousand markers fit in a frame); at rest exactly where it stands.
    if (m_map && m_map->isMoving()) {
        cairo_matrix_t m;
        cairo_get_matrix(ctx->cairo(), &m);
        if (m.xy == 0 && m.yx == 0 && m.xx > 0 && m.yy > 0) {
            const double dx = m.xx * r.origin.x + m.x0, dy = m.yy * r.origin.y + m.y0;
            r.origin.x += (std::round(dx) - dx) / m.xx;
            r.origin.y += (std::round(dy) - dy) / m.yy;
        }
    }
    ctx->drawImage(r, m_image.get());
}

bool MKAnnotationView::drawHierarchyQuickly(CGContext* ctx) {
    if (typeid(*this) != typeid(MKAnnotationView) || !m_image || !m_image->surface() || m_image->isStretchable() ||
        !subviews().empty())
        return false;
    const CALayer& l = *layer();
    const Ref<UIColor> bg = l.backgroundColor();
    if (l.hasAnimations() || !l.sublayers().empty() || l.contents() || (l.shadowOpacity() > 0 && l.shadowColor()) ||
        (l.borderWidth() > 0 && l.borderColor()) || (bg && !bg->isClear()) || l.cornerRadius() != 0 ||
        l.opacity() < 0.999f || l.transitionProgress() < 0.999 || !CGAffineTransformIsIdentity(l.affineTransform()))
        return false;
    // Where drawHierarchy would put the view, without a context of its own.
    const CGRect b = l.bounds();
    const CGPoint p = l.position(), anchor = l.anchorPoint();
    ctx->saveGState();
    ctx->translateCTM(p.x - anchor.x * b.size.width - b.origin.x, p.y - anchor.y * b.size.height - b.origin.y);
    double x0, y0, x1, y1;
    cairo_clip_extents(ctx->cairo(), &x0, &y0, &x1, &y1);
    cairo_t* cr = ctx->cairo();
    cairo_matrix_t m;
    cairo_get_matrix(cr, &m);
    const double pw = m_image->pixelWidth(), ph = m_image->pixelHeight();
    const CGShadow& shadow = ctx->shadow();
    if (!(x1 > x0 && y1 > y0 && b.origin.x < x1 && b.origin.x + b.size.width > x0 && b.origin.y < y1 &&
          b.origin.y + b.size.height > y0)) {
        // Outside what is drawn: nothing to draw.
    } else if (m_map && m_map->isMoving() && m.xy == 0 && m.yx == 0 && std::abs(m.xx * b.size.width - pw) < 1e-6 &&
               std::abs(m.yy * b.size.height - ph) < 1e-6 && ctx->alpha() >= 1 &&
               !(shadow.color && shadow.color->alpha() > 0) && cairo_get_operator(cr) == CAIRO_OPERATOR_OVER) {
        // While the map moves: the picture's own pixels copied onto whole device pixels, as
        // drawRect places them, without a transformed or clipped paint.
        const double x = std::round(m.xx * b.origin.x + m.x0), y = std::round(m.yy * b.origin.y + m.y0);
        cairo_identity_matrix(cr);
        if (!blendOnPixels(cr, m_image->surface(), int(x), int(y))) {
            cairo_set_source_surface(cr, m_image->surface(), x, y);
            cairo_new_path(cr);
            cairo_rectangle(cr, x, y, pw, ph);
            cairo_fill(cr);
        }
    } else {
        ctx->clipToRect(b);
        UIGraphicsPushContext(ctx);
        drawRect(b);
        UIGraphicsPopContext();
    }
    ctx->restoreGState();
    return true;
}

void MKAnnotationView::touchesEnded_withEvent(const NSSet_UITouch&, UIEvent*) {
    if (m_map && m_enabled && m_annotation) m_map->annotationViewTapped(this);
}

std::string MKAnnotationView::visibleText() const {
    // A marker is found by its annotation's title (the callout shows it).
    return m_annotation ? m_annotation->title() : "";
}

MKPinAnnotationView::MKPinAnnotationView(const Ref<MKAnnotation>& annotation, const std::string& reuseIdentifier)
    : MKAnnotationView(annotation, reuseIdentifier) {
    setBounds(CGRectMake(0, 0, 20, 36));
    // The needle's tip (bottom middle) stands on the point.
    setCenterOffset({0, -18});
    setCalloutOffset({0, 0});
}

void MKPinAnnotationView::drawRect(CGRect) {
    CGContext* ctx = UIGraphicsGetCurrentContext();
    Ref<UIColor> head = m_color == MKPinAnnotationColorGreen    ? UIColor::colorWithHex(0x2FB52F)
                        : m_color == MKPinAnnotationColorPurple ? UIColor::colorWithHex(0x9B4FD0)
                                                                : UIColor::colorWithHex(0xE0302A);
    // Needle
    ctx->setRGBStrokeColor(0.45, 0.45, 0.45, 1);
    ctx->setLineWidth(2);
    ctx->beginPath();
    ctx->moveToPoint(10, 14);
    ctx->addLineToPoint(10, 36);
    ctx->strokePath();
    // Head with a light spot
    ctx->setFillColorWithColor(head);
    ctx->fillEllipseInRect(CGRectMake(2, 0, 16, 16));
    ctx->setRGBStrokeColor(0, 0, 0, 0.35);
    ctx->setLineWidth(1);
    ctx->strokeEllipseInRect(CGRectMake(2.5, 0.5, 15, 15));
    ctx->setRGBFillColor(1, 1, 1, 0.6);
    ctx->fillEllipseInRect(CGRectMake(6, 3, 5, 5));
}
