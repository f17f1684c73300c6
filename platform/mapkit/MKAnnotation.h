#pragma once
// Annotations (points with a title on the map) and the views that show them.
#include "MKGeometry.h"
#include "UIView.h"

class MKMapView;
class UIImage;

// Anything placed on the map at a coordinate. Title and subtitle show in its callout.
class MKAnnotation : public NSObject {
public:
    virtual CLLocationCoordinate2D coordinate() const = 0;
    virtual std::string title() const { return ""; }
    virtual std::string subtitle() const { return ""; }
};

// A plain annotation whose fields are set directly.
class MKPointAnnotation : public MKAnnotation {
public:
    CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    void setCoordinate(CLLocationCoordinate2D c) { m_coordinate = c; }
    std::string title() const override { return m_title; }
    void setTitle(const std::string& t) { m_title = t; }
    std::string subtitle() const override { return m_subtitle; }
    void setSubtitle(const std::string& s) { m_subtitle = s; }

private:
    CLLocationCoordinate2D m_coordinate;
    std::string m_title, m_subtitle;
};

// The device's position, kept by a map that shows it.
class MKUserLocation : public MKAnnotation {
public:
    CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    std::string title() const override { return m_title; }
    void setTitle(const std::string& t) { m_title = t; }
    Ref<CLLocation> location() const { return m_location; }
    bool isUpdating() const { return m_updating; }
    // The map's own updates.
    void setLocation(const Ref<CLLocation>& l) {
        m_location = l;
        if (l) m_coordinate = l->coordinate();
    }
    void setUpdating(bool u) { m_updating = u; }

private:
    CLLocationCoordinate2D m_coordinate;
    Ref<CLLocation> m_location;
    std::string m_title = "当前位置";
    bool m_updating = false;
};

// The view of one annotation: an image (or its own subviews) centred on the annotation's point
// moved by centerOffset. A tap selects it; a selected view with canShowCallout shows a callout
// with the annotation's title and subtitle and the accessory views.
class MKAnnotationView : public UIView {
public:
    MKAnnotationView(const Ref<MKAnnotation>& annotation, const std::string& reuseIdentifier);
    MKAnnotationView() : MKAnnotationView(nullptr, "") {}

    const std::string& reuseIdentifier() const { return m_reuseIdentifier; }
    // Called when the map hands the view out again from its reuse queue.
    virtual void prepareForReuse() {}

    Ref<MKAnnotation> annotation() const { return m_annotation; }
    virtual void setAnnotation(const Ref<MKAnnotation>& a) { m_annotation = a; }
    Ref<UIImage> image() const { return m_image; }
    // The view takes the image's size (its centre stays).
    void setImage(const Ref<UIImage>& image);
    CGPoint centerOffset() const { return m_centerOffset; }
    void setCenterOffset(CGPoint p) { m_centerOffset = p; }
    CGPoint calloutOffset() const { return m_calloutOffset; }
    void setCalloutOffset(CGPoint p) { m_calloutOffset = p; }
    bool canShowCallout() const { return m_canShowCallout; }
    void setCanShowCallout(bool c) { m_canShowCallout = c; }
    Ref<UIView> rightCalloutAccessoryView() const { return m_right; }
    void setRightCalloutAccessoryView(const Ref<UIView>& v) { m_right = v; }
    Ref<UIView> leftCalloutAccessoryView() const { return m_left; }
    void setLeftCalloutAccessoryView(const Ref<UIView>& v) { m_left = v; }
    bool isSelected() const { return m_selected; }
    // Selecting through the map tells its delegate; this only marks the view.
    void setSelected(bool s) { m_selected = s; setNeedsDisplay(); }
    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool e) { m_enabled = e; }

    void drawRect(CGRect rect) override;
    // A plain picture marker (this class itself, no subviews, layers, background, border or
    // animation) draws its picture straight into the map's frame: a thousand of them are
    // drawn in every frame while the map moves.
    bool drawHierarchyQuickly(CGContext* ctx) override;
    void touchesBegan_withEvent(const NSSet_UITouch& touches, UIEvent* event) override {}
    void touchesMoved_withEvent(const NSSet_UITouch& touches, UIEvent* event) override {}
    void touchesEnded_withEvent(const NSSet_UITouch& touches, UIEvent* event) override;
    void touchesCancelled_withEvent(const NSSet_UITouch& touches, UIEvent* event) override {}
    std::string visibleText() const override;
    std::string description() const override { return "<MKAnnotationView " + m_reuseIdentifier + ">"; }

    // The map this view is shown on (set by the map).
    MKMapView* mapView() const { return m_map; }
    void setMapViewInternal(MKMapView* m) { m_map = m; }

private:
    std::string m_reuseIdentifier;
    Ref<MKAnnotation> m_annotation;
    Ref<UIImage> m_image;
    CGPoint m_centerOffset{0, 0}, m_calloutOffset{0, 0};
    bool m_canShowCallout = false, m_selected = false, m_enabled = true;
    Ref<UIView> m_right, m_left;
    MKMapView* m_map = nullptr;
};

enum MKPinAnnotationColor { MKPinAnnotationColorRed, MKPinAnnotationColorGreen, MKPinAnnotationColorPurple };

// The standard marker: a pin whose tip stands on the point.
class MKPinAnnotationView : public MKAnnotationView {
public:
    MKPinAnnotationView(const Ref<MKAnnotation>& annotation, const std::string& reuseIdentifier);
    MKPinAnnotationColor pinColor() const { return m_color; }
    void setPinColor(MKPinAnnotationColor c) { m_color = c; setNeedsDisplay(); }
    bool animatesDrop() const { return m_drop; }
    void setAnimatesDrop(bool d) { m_drop = d; }
    void drawRect(CGRect rect) override;

private:
    MKPinAnnotationColor m_color = MKPinAnnotationColorRed;
    bool m_drop = false;
};
