#pragma once
// Drawing helpers shared by every picture of the generator. All drawing happens in points:
// the caller scales the cairo context, so a drawer only knows its width and height.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

namespace imagegen {

// A drawer paints one picture into a context whose user space is w x h points.
using Drawer = std::function<void(cairo_t* cr, double w, double h)>;
using DrawerTable = std::map<std::string, Drawer>;

// Drawers by picture name ("w00.png", "img/start.jpg", ...).
void addWeatherDrawers(DrawerTable& table);
void addUiDrawers(DrawerTable& table);
void addSceneDrawers(DrawerTable& table);
void addWarningDrawers(DrawerTable& table);
void addProductDrawers(DrawerTable& table);
void addSettingsDrawers(DrawerTable& table);
void addMapDrawers(DrawerTable& table);
void addProductPageDrawers(DrawerTable& table);
void addAirDrawers(DrawerTable& table);
void addAlmanacDrawers(DrawerTable& table);

struct Colour {
    double r, g, b, a;
};
// 0xRRGGBB with an alpha.
Colour hex(uint32_t rgb, double a = 1.0);
Colour mix(Colour x, Colour y, double t);
void setColour(cairo_t* cr, Colour c);
void addStop(cairo_pattern_t* p, double offset, Colour c);

// Small deterministic generator (splitmix64), seeded per picture so output never varies.
class Rng {
public:
    explicit Rng(uint64_t seed) : m_state(seed) {}
    explicit Rng(const std::string& seed);
    uint64_t next();
    double uniform(double lo, double hi); // [lo, hi)

private:
    uint64_t m_state;
};

void roundedRect(cairo_t* cr, double x, double y, double w, double h, double r);
// Rounded only on the chosen corners (top-left, top-right, bottom-right, bottom-left).
void roundedRectCorners(cairo_t* cr, double x, double y, double w, double h, double r, bool tl,
                        bool tr, bool br, bool bl);
void verticalGradient(cairo_t* cr, double x, double y, double w, double h, Colour top,
                      Colour bottom);
// Fills the current path with a top-to-bottom gradient spanning y0..y1; keeps no path.
void fillVertical(cairo_t* cr, double y0, double y1, Colour top, Colour bottom);

enum class Align { Left, Centre, Right };
struct TextStyle {
    double size = 14;
    bool bold = false;
    Colour colour{1, 1, 1, 1};
    Align align = Align::Centre;
    bool shadow = false;              // a soft dark shadow below the text
    Colour shadowColour{0, 0, 0, 0.45};
};
// Draws UTF-8 text in the CJK font, vertically centred in the box, wrapped to its width.
void drawText(cairo_t* cr, const std::string& text, double x, double y, double w, double h,
              const TextStyle& style);

// Writes an ARGB surface; false on failure. JPEG drops alpha over white.
bool writePng(cairo_surface_t* surface, const std::string& path);
bool writeJpeg(cairo_surface_t* surface, const std::string& path, int quality = 88);

} // namespace imagegen
