/*
 * Reads the coordinate once, and only when a place is given.
 */
#include "PlaceMark.h"

PlaceMark::PlaceMark(const Ref<Place>& place) {
    if (place) m_coordinate = {place->latitude(), place->longitude()};
    setPlace(place);
}
