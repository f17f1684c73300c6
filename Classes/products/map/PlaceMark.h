#pragma once
// A Place as a map annotation: title and subtitle follow the place, the coordinate is the one
// it had when the mark was made. mTag and fl are the map screen's own integers (which point,
// which marker image).
#include "MKAnnotation.h"
#include "Place.h"

class PlaceMark : public MKAnnotation {
public:
    explicit PlaceMark(const Ref<Place>& place);
    static Ref<PlaceMark> initWithPlace(const Ref<Place>& place) { return make<PlaceMark>(place); }

    CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    std::string title() const override { return m_place ? m_place->name() : ""; }
    std::string subtitle() const override { return m_place ? m_place->description() : ""; }
    const Ref<Place>& place() const { return m_place; }
    void setPlace(const Ref<Place>& p) { m_place = p; }
    int mTag() const { return m_mTag; }
    void setMTag(int v) { m_mTag = v; }
    int fl() const { return m_fl; }
    void setFl(int v) { m_fl = v; }

    std::string description() const override { return "<PlaceMark " + title() + ">"; }

private:
    CLLocationCoordinate2D m_coordinate;
    Ref<Place> m_place;
    int m_mTag = 0;
    int m_fl = 0;
};
