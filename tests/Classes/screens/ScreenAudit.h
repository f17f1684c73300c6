#pragma once
// An audit of the screen as it is drawn, view by view, in the way the phone's accessibility
// audits look at a screen:
//   inside     every visible control and label lies inside the screen, or inside the content
//              of the scroll view that holds it;
//   hit        every enabled control takes a tap at its centre (nothing else covers it);
//   fits       every label's text fits its frame at its font (unless the label shrinks its font
//              to fit, or its line-break mode shortens it at the head or in the middle);
//   contrast   a label's text stands out from the pixels drawn around it by at least 3:1; text
//              that lies under a picture or panel drawn over it cannot be read through it.
// Measured on one drawn frame of the whole screen.
#include "ReferencePictures.h"

#include <string>
#include <vector>

class UIView;

namespace ScreenAudit {

struct Violation {
    std::string rule;      // "inside", "hit", "fits" or "contrast"
    std::string viewClass; // the view's class
    std::string text;      // what the view reads (a label's text, a button's title), if anything
    CGRect frame{};        // in screen points
    std::string detail;    // what was measured
};

// Every violation on the screen as it stands; `frame` is the screen drawn at `scale` pixels a
// point (SimScreen::render).
std::vector<Violation> audit(const ReferencePictures::Pixels& frame, double scale);

// "UILabel (10, 20, 100, 30) «text»: detail" for messages.
std::string describe(const Violation& v);

} // namespace ScreenAudit
