#pragma once
// A named point of a product map: name (the callout's title), description (its subtitle) and
// position in degrees.
#include "NSObject.h"

#include <string>

class Place : public NSObject {
public:
    const std::string& name() const { return m_name; }
    void setName(const std::string& v) { m_name = v; }
    // Takes the place of the base object's own description.
    std::string description() const override { return m_description; }
    void setDescription(const std::string& v) { m_description = v; }
    double latitude() const { return m_latitude; }
    void setLatitude(double v) { m_latitude = v; }
    double longitude() const { return m_longitude; }
    void setLongitude(double v) { m_longitude = v; }

private:
    std::string m_name;
    std::string m_description;
    double m_latitude = 0;
    double m_longitude = 0;
};
