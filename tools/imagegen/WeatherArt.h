#pragma once
// Weather pictures: icons by weather code and full-screen skies, also used by other scenes.
#include "Canvas.h"

namespace imagegen {

// The icon of a weather code ("00".."31") in the square (x, y, size, size).
void drawWeatherIcon(cairo_t* cr, int code, bool night, double x, double y, double size);

// Pieces reused by scenes and glyphs.
void drawSun(cairo_t* cr, double cx, double cy, double r, bool rays = true);
void drawMoon(cairo_t* cr, double cx, double cy, double r);
void drawCloud(cairo_t* cr, double cx, double cy, double w, Colour top, Colour bottom,
               Colour outline);
// A soft cloud for skies: overlapping translucent puffs.
void drawSoftCloud(cairo_t* cr, Rng& rng, double cx, double cy, double w, Colour colour);

} // namespace imagegen
