// Bars, buttons, panels, table-row backgrounds and small glyphs: flat shapes in one palette
// (white glyphs with a soft shadow for the dark translucent screens, blue for actions).
#include "WeatherArt.h"

#include <cmath>

namespace imagegen {

namespace {

// The shared colours. Some drawers repeat them as literals to add an alpha, such as 0x2A7FD4 in
// rowBackground and 0x5AC8FA in line_blue.png, so a palette change has to be made there as well.
const Colour kBlue = hex(0x2A7FD4);
const Colour kBlueDark = hex(0x1A5DA6);
const Colour kSky = hex(0x5AC8FA);
const Colour kWhite = hex(0xFFFFFF);

// A glyph is drawn on a 24-unit grid centred in the picture, `size` points across.
using Glyph = void (*)(cairo_t* cr);

// The width is in the units of the current transform. Inside a glyph those are grid units: 2.6 in
// a glyph of size 48 comes out 5.2 points wide. The settings stay on the context until a restore,
// which glyph() does after every pass.
void strokeStyle(cairo_t* cr, double width) {
    cairo_set_line_width(cr, width);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
}

// Draws the glyph in colour c (its paths use the current source), with an optional shadow.
void glyph(cairo_t* cr, double w, double h, double size, Glyph g, Colour c, bool shadow = true,
           double dx = 0, double dy = 0) {
    // One full pass of the glyph in one colour, moved right and down by off. No path may be left
    // open by the caller, because neither a group nor a save clears it and the glyph's first arc
    // would be joined to it.
    auto once = [&](Colour colour, double off) {
        // In a group, so glyphs that cut holes (clear operator) only cut themselves.
        cairo_push_group(cr);
        cairo_save(cr);
        // Centres the grid box: a size of 24 in a 60 by 40 picture starts at (18, 8). The offsets
        // dx, dy and off come before the scale, so they are in picture points and not in grid
        // units.
        cairo_translate(cr, (w - size) / 2 + dx + off, (h - size) / 2 + dy + off);
        cairo_scale(cr, size / 24, size / 24);
        setColour(cr, colour);
        g(cr);
        // Saves made inside the group must be undone before the pop; cairo treats an unbalanced
        // pop as an error and stops drawing on the context.
        cairo_restore(cr);
        cairo_pop_group_to_source(cr);
        cairo_paint(cr);
    };
    // The shadow goes first so that the glyph covers it. It lies one grid unit to the right and
    // down, which is 2 points for a glyph of size 48.
    if (shadow) once(hex(0x000000, 0.35), size / 24);
    once(c, 0);
}

// The three chevrons are one shape: the right one mirrors this about x = 12, and the down one is
// the right one with x and y swapped. Change them together to keep them matched.
void gChevronLeft(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 15, 4.5);
    cairo_line_to(cr, 7.5, 12);
    cairo_line_to(cr, 15, 19.5);
    cairo_stroke(cr);
}
void gChevronRight(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 9, 4.5);
    cairo_line_to(cr, 16.5, 12);
    cairo_line_to(cr, 9, 19.5);
    cairo_stroke(cr);
}
void gChevronDown(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 4.5, 9);
    cairo_line_to(cr, 12, 16.5);
    cairo_line_to(cr, 19.5, 9);
    cairo_stroke(cr);
}
// Filled without an outline, so it needs no strokeStyle. gTriangleRight is the same triangle with
// x and y swapped.
void gTriangleDown(cairo_t* cr) {
    cairo_move_to(cr, 3, 7);
    cairo_line_to(cr, 21, 7);
    cairo_line_to(cr, 12, 18);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gTriangleRight(cairo_t* cr) {
    cairo_move_to(cr, 7, 3);
    cairo_line_to(cr, 18, 12);
    cairo_line_to(cr, 7, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gShare(cairo_t* cr) {
    // A tray with an arrow leaving it.
    strokeStyle(cr, 2.2);
    // The tray's rim stops at x = 8 and x = 16, leaving an opening in the middle for the arrow's
    // shaft.
    cairo_move_to(cr, 8, 10);
    cairo_line_to(cr, 5, 10);
    cairo_line_to(cr, 5, 21);
    cairo_line_to(cr, 19, 21);
    cairo_line_to(cr, 19, 10);
    cairo_line_to(cr, 16, 10);
    cairo_stroke(cr);
    // Shaft and head are two subpaths of one stroke that meet at the tip (12, 3).
    cairo_move_to(cr, 12, 15);
    cairo_line_to(cr, 12, 3);
    cairo_move_to(cr, 8, 7);
    cairo_line_to(cr, 12, 3);
    cairo_line_to(cr, 16, 7);
    cairo_stroke(cr);
}
void gSpeaker(cairo_t* cr) {
    cairo_move_to(cr, 3, 9);
    cairo_line_to(cr, 7, 9);
    cairo_line_to(cr, 12, 4.5);
    cairo_line_to(cr, 12, 19.5);
    cairo_line_to(cr, 7, 15);
    cairo_line_to(cr, 3, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
    strokeStyle(cr, 2);
    // The sound waves span about 52 degrees either side of straight right. The fill before them
    // has emptied the path, and the stroke between them does the same, so no line runs from the
    // speaker to a wave or from one wave to the next.
    cairo_arc(cr, 12, 12, 4.5, -0.9, 0.9);
    cairo_stroke(cr);
    cairo_arc(cr, 12, 12, 8.5, -0.9, 0.9);
    cairo_stroke(cr);
}
// The clock sits in the left part of the grid, its ring reaching from x = 1.5 to 14.5. The drawer
// of 图标3.png writes "6h" in the space on the right.
void gClock6h(cairo_t* cr) {
    strokeStyle(cr, 1.8);
    cairo_arc(cr, 8, 12, 6.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 8);
    cairo_line_to(cr, 8, 12);
    cairo_line_to(cr, 10.5, 13.5);
    cairo_stroke(cr);
}
void gCross(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 7, 7);
    cairo_line_to(cr, 17, 17);
    // A new subpath, so the second bar is not joined to the end of the first.
    cairo_move_to(cr, 17, 7);
    cairo_line_to(cr, 7, 17);
    cairo_stroke(cr);
}
void gCircleCross(cairo_t* cr) {
    strokeStyle(cr, 1.8);
    // With half the line width the ring reaches 10.9 from the centre, which keeps it inside the 12
    // units available.
    cairo_arc(cr, 12, 12, 10, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 8, 8);
    cairo_line_to(cr, 16, 16);
    cairo_move_to(cr, 16, 8);
    cairo_line_to(cr, 8, 16);
    cairo_stroke(cr);
}
void gRefresh(cairo_t* cr) {
    strokeStyle(cr, 2.4);
    // Angles grow clockwise here because y points down. The arc runs from -63 to 261 degrees, a
    // sweep of 324, and leaves a gap of 36 degrees near the top.
    cairo_arc(cr, 12, 12, 7.5, -M_PI * 0.35, M_PI * 1.45);
    cairo_stroke(cr);
    // arrow head at the open end
    double a = -M_PI * 0.35;
    // The start of the arc, about (15.4, 5.3). The head's corners are offsets from this point, so
    // it follows if the radius or the start angle changes.
    double ex = 12 + 7.5 * std::cos(a), ey = 12 + 7.5 * std::sin(a);
    cairo_move_to(cr, ex + 3.6, ey - 2.2);
    cairo_line_to(cr, ex - 0.6, ey + 0.2);
    cairo_line_to(cr, ex + 3.2, ey + 3.8);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gCityGrid(cairo_t* cr) {
    // Buildings: the city list.
    cairo_rectangle(cr, 3, 9, 6, 12);
    cairo_rectangle(cr, 10, 4, 6, 17);
    cairo_rectangle(cr, 17, 12, 4, 9);
    cairo_fill(cr);
    // From here fills erase what is already in the group, which turns the small rectangles into
    // see-through windows. The buildings must therefore be filled first.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // Gives four rows of window pairs, at y = 7, 10.5, 14 and 17.5; the next step, 21, is past the
    // limit and would be at the foot of the building.
    for (double y = 7; y < 19; y += 3.5) {
        cairo_rectangle(cr, 11.5, y, 1.2, 1.6);
        cairo_rectangle(cr, 13.5, y, 1.2, 1.6);
    }
    // The left building is lower, so its single column starts at 11.5 and has three windows, the
    // last at 18.5.
    for (double y = 11.5; y < 19; y += 3.5) cairo_rectangle(cr, 5.2, y, 1.6, 1.6);
    cairo_fill(cr);
    // Back to normal painting, so that a step added after this one draws instead of erasing.
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}
void gHouse(cairo_t* cr) {
    strokeStyle(cr, 2);
    cairo_move_to(cr, 3, 12);
    cairo_line_to(cr, 12, 3.5);
    cairo_line_to(cr, 21, 12);
    cairo_stroke(cr);
    // Walls and door are one open line: down the left wall, up and over the doorway, and up the
    // right wall. It starts and ends at y = 11, just under the roof line.
    cairo_move_to(cr, 6, 11);
    cairo_line_to(cr, 6, 21);
    cairo_line_to(cr, 10, 21);
    cairo_line_to(cr, 10, 15);
    cairo_line_to(cr, 14, 15);
    cairo_line_to(cr, 14, 21);
    cairo_line_to(cr, 18, 21);
    cairo_line_to(cr, 18, 11);
    cairo_stroke(cr);
}
void gCloud(cairo_t* cr) {
    cairo_arc(cr, 8, 14, 4.5, 0, 2 * M_PI);
    // Without a new subpath cairo would draw a straight line from the end of one circle to the
    // start of the next, and the fill would include the extra area.
    cairo_new_sub_path(cr);
    cairo_arc(cr, 13, 10.5, 5.5, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 17.5, 14.5, 4, 0, 2 * M_PI);
    cairo_new_sub_path(cr);
    // Closes the gaps between the circles along the bottom. The bar and the two outer circles
    // share the base y = 18.5, which gives the cloud its flat underside.
    roundedRect(cr, 3.5, 13, 18, 5.5, 2.75);
    cairo_fill(cr);
}
void gApps(cairo_t* cr) {
    // i % 2 picks the column and i / 2 the row, so i = 3 puts the last square at (13, 13), ending
    // at 20.5. The four squares collect in one path for the single fill below.
    for (int i = 0; i < 4; ++i) roundedRect(cr, 3.5 + (i % 2) * 9.5, 3.5 + (i / 2) * 9.5, 7.5, 7.5, 2);
    cairo_fill(cr);
}
void gGear(cairo_t* cr) {
    cairo_new_path(cr);
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        cairo_save(cr);
        cairo_translate(cr, 12, 12);
        // Cairo transforms points as they are added to the path, so each tooth keeps its rotation
        // although the restore comes before the fill.
        cairo_rotate(cr, a);
        // A tooth reaches from 10.5 to 5.5 units from the centre. The inner end lies under the
        // body of radius 7, so no seam shows between them.
        cairo_rectangle(cr, -2, -10.5, 4, 5);
        cairo_restore(cr);
    }
    cairo_fill(cr);
    cairo_arc(cr, 12, 12, 7, 0, 2 * M_PI);
    cairo_fill(cr);
    // The hub hole is erased after the teeth and the body are filled, as filling later would close
    // it again.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 12, 12, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}
void gPencil(cairo_t* cr) {
    cairo_move_to(cr, 4, 20);
    cairo_line_to(cr, 5, 15.5);
    cairo_line_to(cr, 15.5, 5);
    cairo_line_to(cr, 19, 8.5);
    cairo_line_to(cr, 8.5, 19);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The pencil's end piece, parallel to the top of the shaft and moved by (1.3, -1.3), which
    // leaves a narrow gap between the two parts.
    cairo_move_to(cr, 16.8, 3.7);
    cairo_line_to(cr, 18.3, 2.2);
    cairo_line_to(cr, 21.8, 5.7);
    cairo_line_to(cr, 20.3, 7.2);
    cairo_close_path(cr);
    cairo_fill(cr);
}
// Adds a five-pointed star to the path and leaves the filling to the caller. Ten corners, 36
// degrees apart, alternate between r and 45% of r; the first is the top point at (cx, cy - r).
void starPath(cairo_t* cr, double cx, double cy, double r) {
    for (int i = 0; i < 10; ++i) {
        double a = -M_PI / 2 + i * M_PI / 5, rr = i % 2 ? r * 0.45 : r;
        if (i == 0) cairo_move_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
        else cairo_line_to(cr, cx + rr * std::cos(a), cy + rr * std::sin(a));
    }
    cairo_close_path(cr);
}
void gStar(cairo_t* cr) {
    // A star reaches less far below its centre than above it, so the centre sits a little low: the
    // top point is at y = 2.3 and the lower points at about 21.3, nearly even margins.
    starPath(cr, 12, 12.8, 10.5);
    cairo_fill(cr);
}
void gStarList(cairo_t* cr) {
    // The star's right point ends near x = 14.2, clear of the two short lines that start at 16.
    // Its lower points end near y = 13.8, above the two long lines.
    starPath(cr, 8, 8.5, 6.5);
    cairo_fill(cr);
    strokeStyle(cr, 2);
    cairo_move_to(cr, 16, 6);
    cairo_line_to(cr, 21, 6);
    cairo_move_to(cr, 16, 11);
    cairo_line_to(cr, 21, 11);
    cairo_move_to(cr, 4, 17);
    cairo_line_to(cr, 21, 17);
    cairo_move_to(cr, 4, 21);
    cairo_line_to(cr, 21, 21);
    cairo_stroke(cr);
}
void gStarPlus(cairo_t* cr) {
    // The star is smaller than in gStar and moved left, to make room for the plus centred at
    // (19.5, 18).
    starPath(cr, 10.5, 12, 9.5);
    cairo_fill(cr);
    strokeStyle(cr, 2.2);
    cairo_move_to(cr, 19.5, 14);
    cairo_line_to(cr, 19.5, 22);
    cairo_move_to(cr, 15.5, 18);
    cairo_line_to(cr, 23.5, 18);
    cairo_stroke(cr);
}
void gPerson(cairo_t* cr) {
    cairo_arc(cr, 12, 8, 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
    // The shoulders start at y = 13.5, one unit below the head, so the two filled shapes stay
    // apart.
    cairo_move_to(cr, 3.5, 21);
    cairo_curve_to(cr, 4, 14.5, 8, 13.5, 12, 13.5);
    cairo_curve_to(cr, 16, 13.5, 20, 14.5, 20.5, 21);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gDownload(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 12, 3);
    cairo_line_to(cr, 12, 15);
    // The two sides of the arrow head meet the shaft at its lower end (12, 15); the last subpath
    // is the line underneath.
    cairo_move_to(cr, 7, 10);
    cairo_line_to(cr, 12, 15);
    cairo_line_to(cr, 17, 10);
    cairo_move_to(cr, 4, 20.5);
    cairo_line_to(cr, 20, 20.5);
    cairo_stroke(cr);
}
void gClock(cairo_t* cr) {
    strokeStyle(cr, 2.2);
    cairo_arc(cr, 12, 12, 9.5, 0, 2 * M_PI);
    cairo_stroke(cr);
    cairo_move_to(cr, 12, 6.5);
    cairo_line_to(cr, 12, 12);
    cairo_line_to(cr, 16, 14);
    cairo_stroke(cr);
}
void gPin(cairo_t* cr) {
    cairo_move_to(cr, 12, 22);
    cairo_curve_to(cr, 7, 16, 4.5, 12.5, 4.5, 9.5);
    // The arc goes over the top from (4.5, 9.5) to (19.5, 9.5). These are the points where the
    // curves on either side end and begin, so a change of its centre or radius must be carried
    // over to them.
    cairo_arc(cr, 12, 9.5, 7.5, M_PI, 2 * M_PI);
    cairo_curve_to(cr, 19.5, 12.5, 17, 16, 12, 22);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    // The hole shares its centre with the arc of the head, so it has to move along with it. It is
    // erased in the shadow pass as well, so the shadow has a hole too.
    cairo_arc(cr, 12, 9.5, 3, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}
void gPlus(cairo_t* cr) {
    strokeStyle(cr, 2.6);
    cairo_move_to(cr, 12, 4);
    cairo_line_to(cr, 12, 20);
    cairo_move_to(cr, 4, 12);
    cairo_line_to(cr, 20, 12);
    cairo_stroke(cr);
}

// Shared shapes.

void translucentPanel(cairo_t* cr, double x, double y, double w, double h, double r, double alpha) {
    // The border is a 1-wide stroke centred on this outline. Callers pass positions ending in .5
    // so that it fills whole units: threeDay_bg.png starts at 0.5 and is w - 1 wide, which puts
    // the edge on the outermost unit.
    roundedRect(cr, x, y, w, h, r);
    setColour(cr, hex(0x0B1F36, alpha));
    cairo_fill_preserve(cr);
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0xFFFFFF, 0.28));
    cairo_stroke(cr);
}

// A gradient button with a thin dark edge. The outline is laid again for the stroke instead of
// relying on a path left by the gradient fill. The radius is used as given; textButton limits its
// own to half the height.
void pillButton(cairo_t* cr, double w, double h, Colour top, Colour bottom, double radius) {
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    fillVertical(cr, 0, h, top, bottom);
    roundedRect(cr, 0.5, 0.5, w - 1, h - 1, radius);
    cairo_set_line_width(cr, 1);
    setColour(cr, hex(0x000000, 0.18));
    cairo_stroke(cr);
}

// A gradient with a light line along the top and a dark one along the bottom, both painted after
// it so they stay visible. The signature is that of a drawer, so the function goes into the table
// directly.
void navBar(cairo_t* cr, double w, double h) {
    verticalGradient(cr, 0, 0, w, h, hex(0x2468B0, 0.92), hex(0x174A85, 0.92));
    cairo_rectangle(cr, 0, 0, w, 1);
    setColour(cr, hex(0xFFFFFF, 0.25));
    cairo_fill(cr);
    cairo_rectangle(cr, 0, h - 1, w, 1);
    setColour(cr, hex(0x000000, 0.35));
    cairo_fill(cr);
}

void textButton(cairo_t* cr, double w, double h, const std::string& text, Colour top,
                Colour bottom, double size) {
    // Limits the corner radius to half the height: a button 10 high gets 5 instead of 6.
    pillButton(cr, w, h, top, bottom, std::min(6.0, h / 2));
    TextStyle t;
    t.size = size;
    t.bold = true;
    t.shadow = true;
    t.shadowColour = hex(0x000000, 0.3);
    drawText(cr, text, 0, 0, w, h, t);
}

// A table row: translucent dark band with a hairline, optionally selected (blue) and rounded
// at the bottom (last row of a group).
void rowBackground(cairo_t* cr, double w, double h, bool selected, bool last) {
    // The band is set in 4 from both sides. A row that is not last fills the full height, so
    // stacked rows join into one panel; the last one ends 2 short and gets the two rounded
    // corners.
    roundedRectCorners(cr, 4, 0, w - 8, h - (last ? 2 : 0), 8, false, false, last, last);
    setColour(cr, selected ? hex(0x2A7FD4, 0.7) : hex(0x0B1F36, 0.42));
    cairo_fill(cr);
    // The hairline divides a row from the next one, so the last row has none. It starts and ends
    // 14 from the sides, 10 inside the band.
    if (!last) {
        cairo_rectangle(cr, 14, h - 1, w - 28, 1);
        setColour(cr, hex(0xFFFFFF, 0.18));
        cairo_fill(cr);
    }
}

// A disc that is a quarter lighter at the top, with a white glyph on it at 70% of the shorter
// side.
void lifeIndexIcon(cairo_t* cr, double w, double h, Colour disc, Glyph g) {
    double r = std::min(w, h) / 2 - 0.5;
    // Drops any path already begun, which the arc would otherwise be joined to.
    cairo_new_path(cr);
    cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
    cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
    addStop(p, 0, mix(disc, hex(0xFFFFFF), 0.25));
    addStop(p, 1, disc);
    cairo_set_source(cr, p);
    cairo_fill(cr);
    // The context holds its own reference to the pattern, so this releases the one from the create
    // call. Leaving it out would leak a pattern for each icon drawn.
    cairo_pattern_destroy(p);
    glyph(cr, w, h, std::min(w, h) * 0.7, g, kWhite, false);
}

// Glyphs of the life indices.
void gSmile(cairo_t* cr) {
    strokeStyle(cr, 2);
    cairo_arc(cr, 12, 12, 9, 0, 2 * M_PI);
    cairo_stroke(cr);
    // Each eye is filled on its own, which empties the path and keeps the next arc from being
    // joined to it.
    cairo_arc(cr, 8.8, 10, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 15.2, 10, 1.4, 0, 2 * M_PI);
    cairo_fill(cr);
    // With y pointing down, angles between 0 and pi lie below the centre, so the arc curves
    // upwards at its ends.
    cairo_arc(cr, 12, 12.5, 4.5, 0.35, M_PI - 0.35);
    cairo_stroke(cr);
}
void gRunner(cairo_t* cr) {
    cairo_arc(cr, 14.5, 4.5, 2.4, 0, 2 * M_PI);
    cairo_fill(cr);
    strokeStyle(cr, 2.4);
    cairo_move_to(cr, 13, 8.5);
    cairo_line_to(cr, 10.5, 14);
    cairo_line_to(cr, 14, 17);
    cairo_line_to(cr, 13, 21.5);
    // The second leg starts again at the hip (10.5, 14), a point of the first line. The arms below
    // pass through the neck (13, 8.5) in the same way, so the figure holds together as one stroke.
    cairo_move_to(cr, 10.5, 14);
    cairo_line_to(cr, 6.5, 20);
    cairo_move_to(cr, 6, 11);
    cairo_line_to(cr, 9, 9);
    cairo_line_to(cr, 13, 8.5);
    cairo_line_to(cr, 15.5, 12);
    cairo_line_to(cr, 19, 12.5);
    cairo_stroke(cr);
}
void gShirt(cairo_t* cr) {
    cairo_move_to(cr, 8.5, 3.5);
    cairo_line_to(cr, 3, 7);
    cairo_line_to(cr, 5, 11);
    cairo_line_to(cr, 7, 10);
    cairo_line_to(cr, 7, 21);
    cairo_line_to(cr, 17, 21);
    cairo_line_to(cr, 17, 10);
    cairo_line_to(cr, 19, 11);
    cairo_line_to(cr, 21, 7);
    cairo_line_to(cr, 15.5, 3.5);
    // The neckline, a curve from the right shoulder to the left that dips to about y = 5.4. The
    // outline is symmetrical about x = 12, so a point moved on one side needs its partner moved
    // too.
    cairo_curve_to(cr, 14.5, 6, 9.5, 6, 8.5, 3.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gFlame(cairo_t* cr) {
    cairo_move_to(cr, 12, 2.5);
    cairo_curve_to(cr, 13, 7, 19, 9, 18.5, 15);
    cairo_curve_to(cr, 18, 19.5, 15, 21.5, 12, 21.5);
    cairo_curve_to(cr, 8.5, 21.5, 5.5, 19, 5.5, 15);
    // The lower left side rises to a second, smaller tongue at (8.5, 7.5). The next two curves go
    // down into the notch at (10.5, 12) and back up to the main tip.
    cairo_curve_to(cr, 5.5, 11.5, 8, 10, 8.5, 7.5);
    cairo_curve_to(cr, 10, 9.5, 10.5, 11, 10.5, 12);
    cairo_curve_to(cr, 12.5, 10, 12.5, 6, 12, 2.5);
    cairo_close_path(cr);
    cairo_fill(cr);
}
void gMould(cairo_t* cr) {
    // A water drop with spots: damp and mould.
    cairo_move_to(cr, 12, 2.5);
    cairo_curve_to(cr, 14, 7, 19, 11, 19, 15);
    // The rounded bottom, from (19, 15) through the lowest point to (5, 15), where the right curve
    // ends and the left one begins.
    cairo_arc(cr, 12, 15, 7, 0, M_PI);
    cairo_curve_to(cr, 5, 11, 10, 7, 12, 2.5);
    cairo_close_path(cr);
    cairo_fill(cr);
    // The spots are erased from the filled drop, so whatever is behind the icon shows through
    // them.
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_arc(cr, 10, 15, 1.6, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 14.5, 17.5, 1.2, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_arc(cr, 13.5, 12.5, 1, 0, 2 * M_PI);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
}
void gUv(cairo_t* cr) {
    cairo_arc(cr, 12, 12, 5, 0, 2 * M_PI);
    cairo_fill(cr);
    strokeStyle(cr, 2);
    for (int i = 0; i < 8; ++i) {
        double a = i * M_PI / 4;
        // The rays run from 7.5 to 10.5 units from the centre. The disc ends at 5, so a ring of
        // empty space remains even with the round line ends.
        cairo_move_to(cr, 12 + std::cos(a) * 7.5, 12 + std::sin(a) * 7.5);
        cairo_line_to(cr, 12 + std::cos(a) * 10.5, 12 + std::sin(a) * 10.5);
    }
    cairo_stroke(cr);
}
void gUmbrella(cairo_t* cr) {
    // An open umbrella under falling drops: the rain index.
    cairo_move_to(cr, 3, 15);
    cairo_curve_to(cr, 3.5, 9.5, 8, 7.5, 12, 7.5);
    cairo_curve_to(cr, 16, 7.5, 20.5, 9.5, 21, 15);
    cairo_close_path(cr);
    cairo_fill(cr);
    strokeStyle(cr, 1.8);
    cairo_move_to(cr, 12, 15);
    cairo_line_to(cr, 12, 20.5);
    // The hook of the handle. Its arc starts at (12, 20.5), exactly where the stick ends, and
    // curves under to (8, 20.5).
    cairo_arc(cr, 10, 20.5, 2, 0, M_PI);
    cairo_stroke(cr);
    // Three slanted drops, each leaning 1.2 units to the left as it falls. They end at y = 4.8,
    // above the canopy's top at 7.5.
    for (double x : {6.0, 12.0, 18.0}) {
        cairo_move_to(cr, x + 0.8, 1.5);
        cairo_line_to(cr, x - 0.4, 4.8);
    }
    cairo_stroke(cr);
}
void gThermoHot(cairo_t* cr) {
    strokeStyle(cr, 2);
    // The tube is open at the bottom: up the left side, over the rounded top and down the right
    // side. The bulb filled next covers both open ends.
    cairo_move_to(cr, 9.5, 14);
    cairo_line_to(cr, 9.5, 5);
    cairo_arc(cr, 12, 5, 2.5, M_PI, 2 * M_PI);
    cairo_line_to(cr, 14.5, 14);
    cairo_stroke(cr);
    cairo_arc(cr, 12, 17.5, 4.5, 0, 2 * M_PI);
    cairo_fill(cr);
    // The column inside the tube. It is 2 wide in an inner space of 3, which leaves a thin gap on
    // both sides, and it runs down into the bulb.
    cairo_rectangle(cr, 11, 8, 2, 8);
    cairo_fill(cr);
    cairo_move_to(cr, 18, 5);
    cairo_line_to(cr, 21, 5);
    cairo_move_to(cr, 18, 9);
    cairo_line_to(cr, 21, 9);
    cairo_stroke(cr);
}

// Ties two table keys to one picture: the packaged name and the path on the service. The colour is
// the disc's, as 0xRRGGBB. addUiDrawers walks the whole array, so a new row here is enough to add
// an icon.
struct LifeIcon {
    const char* local;
    const char* remote;
    uint32_t colour;
    Glyph glyph;
};

// Packaged life-index icons and the service's paths for the same pictures.
const LifeIcon kLifeIcons[] = {
    {"zs_01.png", "ico/shzs/ssdzs.png", 0x43A047, gSmile},        // comfort
    {"zs_02.png", "ico/shzs/life_run.png", 0x00ACC1, gRunner},    // morning exercise
    {"zs_03.png", "ico/shzs/life_clothes.png", 0x8E24AA, gShirt}, // clothing
    {"zs_04.png", "ico/shzs/life_fire.png", 0xE53935, gFlame},    // fire danger
    {"zs_05.png", "ico/shzs/mbzs.png", 0x6D8B3A, gMould},         // mould
    {"zs_07.png", "ico/shzs/zwxzs.png", 0xFB8C00, gUv},           // ultraviolet
    {"zs_08.png", "ico/shzs/jyzs.png", 0x1E88E5, gUmbrella},      // rain
    {"zs_09.png", "ico/shzs/zszs.png", 0xD84315, gThermoHot},     // heatstroke
};

// Registers a grey picture under the plain name and a light blue one under the name with "_a".
// Size and position are the same in both, so swapping them changes just the colour. The glyph
// pointer is captured by value because the drawers outlive this call.
void tabIcon(DrawerTable& t, const std::string& name, Glyph g) {
    t[name + ".png"] = [g](cairo_t* cr, double w, double h) {
        glyph(cr, w, h, std::min(w, h) * 0.78, g, hex(0xC8D3DE), true, 0, 1);
    };
    t[name + "_a.png"] = [g](cairo_t* cr, double w, double h) {
        glyph(cr, w, h, std::min(w, h) * 0.78, g, kSky, true, 0, 1);
    };
}

} // namespace

// Fills the table with drawers keyed by picture file name or server path; nothing is painted yet.
// The keys must match the requested names exactly. What the lambdas capture is held by value, so
// they stay usable after this function returns.
void addUiDrawers(DrawerTable& t) {
    // Bottom menu.
    t["底部背景.png"] = [](cairo_t* cr, double w, double h) {
        verticalGradient(cr, 0, 0, w, h, hex(0x1E2935, 0.96), hex(0x0E141B, 0.98));
        cairo_rectangle(cr, 0, 0, w, 1);
        setColour(cr, hex(0xFFFFFF, 0.22));
        cairo_fill(cr);
    };
    t["底部选中背景.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 2, 3, w - 4, h - 6, 6);
        setColour(cr, hex(0xFFFFFF, 0.12));
        cairo_fill(cr);
        // A short bar under the selected tab, 60% of the width and centred: in a picture 80 wide
        // it runs from 16 to 64. It is 3 high and ends 1 above the bottom edge.
        roundedRect(cr, w * 0.2, h - 4, w * 0.6, 3, 1.5);
        setColour(cr, kSky);
        cairo_fill(cr);
    };
    tabIcon(t, "nav_home", gHouse);
    tabIcon(t, "nav_cloud", gCloud);
    tabIcon(t, "nav_apply", gApps);
    tabIcon(t, "nav_more", gGear);

    // Life-index icons, packaged and on the file server.
    for (const LifeIcon& icon : kLifeIcons) {
        Colour c = hex(icon.colour);
        Glyph g = icon.glyph;
        // Copies the colour and the glyph, as the drawer runs long after this loop. One drawer
        // serves both keys, so the packaged and the downloaded icon cannot differ.
        Drawer d = [c, g](cairo_t* cr, double w, double h) { lifeIndexIcon(cr, w, h, c, g); };
        t[icon.local] = d;
        t[icon.remote] = d;
    }

    // Bars.
    t["head_bg.png"] = navBar;
    t["title_bg.png"] = navBar;
    t["top.jpg"] = navBar;

    // Bar buttons and glyphs.
    t["refresh.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.55, gRefresh, kWhite); };
    // The factor is the share of the shorter side the glyph's grid takes. In a 44 by 44 picture
    // the arrow here gets 35.2, against 24.2 for refresh.png with its 0.55.
    t["reload.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gRefresh, kWhite); };
    t["city_manage.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.6, gCityGrid, kWhite); };
    t["编辑2.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.5, gPencil, kWhite); };
    t["share.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.6, gShare, kWhite); };
    t["back.png"] = [](cairo_t* cr, double w, double h) {
        // Chevron and "返回" in a light outline, readable on every background.
        double bw = std::min(w, 50.0), bh = std::min(h, 30.0);
        cairo_save(cr);
        // The button is at most 50 by 30 and centred in larger pictures: in one of 60 by 44 it
        // starts at (5, 7). Everything up to the restore is relative to that corner.
        cairo_translate(cr, (w - bw) / 2, (h - bh) / 2);
        roundedRect(cr, 1, 2, bw - 2, bh - 4, 6);
        setColour(cr, hex(0x000000, 0.2));
        cairo_fill_preserve(cr);
        setColour(cr, hex(0xFFFFFF, 0.55));
        cairo_set_line_width(cr, 1);
        cairo_stroke(cr);
        // The chevron is centred in a square as wide as the button is high and then moved 3 to the
        // left. With a height of 30 its grid starts at 7.5 - 3 = 4.5.
        glyph(cr, bh, bh, bh * 0.5, gChevronLeft, kWhite, false, -3, 0);
        TextStyle s;
        s.size = bh * 0.42;
        s.align = Align::Left;
        // The label begins at 55% of the height, 16.5 for a button 30 high, and gets the remaining
        // width, so it starts beside the chevron.
        drawText(cr, "返回", bh * 0.55, 0, bw - bh * 0.55, bh, s);
        cairo_restore(cr);
    };
    // Copies the drawer registered just above, so it has to come after that assignment.
    t["返回.png"] = t["back.png"];
    t["titlebtn_back.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.7, gChevronLeft, kWhite); };
    t["titlebtn_login.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.65, gPerson, kWhite); };
    for (const char* side : {"left", "right"}) {
        // Builds the names for both sides, so the left and right buttons get the same look. The
        // "_over" picture is tinted with black where the plain one uses white.
        std::string base = std::string("titlebtn_") + side;
        t[base + ".png"] = [](cairo_t* cr, double w, double h) {
            pillButton(cr, w, h, hex(0xFFFFFF, 0.22), hex(0xFFFFFF, 0.10), 6);
        };
        t[base + "_over.png"] = [](cairo_t* cr, double w, double h) {
            pillButton(cr, w, h, hex(0x000000, 0.30), hex(0x000000, 0.42), 6);
        };
    }
    t["edit.png"] = [](cairo_t* cr, double w, double h) {
        pillButton(cr, w, h, hex(0xFFFFFF, 0.24), hex(0xFFFFFF, 0.12), 6);
    };
    t["完成.png"] = [](cairo_t* cr, double w, double h) {
        // The text size follows the height: a button 30 high gets 12.6.
        textButton(cr, w, h, "完成", hex(0x4A9BEA), kBlueDark, h * 0.42);
    };
    t["按钮.png"] = [](cairo_t* cr, double w, double h) {
        pillButton(cr, w, h, hex(0x4A9BEA), kBlue, 6);
    };
    t["fyzn_btn.png"] = [](cairo_t* cr, double w, double h) {
        textButton(cr, w, h, "防御指南", hex(0xFFA726), hex(0xEF6C00), h * 0.5);
    };

    // Home page buttons on their tab; the six-hour panel's rows lie on it too, over the page,
    // so it is near opaque: nothing of the page reads through.
    t["首页图标背景.png"] = [](cairo_t* cr, double w, double h) {
        // Two of the four corners are rounded, the first and the last flag. The radius is a third
        // of the picture's height up to 10: a tab 24 high gets 8.
        roundedRectCorners(cr, 0, 1, w, h - 2, std::min(10.0, h / 3), true, false, false, true);
        setColour(cr, hex(0x0B1F36, 0.9));
        cairo_fill(cr);
    };
    t["图标1.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gShare, kWhite); };
    t["图标2.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gSpeaker, kWhite); };
    // The same glyph at the same size as 图标2.png, in yellow, so exchanging the two changes the
    // colour without moving anything.
    t["speech_a.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gSpeaker, hex(0xFFC93C)); };
    t["图标3.png"] = [](cairo_t* cr, double w, double h) {
        double s = std::min(w, h) * 0.8;
        // Moves the clock left by 18% of its size to make room for the text. In a picture of 80 by
        // 50, s is 40, the shift is 7.2 and the text starts at 38, just right of the clock's ring.
        glyph(cr, w, h, s, gClock6h, kWhite, true, -s * 0.18, 0);
        TextStyle ts;
        ts.size = h * 0.42;
        ts.bold = true;
        ts.align = Align::Left;
        ts.shadow = true;
        drawText(cr, "6h", w / 2 - s * 0.05, 0, w / 2, h, ts);
    };
    t["关闭.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gCircleCross, kWhite); };
    t["cm_close.png"] = [](cairo_t* cr, double w, double h) {
        double r = std::min(w, h) / 2 - 2;
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
        setColour(cr, hex(0x1A5DA6, 0.85));
        cairo_fill(cr);
        glyph(cr, w, h, std::min(w, h) * 0.75, gCross, kWhite, false);
    };
    t["threeDay_bg.png"] = [](cairo_t* cr, double w, double h) { translucentPanel(cr, 0.5, 0.5, w - 1, h - 1, 10, 0.38); };
    t["cm_top_line.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 0, h);
        // Both ends are white with zero alpha, so only the opacity changes along the line and its
        // edges do not turn grey.
        addStop(p, 0, hex(0xFFFFFF, 0));
        addStop(p, 0.5, hex(0xFFFFFF, 0.55));
        addStop(p, 1, hex(0xFFFFFF, 0));
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    };

    // Table rows and headings.
    t["infoCell_bg.png"] = [](cairo_t* cr, double w, double h) { translucentPanel(cr, 8.5, 3.5, w - 17, h - 7, 8, 0.36); };
    // The four cell pictures are the combinations of two flags: "_s" is the selected row, and
    // cellBg3 is the last row of a group, with rounded bottom corners and no hairline.
    t["cellBg2.png"] = [](cairo_t* cr, double w, double h) { rowBackground(cr, w, h, false, false); };
    t["cellBg2_s.png"] = [](cairo_t* cr, double w, double h) { rowBackground(cr, w, h, true, false); };
    t["cellBg3.png"] = [](cairo_t* cr, double w, double h) { rowBackground(cr, w, h, false, true); };
    t["cellBg3_s.png"] = [](cairo_t* cr, double w, double h) { rowBackground(cr, w, h, true, true); };
    t["预警消息背景条-ios.png"] = [](cairo_t* cr, double w, double h) {
        // The heading rounds the two corners that rowBackground leaves square and has the same
        // inset of 4 at the sides. It reaches the bottom edge, so rows placed below continue it as
        // one panel.
        roundedRectCorners(cr, 4, 1, w - 8, h - 1, 8, true, true, false, false);
        fillVertical(cr, 0, h, hex(0x17395F, 0.8), hex(0x0E2744, 0.8));
        // A yellow marker over the middle half of the height: in a heading 40 high it runs from 10
        // to 30.
        roundedRect(cr, 10, h * 0.25, 4, h * 0.5, 2);
        setColour(cr, hex(0xFFC93C));
        cairo_fill(cr);
    };
    t["一周天气背景.png"] = [](cairo_t* cr, double w, double h) { rowBackground(cr, w, h, false, false); };
    t["huisebeijingyoubian.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xF3F4F6));
        cairo_fill(cr);
        // Both edge lines come after the background. The white top line is painted last, so it
        // wins where the two would overlap in a very low picture.
        cairo_rectangle(cr, 0, h - 1, w, 1);
        setColour(cr, hex(0xC9CED4));
        cairo_fill(cr);
        cairo_rectangle(cr, 0, 0, w, 1);
        setColour(cr, hex(0xFFFFFF));
        cairo_fill(cr);
    };
    t["line_blue.png"] = [](cairo_t* cr, double w, double h) {
        cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, w, 0);
        addStop(p, 0, hex(0x5AC8FA, 0));
        // The line fades in over the first 15% of the width and out over the last 15%. At a width
        // of 320 it has its full strength from 48 to 272.
        addStop(p, 0.15, hex(0x5AC8FA, 0.9));
        addStop(p, 0.85, hex(0x5AC8FA, 0.9));
        addStop(p, 1, hex(0x5AC8FA, 0));
        // Centres the 1.5-high line on half the picture's height, whatever that is.
        cairo_rectangle(cr, 0, h / 2 - 0.75, w, 1.5);
        cairo_set_source(cr, p);
        cairo_fill(cr);
        cairo_pattern_destroy(p);
    };
    t["otherCityBtn.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.8, gPin, kWhite); };
    t["downArrow.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.75, gChevronDown, kWhite); };
    t["rightArrow.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.75, gChevronRight, kWhite); };
    // The two triangles use the full shorter side and no shadow, as their own shape already leaves
    // a margin in the grid.
    t["arrow_white.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gTriangleDown, kWhite, false); };
    t["arrow_white2.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gTriangleRight, kWhite, false); };

    // Light dialogs (city chooser, defence guide).
    t["下拉框弹出背景.png"] = [](cairo_t* cr, double w, double h) {
        // The shadow is painted first and ends 1 above the bottom edge. The panel covers it down
        // to 3 above, so a strip of 2 stays visible underneath.
        roundedRect(cr, 2, 3, w - 4, h - 4, 10);
        setColour(cr, hex(0x000000, 0.25));
        cairo_fill(cr);
        roundedRect(cr, 1, 1, w - 2, h - 4, 10);
        setColour(cr, hex(0xF7F9FC));
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1);
        setColour(cr, hex(0xB8C4D2));
        cairo_stroke(cr);
    };
    t["下拉框背景.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 0, 0, w, h, 7);
        fillVertical(cr, 0, h, hex(0xDCEBFA), hex(0xBFD8F2));
    };
    t["下拉框弹出分割线.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        fillVertical(cr, 0, h, hex(0x2A7FD4), hex(0x8CC0F0));
    };
    t["widget_logo.png"] = [](cairo_t* cr, double w, double h) {
        // The icon takes 85% of the height with 7.5% above and below: at a height of 40 it is 34
        // high and starts at 3. The text begins at 36, just past its right side.
        drawWeatherIcon(cr, 1, false, 0, h * 0.075, h * 0.85);
        TextStyle s;
        s.size = h * 0.38;
        s.bold = true;
        s.colour = kBlueDark;
        s.align = Align::Left;
        drawText(cr, "晴屿天气", h * 0.9, 0, w - h * 0.9, h, s);
    };

    // Warning popup (dark panel).
    t["popup_bg.png"] = [](cairo_t* cr, double w, double h) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 14);
        fillVertical(cr, 0, h, hex(0x1F4F86), hex(0x102B4C)); // opaque: the page does not read through
        // Laid again for the stroke, as in pillButton. With an inset of 1 the 1.5-wide border
        // stays inside the picture, a quarter unit from its edge.
        roundedRect(cr, 1, 1, w - 2, h - 2, 14);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, hex(0xFFFFFF, 0.45));
        cairo_stroke(cr);
    };
    t["popup_tips.png"] = [](cairo_t* cr, double w, double h) { translucentPanel(cr, 0.5, 0.5, w - 1, h - 1, 8, 0.35); };
    t["popup_bar.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0xFFFFFF, 0.4));
        cairo_fill(cr);
    };
    t["popup_btn_share.png"] = [](cairo_t* cr, double w, double h) {
        pillButton(cr, w, h, hex(0xFFFFFF, 0.2), hex(0xFFFFFF, 0.08), 6);
        // Drawn after the button so that the glyph lies on top of it.
        glyph(cr, w, h, std::min(w, h) * 0.75, gShare, kWhite);
    };
    t["线条1.png"] = [](cairo_t* cr, double w, double h) {
        // The bullet covers x = 1 to 8 when the picture is at least 7 high, and shrinks to fit
        // lower ones. The line starts at 10, so a gap of 2 remains.
        cairo_arc(cr, 4.5, h / 2, std::min(3.5, h / 2), 0, 2 * M_PI);
        setColour(cr, hex(0xFFC93C));
        cairo_fill(cr);
        cairo_rectangle(cr, 10, h / 2 - 0.5, w - 10, 1);
        setColour(cr, hex(0xFFFFFF, 0.45));
        cairo_fill(cr);
    };

    // Saved-city grid.
    auto tile = [](cairo_t* cr, double w, double h, bool current) {
        roundedRect(cr, 1, 1, w - 2, h - 2, 8);
        // The current city's tile dark under its white texts; the others a middle tone, on
        // which the grid's white texts and the travel favourites' black texts both read.
        setColour(cr, current ? hex(0x1F5C9E, 0.95) : hex(0x4F78A8, 0.96));
        // The path has to survive this fill, because the clip below is made from it.
        cairo_fill_preserve(cr);
        // A dark footer under the grid's grey update time (the lowest 14.5 of the 90 points,
        // below the travel favourites' temperatures).
        cairo_save(cr);
        // Limits the footer to the tile's rounded shape; without it the footer's square corners
        // would stick out at the bottom. The clip also uses up the path, so the rectangle below
        // starts a new one.
        cairo_clip(cr);
        // In a tile 90 high the footer starts at 75.5, and it scales with other heights. The
        // rectangle reaches past the bottom edge, which the clip cuts off.
        cairo_rectangle(cr, 0, h * 75.5 / 90, w, h);
        setColour(cr, hex(0x0E1A2B, 0.96));
        cairo_fill(cr);
        // Removes the clip before the border is drawn; otherwise the outer half of its stroke
        // would be cut away.
        cairo_restore(cr);
        roundedRect(cr, 1, 1, w - 2, h - 2, 8);
        // The current city's border is 2 wide. On an outline inset by 1 it covers exactly the
        // outermost two units.
        cairo_set_line_width(cr, current ? 2 : 1);
        setColour(cr, current ? kBlue : hex(0xFFFFFF, 0.9));
        cairo_stroke(cr);
    };
    // The shared tile function takes a fourth argument, which a drawer's signature does not have,
    // so it is wrapped and copied into both drawers.
    t["cm_currentCity_bg.png"] = [tile](cairo_t* cr, double w, double h) { tile(cr, w, h, true); };
    t["cm_setCity_bg.png"] = [tile](cairo_t* cr, double w, double h) { tile(cr, w, h, false); };
    t["添加城市加号.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.5, gPlus, hex(0x8FA3B8), false); };
    t["cm_item_line.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 4, 0, w - 8, h);
        setColour(cr, hex(0x9FB0C2, 0.8));
        cairo_fill(cr);
    };
    t["时钟.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gClock, hex(0x6B7C8F), false); };
    t["删除1.png"] = [](cairo_t* cr, double w, double h) {
        // The disc is half as wide as the picture's shorter side, with clear space around it. In a
        // 44 by 44 picture the red radius is 11, the white ring reaches 12.5 and the cross gets a
        // grid of 18.7.
        double r = std::min(w, h) * 0.25;
        cairo_arc(cr, w / 2, h / 2, r + 1.5, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill(cr);
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
        setColour(cr, hex(0xE53935));
        cairo_fill(cr);
        glyph(cr, w, h, r * 1.7, gCross, kWhite, false);
    };

    // Favourites and sharing on the travel pages.
    t["collect1.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h) * 0.7, gStarList, kWhite); };
    t["collect.png"] = [](cairo_t* cr, double w, double h) {
        // The disc comes first, as the glyph is painted on it without a shadow. Its radius ends 1
        // inside the picture.
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * M_PI);
        setColour(cr, hex(0xF5A623));
        cairo_fill(cr);
        glyph(cr, w, h, std::min(w, h) * 0.6, gStarPlus, kWhite, false);
    };
    t["分享.png"] = [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 1, 0, 2 * M_PI);
        setColour(cr, kBlue);
        cairo_fill(cr);
        glyph(cr, w, h, std::min(w, h) * 0.55, gShare, kWhite, false);
    };

    // Small widgets.
    t["sending.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gDownload, hex(0x66E08A), false); };
    t["radio.png"] = [](cairo_t* cr, double w, double h) {
        // Radius, fill and outline width match radio1.png, so switching between the two pictures
        // does not move the ring.
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 2, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, hex(0x8FA3B8));
        cairo_stroke(cr);
    };
    t["radio1.png"] = [](cairo_t* cr, double w, double h) {
        double r = std::min(w, h) / 2 - 2;
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill_preserve(cr);
        cairo_set_line_width(cr, 1.5);
        setColour(cr, kBlue);
        cairo_stroke(cr);
        // The chosen state adds a blue dot of half the ring's radius. It must follow the white
        // fill, which would cover it.
        cairo_arc(cr, w / 2, h / 2, r * 0.5, 0, 2 * M_PI);
        setColour(cr, kBlue);
        cairo_fill(cr);
    };
    t["star.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gStar, hex(0xFFC107), false); };
    t["star_dark.png"] = [](cairo_t* cr, double w, double h) { glyph(cr, w, h, std::min(w, h), gStar, hex(0x9AA5B1, 0.8), false); };
    // The same disc as tag_a.png at 45% opacity, so a row of these markers stays aligned when one
    // of them changes.
    t["tag.png"] = [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * M_PI);
        setColour(cr, hex(0xFFFFFF, 0.45));
        cairo_fill(cr);
    };
    t["tag_a.png"] = [](cairo_t* cr, double w, double h) {
        cairo_arc(cr, w / 2, h / 2, std::min(w, h) / 2 - 0.5, 0, 2 * M_PI);
        setColour(cr, kWhite);
        cairo_fill(cr);
    };
    // Sharing: the composer's title-bar buttons, its status icons, the popups' close button
    // and the share-account rows.
    auto titleButton = [](const char* title, bool pressed) {
        // Returns a drawer instead of drawing. The flag is captured by value, since the call that
        // made the drawer is over by the time it runs.
        return [title, pressed](cairo_t* cr, double w, double h) {
            roundedRect(cr, 1, 1, w - 2, h - 2, 6);
            // The pressed state has a darker fill and a brighter edge; the shape is the same in
            // both.
            setColour(cr, pressed ? hex(0x000000, 0.35) : hex(0x000000, 0.18));
            cairo_fill_preserve(cr);
            setColour(cr, hex(0xFFFFFF, pressed ? 0.8 : 0.55));
            cairo_set_line_width(cr, 1);
            cairo_stroke(cr);
            (void)title;
        };
    };
    t["back_normal.png"] = titleButton("back", false);
    t["back_hightlighted.png"] = titleButton("back", true);
    t["add_normal.png"] = titleButton("add", false);
    t["add_hightlighted.png"] = titleButton("add", true);
    t["success.png"] = [](cairo_t* cr, double w, double h) {
        const double s = std::min(w, h);
        cairo_arc(cr, w / 2, h / 2, s / 2 - 0.5, 0, 2 * M_PI);
        setColour(cr, hex(0x3FBF6A));
        cairo_fill(cr);
        // The tick is placed from the centre in shares of the shorter side. With s = 40 it goes
        // from 10 left of the centre to a low point 2 left and 8 down, then up to 10.8 right and 8
        // up.
        cairo_move_to(cr, w / 2 - s * 0.25, h / 2);
        cairo_line_to(cr, w / 2 - s * 0.05, h / 2 + s * 0.2);
        cairo_line_to(cr, w / 2 + s * 0.27, h / 2 - s * 0.2);
        setColour(cr, kWhite);
        cairo_set_line_width(cr, s * 0.12);
        cairo_stroke(cr);
    };
    t["close.png"] = [](cairo_t* cr, double w, double h) {
        // The inset of 2 leaves room for the white ring: half of its width of 2 lies outside the
        // radius, so it ends 1 inside the picture.
        double r = std::min(w, h) / 2 - 2;
        cairo_arc(cr, w / 2, h / 2, r, 0, 2 * M_PI);
        setColour(cr, hex(0x4D4D4D, 0.95));
        cairo_fill_preserve(cr);
        setColour(cr, kWhite);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
        glyph(cr, w, h, std::min(w, h) * 0.6, gCross, kWhite, false);
    };
    t["huisebeijingwubian.png"] = [](cairo_t* cr, double w, double h) {
        cairo_rectangle(cr, 0, 0, w, h);
        setColour(cr, hex(0x000000, 0.25));
        cairo_fill(cr);
        // The light line along the bottom is painted over the dark tint and separates stacked
        // rows.
        cairo_rectangle(cr, 0, h - 1, w, 1);
        setColour(cr, hex(0xFFFFFF, 0.2));
        cairo_fill(cr);
    };
}

} // namespace imagegen
