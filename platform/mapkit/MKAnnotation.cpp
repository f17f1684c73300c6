#include "MKAnnotation.h"

#include "CGContext.h"
#include "MKMapView.h"
#include "UIImage.h"

#include <cairo.h>

#include <cmath>
#include <typeinfo>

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
        cairo_set_source_surface(cr, m_image->surface(), x, y);
        cairo_new_path(cr);
        cairo_rectangle(cr, x, y, pw, ph);
        cairo_fill(cr);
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
