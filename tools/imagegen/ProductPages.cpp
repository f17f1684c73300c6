// Pictures of the product and article screens: row backgrounds of the product lists, the
// chart-row icons and point marker, search and drop-down buttons, the services directory's
// place icons, and the file server's product charts, statistics maps and article photos.
#include "WeatherArt.h"

#include <cmath>
#include <vector>

namespace imagegen {

namespace {

// Built during static initialisation by a function in another source file. That is fine in any
// order because hex depends on nothing but its arguments.
const Colour kWhite = hex(0xFFFFFF);
const Colour kBlue = hex(0x2A7FD4);

// A translucent dark row, rounded on the chosen ends, lighter blue when selected.
void productRow(cairo_t* cr, double w, double h, bool selected, bool top, bool bottom) {
    // top controls both upper corners and bottom both lower ones, so rows with square inner
    // corners can be stacked into one block.
    roundedRectCorners(cr, 0.5, 0.5, w - 1, h - 1, 8, top, top, bottom, bottom);
    setColour(cr, selected ? hex(0x2A7FD4, 0.72) : hex(0x0B1F36, 0.45));
    cairo_fill_preserve(cr);
    setColour(cr, hex(0xFFFFFF, 0.18));
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
}

// The fill covers whatever path the context holds, so a caller must have painted or cleared its
// own path first. The three corners may come in either direction.
void triangle(cairo_t* cr, double x0, double y0, double x1, double y1, double x2, double y2, Colour c) {
    cairo_move_to(cr, x0, y0);
    cairo_line_to(cr, x1, y1);
    cairo_line_to(cr, x2, y2);
    cairo_close_path(cr);
    setColour(cr, c);
    cairo_fill(cr);
}

// A round badge with a short caption: the services directory's place icons.
void placeBadge(cairo_t* cr, double w, double h, const std::string& name, Colour colour) {
    const double r = std::min(w, h) / 2 - 1.5;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    // Built by hand because fillVertical drops the path, and the white rim below still needs the
    // circle.
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(p, 0, mix(colour, kWhite, 0.25));
    addStop(p, 1, colour);
    cairo_set_source(cr, p);
    cairo_fill_preserve(cr);
    cairo_pattern_destroy(p);
    setColour(cr, hex(0xFFFFFF, 0.8));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    TextStyle s;
    // size() counts bytes, and these characters take three each in UTF-8. Two characters are 6
    // bytes and 武夷山 is 9, so both get the larger size; a fourth character switches to the smaller
    // one.
    s.size = name.size() > 9 ? h * 0.2 : h * 0.27;
    s.bold = true;
    s.shadow = true;
    drawText(cr, name, 4, 0, w - 8, h, s);
}

// Icons of the trend rows: a glyph on a blue disc.
void trendIcon(cairo_t* cr, double w, double h, int kind) {
    const double r = std::min(w, h) / 2 - 2;
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    setColour(cr, hex(0x2A7FD4, 0.9));
    cairo_fill(cr);
    cairo_save(cr);
    cairo_translate(cr, w / 2, h / 2);
    // Scales the drawing so that the disc's radius is 12 units, and the glyphs below can use fixed
    // coordinates. In a 40-point icon r is 18 and u is 1.5, so the 1.8 line comes out 2.7 points
    // wide.
    const double u = r / 12;
    cairo_scale(cr, u, u);
    setColour(cr, kWhite);
    cairo_set_line_width(cr, 1.8);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    if (kind == 0) { // thermometer
        roundedRect(cr, -2, -8, 4, 11, 2);
        cairo_stroke(cr);
        // The bulb's top is at 1.8 and the tube ends at 3, so the two overlap and read as one
        // shape.
        cairo_arc(cr, 0, 5, 3.2, 0, 2 * M_PI);
        cairo_fill(cr);
    } else if (kind == 1) { // wind lines
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, -7, -4 + i * 4);
            cairo_line_to(cr, 4 - i * 2, -4 + i * 4);
            // The end angle is below the start, so cairo_arc adds a full turn and sweeps from the
            // bottom through the left side to the top. The arc starts exactly where the line ends,
            // which makes a hook curling back over it.
            cairo_arc(cr, 4 - i * 2, -6 + i * 4, 2, M_PI / 2, -M_PI / 2 + 0.01);
        }
        cairo_stroke(cr);
    } else if (kind == 2) { // drops
        for (int i = 0; i < 3; ++i) {
            // The middle drop sits 4 units lower than its neighbours. Its point is 5 above y and
            // its base 3 below.
            const double x = -5 + i * 5, y = -2 + (i % 2) * 4;
            cairo_move_to(cr, x, y - 5);
            cairo_curve_to(cr, x + 3, y, x + 2.5, y + 3, x, y + 3);
            cairo_curve_to(cr, x - 2.5, y + 3, x - 3, y, x, y - 5);
            cairo_fill(cr);
        }
    } else { // humidity: a drop with a percent sign
        // Also reached by any kind other than 0, 1 and 2. The two curves mirror each other about
        // the vertical axis, and the strokes and fills in between clear the path so that the dots
        // and the slash stay separate.
        cairo_move_to(cr, 0, -9);
        cairo_curve_to(cr, 6, -1, 6, 7, 0, 7);
        cairo_curve_to(cr, -6, 7, -6, -1, 0, -9);
        cairo_stroke(cr);
        cairo_arc(cr, -2, 0, 1, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_arc(cr, 2, 4, 1, 0, 2 * M_PI);
        cairo_fill(cr);
        cairo_move_to(cr, 2.5, -0.5);
        cairo_line_to(cr, -2.5, 4.5);
        cairo_stroke(cr);
    }
    cairo_restore(cr);
}

// A county's rain chart: hourly bars over a grid with the running total as a line.
void rainChart(cairo_t* cr, double w, double h, int seed) {
    // The prefix keeps this stream apart from those of the other pictures, and the same number
    // gives the same chart on each run.
    Rng rng("yltj" + std::to_string(seed));
    cairo_rectangle(cr, 0, 0, w, h);
    setColour(cr, hex(0xF7FAFD));
    cairo_fill(cr);
    const double left = w * 0.08, right = w * 0.97, top = h * 0.16, bottom = h * 0.86;
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0xC9D6E3));
    // Five lines bound four equal intervals; i = 0 is the top of the plot and i = 4 its base line.
    for (int i = 0; i <= 4; ++i) {
        const double y = top + (bottom - top) * i / 4;
        cairo_move_to(cr, left, y);
        cairo_line_to(cr, right, y);
    }
    cairo_stroke(cr);
    const int n = 24;
    const double step = (right - left) / n;
    double total = 0;
    std::vector<std::pair<double, double>> line;
    for (int i = 0; i < n; ++i) {
        // The range starts below zero so that some hours are dry: the negative part is 0.4 of 1.4,
        // about 29 percent of the draws, and is cut to 0.
        const double v = std::max(0.0, rng.uniform(-0.4, 1.0));
        total += v;
        // y grows downwards, so a bar starts at its top edge. A value of 1 would fill 0.8 of the
        // plot, and 0.15 of a step stays free on both sides.
        cairo_rectangle(cr, left + i * step + step * 0.15, bottom - v * (bottom - top) * 0.8, step * 0.7, v * (bottom - top) * 0.8);
        setColour(cr, v > 0.7 ? hex(0x1F6FBF) : hex(0x61B8FF));
        cairo_fill(cr);
        // The raw running total is kept, because the scale of the line is known only once the last
        // hour has been added.
        line.push_back({left + (i + 0.5) * step, total});
    }
    setColour(cr, hex(0xE69138));
    cairo_set_line_width(cr, 2);
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Dividing by the final total makes the line end at the top of the plot however much rain
        // was drawn, so half of the total sits at half height. The lower bound prevents a division
        // by zero when no hour has rain; the line then stays on the base.
        const double y = bottom - line[i].second / std::max(total, 1e-6) * (bottom - top);
        if (i == 0) cairo_move_to(cr, line[i].first, y);
        else cairo_line_to(cr, line[i].first, y);
    }
    cairo_stroke(cr);
    TextStyle s;
    s.size = h * 0.07;
    s.bold = true;
    s.colour = hex(0x1F3247);
    drawText(cr, "逐时雨量 (mm)", left, h * 0.03, w * 0.6, h * 0.1, s);
}

// A forecast chart: a coastline over the sea, coloured fields with contour lines, a grid
// and a legend strip.
void productChart(cairo_t* cr, double w, double h, int seed) {
    Rng rng("chart" + std::to_string(seed));
    cairo_rectangle(cr, 0, 0, w, h);
    setColour(cr, hex(0xF4F7FA));
    cairo_fill(cr);
    const Colour bands[] = {hex(0xA6D96A), hex(0x66BD63), hex(0xFEE08B), hex(0xFDAE61), hex(0xF46D43), hex(0x74ADD1)};
    for (int k = 0; k < 7; ++k) {
        // The order of the random draws is part of the picture: adding, removing or moving one
        // changes everything drawn from the stream after it.
        const double cx = rng.uniform(0.1, 0.9) * w, cy = rng.uniform(0.15, 0.85) * h, r = rng.uniform(0.08, 0.22) * w;
        // The largest ring comes first so that the smaller ones, at two thirds and one third of
        // the radius, are painted over it.
        for (int ring = 3; ring >= 1; --ring) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            // A fresh draw for each ring, so the rings of one field share a centre but are
            // flattened differently.
            cairo_scale(cr, 1.0, rng.uniform(0.5, 0.9));
            cairo_arc(cr, 0, 0, r * ring / 3, 0, 2 * M_PI);
            // The path keeps its squashed shape after the restore, while the outline is stroked
            // with the normal scale and so has an even width.
            cairo_restore(cr);
            // Works on a copy, so the lowered alpha does not reach the opaque legend strip. With k
            // = 0, ring = 3 and seed = 1 the index is 4. The divisor is the number of bands, and
            // the seed must not be negative or the index could be.
            Colour c = bands[(k + ring + seed) % 6];
            c.a = 0.55;
            setColour(cr, c);
            cairo_fill_preserve(cr);
            setColour(cr, hex(0x3C5A78, 0.6));
            cairo_set_line_width(cr, 0.8);
            cairo_stroke(cr);
        }
    }
    cairo_set_line_width(cr, 0.5);
    setColour(cr, hex(0x7A8A9A, 0.5));
    // Both sets of lines go into one path and one stroke, so the translucent colour is not doubled
    // where they cross.
    for (double x = 0; x <= w; x += w / 10) {
        cairo_move_to(cr, x, 0);
        cairo_line_to(cr, x, h);
    }
    for (double y = 0; y <= h; y += h / 5) {
        cairo_move_to(cr, 0, y);
        cairo_line_to(cr, w, y);
    }
    cairo_stroke(cr);
    // coastline
    cairo_move_to(cr, w * 0.62, 0);
    // Twelve segments from top to bottom. The sine swings by up to 0.08 w and the last term drifts
    // left, by 0.144 w at the bottom edge. The seed shifts the phase, which gives each chart its
    // own coast.
    for (int i = 1; i <= 12; ++i) cairo_line_to(cr, w * (0.62 + 0.08 * std::sin(i * 1.3 + seed)) - i * w * 0.012, h * i / 12);
    setColour(cr, hex(0x33475B, 0.85));
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    // One swatch for each entry of bands; the count has to follow the array.
    for (int i = 0; i < 6; ++i) {
        cairo_rectangle(cr, w * 0.05 + i * w * 0.05, h * 0.9, w * 0.05, h * 0.04);
        setColour(cr, bands[i]);
        cairo_fill(cr);
    }
    TextStyle s;
    s.size = h * 0.06;
    s.bold = true;
    s.colour = hex(0x1F3247);
    s.align = Align::Left;
    drawText(cr, "数值预报产品 " + std::to_string(seed), w * 0.04, h * 0.02, w * 0.6, h * 0.1, s);
}

// A province map of rain or temperature: coloured regions with a legend. A rain map of
// `bands` (0 to 5) shows rain areas whose cores reach the legend's band `bands` and no higher:
// 0 is a dry map, 5 has areas of 100 mm and more. A temperature map covers the province in
// the legend's band `lowest` (0 to 4) with warmer areas up to band `bands` and no higher.
void statisticsMap(cairo_t* cr, double w, double h, bool rain, int seed, int bands, int lowest = 0) {
    // The kind is part of the seed, so a rain map and a temperature map with the same number get
    // different outlines. Nothing checks the ranges here: bands and lowest are used to index the
    // five colours, and the caller must keep them within the limits given above.
    Rng rng(std::string(rain ? "rain" : "temp") + std::to_string(seed));
    cairo_rectangle(cr, 0, 0, w, h);
    setColour(cr, hex(0xEEF3F8));
    cairo_fill(cr);
    // Rain band n is painted with entry n - 1, since band 0 means no rain, whereas a temperature
    // band is the entry's index itself. That is why the rain limit is 5 and the temperature limit
    // 4.
    const std::vector<Colour> scale = rain ? std::vector<Colour>{hex(0xA6F28F), hex(0x3DBA3D), hex(0x61B8FF), hex(0x0000E1), hex(0xFA00FA)}
                                           : std::vector<Colour>{hex(0x4575B4), hex(0x91BFDB), hex(0xFFFFBF), hex(0xFC8D59), hex(0xD73027)};
    // the province outline
    cairo_move_to(cr, w * 0.2, h * 0.12);
    const int n = 18;
    std::vector<std::pair<double, double>> pts;
    for (int i = 0; i <= n; ++i) {
        const double a = 2 * M_PI * i / n;
        const double r = 0.36 + rng.uniform(-0.05, 0.05);
        // The radius factor lies between 0.31 and 0.41, so the province stays within about 0.12 to
        // 0.78 of the height, clear of the caption above it and of the legend that starts at 0.8.
        pts.push_back({w * (0.5 + r * std::cos(a)), h * (0.45 + r * 0.8 * std::sin(a))});
    }
    cairo_move_to(cr, pts[0].first, pts[0].second);
    for (const auto& p : pts) cairo_line_to(cr, p.first, p.second);
    cairo_close_path(cr);
    cairo_save(cr);
    // Confines the areas to the province until the matching restore, so they may be drawn as plain
    // circles that run over the border.
    cairo_clip_preserve(cr);
    if (rain && bands >= 0) {
        // Rain areas with heavier cores; the first area reaches the map's top band.
        for (int k = 0; bands > 0 && k < 5; ++k) {
            const double cx = rng.uniform(0.2, 0.8) * w, cy = rng.uniform(0.15, 0.75) * h, r = rng.uniform(0.12, 0.22) * w;
            // The first area must reach the map's top band, as the file name promises; the others
            // end at a random one. For bands = 3 the draw is below 2.99, truncates to 0, 1 or 2
            // and gives 1 to 3. The 0.01 keeps the result from passing bands.
            const int top = k == 0 ? bands : 1 + static_cast<int>(rng.uniform(0, bands - 0.01));
            for (int b = 0; b < top; ++b) {
                cairo_new_path(cr);
                // A step shrinks the circle by at least r / 5.8, about 0.17 r, and moves it by
                // only 0.08 r, so each heavier band lies inside the one before it. With bands = 5
                // the innermost has a radius of about 0.31 r.
                cairo_arc(cr, cx + b * r * 0.08, cy, r * (1 - b / (bands + 0.8)), 0, 2 * M_PI);
                setColour(cr, scale[static_cast<std::size_t>(b)]);
                cairo_fill(cr);
            }
        }
    } else {
        // The coolest band everywhere, warmer areas inside it; the first reaches the warmest.
        cairo_new_path(cr);
        // The rectangle covers the whole picture, but the clip lets only the province take the
        // colour.
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, scale[static_cast<std::size_t>(lowest)]);
        cairo_fill(cr);
        // When both bands are equal there is nothing warmer to add and the province keeps a single
        // colour.
        for (int k = 0; bands > lowest && k < 5; ++k) {
            const double cx = rng.uniform(0.2, 0.8) * w, cy = rng.uniform(0.15, 0.75) * h, r = rng.uniform(0.12, 0.22) * w;
            // Same scheme as for rain, counted from the band above the coolest: lowest = 1 and
            // bands = 4 gives 2 to 4.
            const int top = k == 0 ? bands : lowest + 1 + static_cast<int>(rng.uniform(0, bands - lowest - 0.01));
            for (int b = lowest + 1; b <= top; ++b) {
                cairo_new_path(cr);
                // The first warmer band has the full radius and later ones shrink: from band 1 to
                // 4 the radii are r, about 0.74 r and 0.47 r.
                cairo_arc(cr, cx + (b - lowest) * r * 0.08, cy, r * (1 - (b - lowest - 1) / (bands - lowest + 0.8)), 0, 2 * M_PI);
                setColour(cr, scale[static_cast<std::size_t>(b)]);
                cairo_fill(cr);
            }
        }
    }
    // Ends the clip, which would otherwise cut off the outer half of the outline and hide the
    // caption and legend.
    cairo_restore(cr);
    // The outline over the areas (their paths have replaced it).
    cairo_new_path(cr);
    cairo_move_to(cr, pts[0].first, pts[0].second);
    for (const auto& p : pts) cairo_line_to(cr, p.first, p.second);
    cairo_close_path(cr);
    setColour(cr, hex(0x2B3A4A));
    cairo_set_line_width(cr, 1.5);
    cairo_stroke(cr);
    // The caption above the map, and the legend below it with the value each colour starts
    // at; both well inside the picture, which a screen may show with its bottom cut off.
    TextStyle s;
    s.size = w * 0.055;
    s.bold = true;
    s.colour = hex(0x1F3247);
    drawText(cr, rain ? "雨量分布图" : "气温统计图", 0, h * 0.035, w, h * 0.07, s);
    // Runs parallel to scale: the legend loop uses one index for both, so the two lists must keep
    // the same length and order.
    const std::vector<const char*> values = rain ? std::vector<const char*>{"0.1", "10", "25", "50", "100"}
                                                 : std::vector<const char*>{"-5", "5", "15", "25", "35"};
    TextStyle v;
    v.size = w * 0.036;
    v.colour = hex(0x1F3247);
    for (std::size_t i = 0; i < scale.size(); ++i) {
        // The swatches are 0.16 w apart and 0.14 w wide, so the fifth ends at 0.88 w.
        cairo_rectangle(cr, w * 0.1 + i * w * 0.16, h * 0.8, w * 0.14, h * 0.025);
        setColour(cr, scale[i]);
        cairo_fill(cr);
        drawText(cr, values[i], w * 0.1 + i * w * 0.16, h * 0.83, w * 0.14, h * 0.04, v);
    }
    // drawText replaces the ℃ with a degree sign and C before laying out the text.
    drawText(cr, rain ? "单位：毫米" : "单位：℃", 0, h * 0.87, w, h * 0.04, v);
}

// An article photo: a landscape of hills under a sky.
void articlePhoto(cairo_t* cr, double w, double h, int seed) {
    Rng rng("photo" + std::to_string(seed));
    // Odd numbers get a blue sky and even ones an orange one. The gradient spans the whole
    // picture, and the hills then cover its lower part.
    verticalGradient(cr, 0, 0, w, h, hex(seed % 2 ? 0x6FA8DC : 0xF6B26B), hex(0xDDEBF7));
    drawSun(cr, w * 0.75, h * 0.25, std::min(w, h) * 0.08);
    // Painted from back to front: the base moves down from 0.55 to 0.67 and 0.79 of the height and
    // the green gets darker, so nearer hills cover the feet of those behind.
    for (int layer = 0; layer < 3; ++layer) {
        cairo_move_to(cr, 0, h);
        const double base = h * (0.55 + 0.12 * layer);
        // The ridge starts and ends at the side edges and rises at most 0.12 h above its base. The
        // path began in the lower left corner, so closing it makes a solid shape down to the
        // bottom edge.
        for (int i = 0; i <= 10; ++i) cairo_line_to(cr, w * i / 10, base - rng.uniform(0, h * 0.12));
        cairo_line_to(cr, w, h);
        cairo_close_path(cr);
        setColour(cr, mix(hex(0x38761D), hex(0x0B3D20), layer / 2.0));
        cairo_fill(cr);
    }
}

// The order matters: the first entry gets its own colour below, and the rest take theirs from
// their position.
const char* const kFujianCities[] = {"省级", "福州", "厦门", "宁德", "莆田", "泉州", "漳州", "龙岩", "三明", "南平"};
const char* const kFujianCounties[] = {
    "长乐", "闽侯", "连江", "罗源", "闽清", "永泰", "平潭", "福清", "同安", "秀屿", "仙游", "明溪", "清流", "宁化", "大田", "尤溪", "沙县",
    "将乐", "泰宁", "建宁", "永安", "惠安", "安溪", "永春", "德化", "金门", "石狮", "晋江", "南安", "龙海", "云霄", "漳浦", "诏安", "长泰",
    "东山", "南靖", "平和", "华安", "建阳", "顺昌", "浦城", "光泽", "松溪", "政和", "邵武", "武夷山", "建瓯", "永定", "长汀", "上杭", "武平",
    "连城", "漳平", "霞浦", "古田", "屏南", "寿宁", "周宁", "柘荣", "福安", "福鼎"};

} // namespace

void addProductPageDrawers(DrawerTable& t) {
    // Product list rows.
    t["cell背景.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, false, true, true); };
    // The three flags are selected, top and bottom. A row that stands alone rounds both ends, and
    // an -over picture differs from its partner only in the first flag.
    t["cell背景-over.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, true, true, true); };
    t["透明背景 头部.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, false, true, false); };
    t["透明背景 头部-over.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, true, true, false); };
    t["透明背景 中部.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, false, false, false); };
    t["透明背景 中部-over.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, true, false, false); };
    t["透明背景 底部.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, false, false, true); };
    t["透明背景 底部-over.png"] = [](cairo_t* cr, double w, double h) { productRow(cr, w, h, true, false, true); };
    // The arrows fill their picture edge to edge, so their proportions come from the requested
    // size.
    t["小箭头 右.png"] = [](cairo_t* cr, double w, double h) { triangle(cr, 0, 0, w, h / 2, 0, h, kWhite); };
    t["小箭头 下.png"] = [](cairo_t* cr, double w, double h) { triangle(cr, 0, 0, w, 0, w / 2, h, kWhite); };
    t["YbcpLine1.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xFFFFFF, 0.28));
        cairo_fill(cr);
    };
    t["指导预报cell图标.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 3);
        setColour(cr, hex(0x5AC8FA));
        cairo_fill(cr);
        cairo_set_line_width(cr, 1.2);
        setColour(cr, kWhite);
        for (int i = 0; i < 3; ++i) {
            cairo_move_to(cr, w * 0.25, h * (0.3 + 0.2 * i));
            cairo_line_to(cr, w * 0.75, h * (0.3 + 0.2 * i));
        }
        cairo_stroke(cr);
    };

    // Buttons of the product screens.
    t["spinner_bar_260w.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
        fillVertical(cr, 0, h, hex(0xFFFFFF, 0.95), hex(0xDCE6F0, 0.95));
        // The arrow's horizontal position is measured in points from the right edge, so a wider
        // button keeps its arrow the same width and in the same place. Its height follows the
        // button's.
        triangle(cr, w - 22, h * 0.38, w - 10, h * 0.38, w - 16, h * 0.64, hex(0x2A7FD4));
    };
    t["spinner_bar_260.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
        fillVertical(cr, 0, h, hex(0xBFD8F2), hex(0x8CB8E6));
        triangle(cr, w - 22, h * 0.38, w - 10, h * 0.38, w - 16, h * 0.64, hex(0x1A5DA6));
    };
    t["btn_black1_0.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        fillVertical(cr, 0, h, hex(0x4A4F57), hex(0x1E2126));
    };
    t["btn_black1_1.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        fillVertical(cr, 0, h, hex(0x2A7FD4), hex(0x1A5DA6));
    };
    t["chat_bg.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 8);
        setColour(cr, kWhite);
        cairo_fill_preserve(cr);
        setColour(cr, hex(0x9AA8B8));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
    };
    t["搜索.png"] = [](cairo_t* cr, double w, double h) {
        const double s = std::min(w, h);
        cairo_set_line_width(cr, s * 0.07);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        setColour(cr, kWhite);
        cairo_arc(cr, w / 2 - s * 0.06, h / 2 - s * 0.06, s * 0.2, 0, 2 * M_PI);
        cairo_stroke(cr);
        // The lens's edge on the diagonal lies about 0.08 s from the picture's centre, so the
        // handle starts within the ring's line width and joins it without a gap.
        cairo_move_to(cr, w / 2 + s * 0.09, h / 2 + s * 0.09);
        cairo_line_to(cr, w / 2 + s * 0.26, h / 2 + s * 0.26);
        cairo_stroke(cr);
    };

    // Trend rows.
    t["温度.png"] = [](cairo_t* cr, double w, double h) { trendIcon(cr, w, h, 0); };
    t["风速.png"] = [](cairo_t* cr, double w, double h) { trendIcon(cr, w, h, 1); };
    t["降水量.png"] = [](cairo_t* cr, double w, double h) { trendIcon(cr, w, h, 2); };
    t["湿度.png"] = [](cairo_t* cr, double w, double h) { trendIcon(cr, w, h, 3); };
    t["点.png"] = [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill_preserve(cr);
        setColour(cr, hex(0xFF8C1A));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    };

    // Services directory.
    t["qxfw_cell_bar_1.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
        setColour(cr, hex(0xFFFFFF, 0.92));
        cairo_fill(cr);
    };
    t["qxfw_cell_title.png"] = [](cairo_t* cr, double w, double h) {
        // Only the two left corners are rounded, with the same inset and radius as
        // qxfw_cell_bar_1.png, so the shapes match at the left end.
        roundedRectCorners(cr, 0.5, 0.5, w - 1, h - 1, 6, true, false, false, true);
        setColour(cr, hex(0xDDEEFB));
        cairo_fill(cr);
    };
    t["qxfw_cell_bar_12.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        setColour(cr, hex(0xFFFFFF, 0.7));
        cairo_fill(cr);
    };
    int i = 0;
    for (const char* name : kFujianCities) {
        // The first entry is orange. The others cycle through three shades by i % 3: 1 gives the
        // halfway mix, 2 the green and 0 the plain blue.
        const Colour c = i == 0 ? hex(0xE69138) : mix(kBlue, hex(0x38A169), (i % 3) / 2.0);
        // The drawer owns its copy of the name and colour and does not depend on the loop. The _c
        // suffix keeps city keys apart from those of the counties.
        t[std::string(name) + "_c.png"] = [name = std::string(name), c](cairo_t* cr, double w, double h) { placeBadge(cr, w, h, name, c); };
        ++i;
    }
    // A name serves as both the file key and the caption, so an edit to the list changes the two
    // together.
    for (const char* name : kFujianCounties)
        t[std::string(name) + ".png"] = [name = std::string(name)](cairo_t* cr, double w, double h) {
            placeBadge(cr, w, h, name, hex(0x3D85C6));
        };

    // The statistics screens.
    t["蓝点.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0x6FB7FF, 0.75));
        cairo_fill(cr);
    };
    t["按钮4.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        fillVertical(cr, 0, h, hex(0xFFFFFF), hex(0xD5DEE8));
    };
    t["按钮4-over.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 5);
        fillVertical(cr, 0, h, hex(0xBFD8F2), hex(0x8CB8E6));
    };
    t["timeButton.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        fillVertical(cr, 0, h, hex(0xFFFFFF), hex(0xE3EAF2));
        triangle(cr, w - 12, h * 0.4, w - 5, h * 0.4, w - 8.5, h * 0.62, hex(0x2A7FD4));
    };
    t["seachTimeButton.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 4);
        fillVertical(cr, 0, h, hex(0xFFD970), hex(0xF0A830));
    };
    t["rain_pop_bg.png"] = [](cairo_t* cr, double w, double h) {
        // The body starts 8.5 points down to leave room for the pointer, whose tip is at the top
        // edge, 22 points from the left.
        roundedRect(cr, 0.5, 8.5, w - 1, h - 9, 6);
        setColour(cr, hex(0xF4F7FA, 0.97));
        cairo_fill_preserve(cr);
        setColour(cr, hex(0x6C8299));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // Drawn after the outline, with its base at the outline's lower side, so it covers the
        // border between 14 and 30 and opens the body into the pointer.
        triangle(cr, 14, 9, 30, 9, 22, 0, hex(0xF4F7FA, 0.97));
    };
    t["弹出框0.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 10);
        setColour(cr, hex(0xEEF3F8, 0.98));
        cairo_fill_preserve(cr);
        setColour(cr, hex(0x2A7FD4));
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
        cairo_save(cr);
        roundedRect(cr, 0.5, 0.5, w - 1, 36, 10);
        cairo_clip(cr);
        fillVertical(cr, 0, 36, hex(0x3D95E6), hex(0x1F6FBF));
        cairo_restore(cr);
    };
    t["pm按钮.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0.5, 0.5, w - 1, h - 1, 6);
        fillVertical(cr, 0, h, hex(0xFFFFFF), hex(0xC9D6E3));
    };
    t["tab 按钮1.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 2, 5, w - 4, h - 10, 6);
        // The gradient's ends match the shape's top and bottom, so both end colours are reached
        // inside it.
        fillVertical(cr, 5, h - 5, hex(0x3D95E6), hex(0x1F6FBF));
    };

    // The file server's pictures.
    for (int k = 1; k <= 4; ++k)
        t["img/szyb/chart_" + std::to_string(k) + ".png"] = [k](cairo_t* cr, double w, double h) { productChart(cr, w, h, k); };
    for (int k = 1; k <= 3; ++k)
        t["img/yltj/chart_" + std::to_string(k) + ".png"] = [k](cairo_t* cr, double w, double h) { rainChart(cr, w, h, k); };
    // Rain maps by the highest band reached (the service picks the one its amounts reach).
    for (int k = 0; k <= 5; ++k) {
        // The offset gives these maps seeds 4 to 9, while the yqwd rain maps use 0 to 5. Seeds 4
        // and 5 therefore occur in both sets and give the same province outline there, with
        // different bands inside.
        t["img/ylfb/map_" + std::to_string(k) + ".jpg"] = [k](cairo_t* cr, double w, double h) { statisticsMap(cr, w, h, true, 4 + k, k); };
        t["img/yqwd/rain_" + std::to_string(k) + ".jpg"] = [k](cairo_t* cr, double w, double h) { statisticsMap(cr, w, h, true, k, k); };
    }
    // Temperature maps by the coolest and the warmest band reached.
    for (int lo = 0; lo <= 4; ++lo)
        for (int hi = lo; hi <= 4; ++hi)
            t["img/yqwd/temp_" + std::to_string(lo) + "_" + std::to_string(hi) + ".jpg"] = [lo, hi](cairo_t* cr, double w, double h) {
                // The file name puts the coolest band first, but the function takes the warmest
                // first. Since hi is below 5 the seed differs for each pair: lo = 1 and hi = 3
                // gives 8. The loops make 15 maps, from 0_0 to 4_4.
                statisticsMap(cr, w, h, false, lo * 5 + hi, hi, lo);
            };
    for (int k = 1; k <= 3; ++k)
        t["img/article/" + std::to_string(k) + ".jpg"] = [k](cairo_t* cr, double w, double h) { articlePhoto(cr, w, h, k); };
}

} // namespace imagegen
