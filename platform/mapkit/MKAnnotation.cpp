#include "MKAnnotation.h"

#include "CGContext.h"
#include "MKMapView.h"
#include "UIImage.h"

#include <cairo.h>

#include <cmath>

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
