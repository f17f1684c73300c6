#include "MKAnnotation.h"

#include "CGContext.h"
#include "MKMapView.h"
#include "UIImage.h"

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
    if (m_image) UIGraphicsGetCurrentContext()->drawImage(bounds(), m_image.get());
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
