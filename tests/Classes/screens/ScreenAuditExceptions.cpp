#include "ScreenAuditExceptions.h"

#include <string>

namespace {

// What the audit lets pass, each for its reason: on the screens named (all when empty), views
// of the class whose text contains `text` (any text when empty) under the rule.
struct AuditException {
    const char* screens; // screen names, blank-separated; "" for every screen
    const char* viewClass;
    const char* text;
    const char* rule;
    const char* reason;
    const char* detail = ""; // what the violation's measure says, in part ("" for any)
};
const AuditException kAuditExceptions[] = {
    // As the screens are designed.
    {"home-weather home-weather-480 typhoon-panel warning-popup warning-guide broadcast broadcast-picker broadcast-480 six-hour "
     "15-home-menu 20-home-refreshing 21-home 25-home-again 30-six-hour 31-warning-popup 32-defence-guide "
     "36-home-pages-done 50-voice-ask 51-voice-downloaded 52-voice-speaking 53-voice-done",
     "UILabel", "雷阵雨转中到大雨", "fits", "a forecast day's weather word is cut at its 100-point column"},
    {"travel-favourites-delete 66-travel-favourites 67-travel-favourites-delete", "UILabel", "", "fits", "a spot's weather word is cut at its 80-point label"},
    {"family-cities 61-family-list 62-family-pages", "UILabel", "", "inside", "the family list's weather and temperature labels reach 200 points from x 183"},
    {"city-grid-delete travel-favourites-delete 67-travel-favourites-delete", "UIButton", "", "inside",
     "the delete badge overhangs the tile's corner, the first column's past the screen's left edge"},
    {"air-index 98-air-index", "UILabel", "", "contrast", "the grade is grey on the colour of its band", "against the pixels"},
    {"air-rank 98-air-ranking", "UILabel", "", "contrast", "a value is white on the colour of its band", "against the pixels"},
    {"air-detail 99-air-detail", "UILabel", "污染", "contrast", "the chart names each band in the band's own colour, dark red to yellow"},
    {"air-index 98-air-index", "UILabel", "", "inside",
     "the last pollutant cell ends at x 321; the source line lies 80 points above the screen's height, below the navigation bar",
     "outside its scroll view's content"},
    {"air-rank 98-air-ranking", "UIButton", "", "inside", "the question button lies 105 points above the screen's height, below the navigation bar"},
    {"feedback 114-feedback", "UIButton", "", "inside", "the form's keyboard closer is the screen's height tall from y 20"},
    {"typhoon 80-typhoon 81-typhoon-playing 82-typhoon-legend 83-typhoon-picker 84-typhoon-point", "UIButton", "", "inside", "the folded legend's button, taller than the legend, reaches down from above the screen"},
    {"city-picker 14-city-picker 41-city-picker 42-city-picker-search 60-family-picker 63-travel-picker", "UIButton", "选择城市", "inside", "the title's button reaches 60 points left of the title view"},
    {"ocean-details 87-ocean-detail", "UILabel", "", "inside", "the details table is the screen's height less 45 tall below the navigation bar",
     "in a UITableView outside the screen"},
    {"numerical-product-tabs 83-szyb-tabs", "UILabel", "时效", "fits", "the time chooser's caption is bold 18 in a label 20 points high"},
    {"10-start-logo", "UILabel", "2.0.7", "contrast", "the version is white with a black shadow on the start picture's sky", "against the pixels"},
    {"13-guide-3", "UIButton", "", "inside",
     "the last guide page's clear button lies at the foot of a page as tall as the screen, in a holder 20 points shorter below the status bar",
     "outside the screen"},
    {"35-warnings", "UILabel", "预警", "fits", "a warning's title is cut at its 240-point label"},
    {"42-city-picker-search 63-travel-picker", "UILabel", "", "inside",
     "a result row's 300-point label starts 10 points into the 300-point list", "outside its scroll view's content"},
    {"64-travel-spot", "UILabel", "℃", "inside", "the spot's temperatures are 170 points wide from x 155", "outside its scroll view's content"},
    {"60-family-picker 63-travel-picker", "UIButton", "", "inside",
     "the picker's keyboard closer, the screen's height less 20 tall (the spot picker's less 45), lies below the navigation bar; "
     "the family picker's title button reaches 52 points left of the title view",
     "outside the screen"},
    {"71-products-strip", "UILabel", "", "contrast", "the open strip dims the grid under it with black at alpha 0.7", "reads through"},
    {"city-picker gallery-pop-list 14-city-picker 41-city-picker 42-city-picker-search 60-family-picker 63-travel-picker", "UIButton", "", "hit",
     "a clear button under the list (the picker's, the pop-up list's) takes the taps that miss it"},
};

} // namespace

bool ScreenAuditExceptions::excepted(const char* screen, const ScreenAudit::Violation& v) {
    const std::string name = std::string(" ") + screen + " ";
    for (const AuditException& e : kAuditExceptions) {
        if (!*e.rule) continue;
        if (*e.screens && (std::string(" ") + e.screens + " ").find(name) == std::string::npos) continue;
        if (*e.viewClass && v.viewClass != e.viewClass) continue;
        if (*e.text && v.text.find(e.text) == std::string::npos) continue;
        if (*e.detail && v.detail.find(e.detail) == std::string::npos) continue;
        if (v.rule == e.rule) return true;
    }
    return false;
}
