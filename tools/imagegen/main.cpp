// qingyu_imagegen: draws every packaged picture listed in names.txt, and a contact sheet.
//
//   qingyu_imagegen --names names.txt --out DIR [--sheet FILE]
//
// Each names.txt line is "path width height scale [@2x]": the file DIR/path is drawn at
// width x height pixels, `scale` pixels per point; "@2x" adds the twin "name@2x.ext" at twice
// the pixels. Output is deterministic; files are replaced whole (written beside, then renamed).
#include "Canvas.h"

#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace fs = std::filesystem;
using namespace imagegen;

namespace {

// One request from the names file. It is filled and checked in readNames, then shared read-only by
// the drawing threads and the sheet, which match it to its picture by its index in the vector.
// width and height are pixels of the plain picture and exact multiples of scale, so 88 x 88 at
// scale 2 is a drawing of 44 x 44 points.
struct Entry {
    std::string path; // relative to the output folder
    int width = 0, height = 0, scale = 1;
    bool twin = false;
    std::string key; // drawer name
};

// The length test must come first: with a shorter s the unsigned subtraction would wrap to a huge
// offset. The comparison is case-sensitive, so "A.PNG" does not end in ".png".
bool hasSuffix(const std::string& s, const std::string& suffix) {
    return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

std::string twinPath(const std::string& path) {
    size_t dot = path.rfind('.');
    return path.substr(0, dot) + "@2x" + path.substr(dot);
}

// Appends one Entry per usable line and stops at the first bad one, leaving file and line number
// in error. Entries read before the bad line stay in out, so the caller must not use out after a
// false return.
bool readNames(const std::string& file, std::vector<Entry>& out, std::string& error) {
    std::ifstream in(file);
    if (!in) {
        error = "cannot read " + file;
        return false;
    }
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        size_t hash = line.find('#');
        // The cut is made wherever a '#' stands, so a path cannot contain one.
        if (hash != std::string::npos) line.erase(hash);
        // A path may hold blanks ("tab 按钮1.png"): the numbers and the flag are read from
        // the end of the line, the path is what comes before them.
        std::istringstream fields(line);
        std::vector<std::string> words;
        for (std::string w; fields >> w;) words.push_back(w);
        if (words.empty()) continue; // blank or comment
        Entry e;
        // Five words are the least that leave a path and three numbers once the flag is removed.
        // After the pop the numbers are the last three words, with or without the flag.
        if (words.size() >= 5 && words.back() == "@2x") {
            e.twin = true;
            words.pop_back();
        }
        bool numbers = words.size() >= 4;
        // Reads the i-th of the last three words. Once one word is not all digits, numbers stays
        // false and the later calls leave their fields alone. A sign counts as a non-digit, so
        // "-5" is refused here.
        auto number_at = [&](size_t i, int& v) {
            const std::string& w = words[words.size() - 3 + i];
            numbers = numbers && !w.empty() && w.find_first_not_of("0123456789") == std::string::npos;
            if (numbers) v = std::stoi(w);
        };
        if (numbers) {
            number_at(0, e.width);
            number_at(1, e.height);
            number_at(2, e.scale);
        }
        // With an unrecognised fifth word, as in "ui/a.png 60 60 2 @3x", the last three words are
        // "60 2 @3x" and the number check fails. This case gets its own message, ahead of the
        // general one.
        if (!numbers && words.size() >= 5 && !e.twin) {
            error = file + ":" + std::to_string(number) + ": unknown flag " + words.back();
            return false;
        }
        // Divisibility keeps sizes in points whole: 90 pixels at scale 4 would be 22.5 points and
        // is refused. sheetWantsTwin divides integers and counts on this.
        if (!numbers || e.width <= 0 || e.height <= 0 || e.scale <= 0 || e.width % e.scale || e.height % e.scale) {
            error = file + ":" + std::to_string(number) + ": expected \"path width height scale [@2x]\"";
            return false;
        }
        // Everything before the three numbers is the path. Words are rejoined with one blank each,
        // so a run of blanks in the path comes out as a single one.
        for (size_t i = 0; i + 3 < words.size(); ++i) e.path += (i ? " " : "") + words[i];
        if (!hasSuffix(e.path, ".png") && !hasSuffix(e.path, ".jpg")) {
            error = file + ":" + std::to_string(number) + ": only .png and .jpg are drawn";
            return false;
        }
        size_t slash = e.path.find('/');
        if (slash == std::string::npos || e.path.find("..") != std::string::npos) {
            error = file + ":" + std::to_string(number) + ": path must be inside a folder: " + e.path;
            return false;
        }
        // The key drops only the first folder: "ui/a.png" gives "a.png" and "ui/b/a.png" gives
        // "b/a.png". Files of the same name in different top folders therefore share a drawer.
        e.key = e.path.substr(slash + 1);
        out.push_back(e);
    }
    return true;
}

// The drawer works in points and the scale turns them into pixels. A twin doubles width, height
// and scale together, so 88/2 and 176/4 both hand the drawer 44 points and one drawing serves
// both. The caller owns the returned surface and checks its status.
cairo_surface_t* render(const Drawer& draw, int width, int height, double scale) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_scale(cr, scale, scale);
    draw(cr, width / scale, height / scale);
    cairo_destroy(cr);
    // Finishes pending drawing so that the surface's pixels can be read directly afterwards.
    cairo_surface_flush(s);
    return s;
}

// The picture goes to a temporary file in the target's own folder, so the rename stays on one file
// system and replaces the old file in one step. On failure the temporary file is removed and an
// existing target is left as it was.
bool writeWhole(cairo_surface_t* s, const fs::path& path) {
    std::error_code ec;
    // The result is not tested here: if the folder could not be made, opening the temporary file
    // in it fails and is reported through that.
    fs::create_directories(path.parent_path(), ec);
    // A name of this process's own: several build folders may write the same sheet at once.
    fs::path tmp = path;
    tmp += "." + std::to_string(::getpid()) + ".tmp";
    // The format is chosen from the final path, since the temporary name ends in ".tmp".
    bool ok = hasSuffix(path.string(), ".jpg") ? writeJpeg(s, tmp.string()) : writePng(s, tmp.string());
    if (ok) fs::rename(tmp, path, ec);
    if (!ok || ec) {
        fs::remove(tmp, ec);
        return false;
    }
    return true;
}

// The contact sheet: every picture redrawn in a labelled cell, grouped by kind.
// The surface kept for the sheet: the twin when the picture is shown enlarged, else the plain one.
bool sheetWantsTwin(const Entry& e) { return e.twin && std::max(e.width, e.height) / e.scale < 128; }

// pictures runs parallel to entries, and each element must be a valid surface; main calls this
// only when no picture failed. The surfaces stay the caller's.
bool writeSheet(const std::vector<Entry>& entries, const std::vector<cairo_surface_t*>& pictures,
                const fs::path& file) {
    const int columns = 8, cellW = 150, cellH = 178, box = 128, header = 34;
    struct Group {
        std::string title;
        std::vector<size_t> items;
    };
    std::vector<Group> groups = {{"天气图标 weather icons (day)", {}},
                                 {"夜间图标 weather icons (night)", {}},
                                 {"预警信号 warning signals", {}},
                                 {"背景 backgrounds and full-screen pictures", {}},
                                 {"生活指数 life-index icons", {}},
                                 {"界面 bars, buttons, panels and glyphs", {}},
                                 {"文件服务 service pictures", {}}};
    for (size_t n = 0; n < entries.size(); ++n) {
        const Entry& e = entries[n];
        const std::string& k = e.key;
        // The first matching test wins and the rest fall to group 5. The folder test precedes the
        // name tests, so a "w00.png" under service-files is listed with the service pictures.
        size_t g = 5;
        bool warning = k.size() == 8 && k[2] == '_' && hasSuffix(k, ".png");
        if (e.path.rfind("service-files/", 0) == 0) g = 6;
        else if (k.size() == 7 && k[0] == 'w' && hasSuffix(k, ".png")) g = 0;
        else if (k.size() == 7 && k[0] == 'n' && hasSuffix(k, ".png")) g = 1;
        else if (warning) g = 2;
        else if (e.width >= 320 && e.height >= 480) g = 3;
        else if (k.rfind("zs_", 0) == 0) g = 4;
        groups[g].items.push_back(n);
    }
    int height = 60;
    // Rounds up to whole rows: 9 items give (9 + 7) / 8 = 2. An empty group still takes its
    // heading. The drawing loop advances y by the same sums, so both must change together.
    for (const Group& g : groups) height += header + cellH * static_cast<int>((g.items.size() + columns - 1) / columns);
    const int width = columns * cellW;

    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    verticalGradient(cr, 0, 0, width, height, hex(0x2C4660), hex(0x1D3045));
    TextStyle title;
    title.size = 22;
    title.bold = true;
    title.align = Align::Left;
    drawText(cr, "晴屿 packaged pictures (" + std::to_string(entries.size()) + ")", 16, 10, width - 32, 40, title);

    double y = 60;
    TextStyle heading = title;
    heading.size = 16;
    TextStyle label;
    label.size = 11;
    for (const Group& g : groups) {
        drawText(cr, g.title, 16, y, width - 32, header, heading);
        y += header;
        for (size_t i = 0; i < g.items.size(); ++i) {
            const Entry& e = entries[g.items[i]];
            cairo_surface_t* picture = pictures[g.items[i]];
            double cx = (i % columns) * cellW, cy = y + (i / columns) * cellH;
            double pw = static_cast<double>(e.width) / e.scale, ph = static_cast<double>(e.height) / e.scale;
            // Fits the picture into the box without distortion, enlarging at most 4 times: 44
            // points give 128 / 44 = 2.91, while 16 points stop at 4 and fill 64 units.
            double k = std::min({box / pw, box / ph, 4.0});
            double bx = cx + (cellW - pw * k) / 2, by = cy + 6 + (box - ph * k) / 2;
            // a checkerboard shows transparency
            cairo_save(cr);
            roundedRect(cr, cx + 6, cy + 4, cellW - 12, box + 4, 6);
            setColour(cr, hex(0x4A6987));
            cairo_fill(cr);
            cairo_rectangle(cr, bx, by, pw * k, ph * k);
            // Trims the squares that overrun the picture's right and bottom edges. The restore
            // below lifts the clip and the scaling before the labels are drawn.
            cairo_clip(cr);
            for (double qy = by; qy < by + ph * k; qy += 8)
                for (double qx = bx; qx < bx + pw * k; qx += 8)
                    if ((static_cast<int>((qx - bx) / 8) + static_cast<int>((qy - by) / 8)) % 2) {
                        cairo_rectangle(cr, qx, qy, 8, 8);
                        setColour(cr, hex(0x55789A));
                        cairo_fill(cr);
                    }
            cairo_translate(cr, bx, by);
            // Divides by the surface's real width, so the plain picture and the twin land at the
            // same size: for 44 points drawn 128 wide, 128 / 88 or 128 / 176.
            double px = k * pw / cairo_image_surface_get_width(picture);
            cairo_scale(cr, px, px);
            cairo_set_source_surface(cr, picture, 0, 0);
            cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
            std::string size = std::to_string(e.width) + "×" + std::to_string(e.height) + (e.twin ? " +@2x" : "");
            drawText(cr, e.key, cx + 4, cy + box + 10, cellW - 8, 18, label);
            TextStyle small = label;
            small.size = 10;
            small.colour = hex(0xC8D6E5);
            drawText(cr, size, cx + 4, cy + box + 27, cellW - 8, 14, small);
        }
        y += cellH * static_cast<int>((g.items.size() + columns - 1) / columns);
    }
    cairo_destroy(cr);
    bool ok = writeWhole(s, file);
    cairo_surface_destroy(s);
    return ok;
}

int usage() {
    std::fprintf(stderr, "usage: qingyu_imagegen --names FILE --out DIR [--sheet FILE]\n");
    return 2;
}

} // namespace

// Exits with 2 for a bad command line, 1 when reading, drawing or writing fails, and 0 on success.
int main(int argc, char** argv) {
    std::string names, out, sheet;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Every option takes a value, so a last argument standing alone is an error whatever it
        // says.
        if (i + 1 >= argc) return usage();
        if (a == "--names") names = argv[++i];
        else if (a == "--out") out = argv[++i];
        else if (a == "--sheet") sheet = argv[++i];
        else return usage();
    }
    if (names.empty() || out.empty()) return usage();

    auto start = std::chrono::steady_clock::now();
    std::vector<Entry> entries;
    std::string error;
    if (!readNames(names, entries, error)) {
        std::fprintf(stderr, "qingyu_imagegen: %s\n", error.c_str());
        return 1;
    }
    // The table is complete before the threads start and is only looked up afterwards, so it needs
    // no lock. The drawers themselves run on several threads at once and must not change shared
    // state unguarded.
    DrawerTable drawers;
    addWeatherDrawers(drawers);
    addUiDrawers(drawers);
    addSceneDrawers(drawers);
    addWarningDrawers(drawers);
    addProductDrawers(drawers);
    addSettingsDrawers(drawers);
    addMapDrawers(drawers);
    addProductPageDrawers(drawers);
    addAirDrawers(drawers);
    addAlmanacDrawers(drawers);

    // Pictures are independent: draw them on a few threads, each taking the next entry.
    std::vector<cairo_surface_t*> kept(entries.size(), nullptr);
    std::atomic<size_t> nextEntry{0};
    std::atomic<int> failures{0}, files{0};
    std::mutex logLock;
    // Reports and counts a problem without stopping the run, so one run lists every picture that
    // failed. The lock keeps messages from mixing.
    auto fail = [&](const std::string& message) {
        std::lock_guard<std::mutex> lock(logLock);
        std::fprintf(stderr, "qingyu_imagegen: %s\n", message.c_str());
        ++failures;
    };
    auto work = [&] {
        // The atomic increment gives each index to one thread only. That thread alone writes
        // kept[n], and kept is never resized, so no lock is needed there.
        for (size_t n; (n = nextEntry++) < entries.size();) {
            const Entry& e = entries[n];
            auto it = drawers.find(e.key);
            if (it == drawers.end()) {
                fail("no drawing for " + e.path);
                continue;
            }
            struct Variant {
                std::string path;
                int w, h, scale;
                bool keep;
            };
            // Exactly one variant is kept: sheetWantsTwin is true only for entries with a twin,
            // and the two flags are opposites. A second kept surface would overwrite the first and
            // leak it.
            std::vector<Variant> variants = {{e.path, e.width, e.height, e.scale, !sheetWantsTwin(e)}};
            if (e.twin)
                variants.push_back({twinPath(e.path), e.width * 2, e.height * 2, e.scale * 2, sheetWantsTwin(e)});
            for (const Variant& v : variants) {
                cairo_surface_t* s = render(it->second, v.w, v.h, v.scale);
                fs::path target = fs::path(out) / v.path;
                if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS || !writeWhole(s, target)) {
                    fail("cannot write " + target.string());
                } else {
                    ++files;
                }
                // A surface is kept even if its file could not be written; main destroys it after
                // the sheet step.
                if (v.keep) kept[n] = s;
                else cairo_surface_destroy(s);
            }
        }
    };
    // hardware_concurrency may return 0 when the count is unknown; the clamp still gives one
    // thread.
    unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
    std::vector<std::thread> pool;
    for (unsigned i = 0; i < threads; ++i) pool.emplace_back(work);
    for (std::thread& t : pool) t.join();

    // After any failure the sheet is skipped, because kept may hold a null where no drawer was
    // found. sheetOk is then true, so no second message about the sheet appears.
    bool sheetOk = failures || sheet.empty() || writeSheet(entries, kept, sheet);
    for (cairo_surface_t* s : kept)
        if (s) cairo_surface_destroy(s);
    if (failures) return 1;
    if (!sheetOk) {
        std::fprintf(stderr, "qingyu_imagegen: cannot write the sheet %s\n", sheet.c_str());
        return 1;
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("qingyu_imagegen: %d files in %.2f s\n", files.load(), seconds);
    return 0;
}
