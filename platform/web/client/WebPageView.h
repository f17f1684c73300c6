#pragma once
// The laid-out page as the page process last described and painted it, drawn in a web view's
// scroll view: the painting it holds (a memory file of the page process mapped here), its
// links and lines.
#include "UIView.h"
#include "WebPageProtocol.h"

#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

class UIWebView;

// A painted part of the page, in a memory file of the page process mapped here.
struct WebPainting {
    CGRect rect = CGRectZero; // page points
    double scale = 1;         // pixels per page point
    std::uint64_t id = 0;     // the page process's name for it
    int pid = 0;              // of that page process
    WebPagePaintPart described; // the part, as the page process described it
    std::shared_ptr<WebPageMapping> file;
    cairo_surface_t* surface = nullptr;
    bool aroundVisible = false; // the screens around the visible part, not that part alone
    ~WebPainting() {
        if (surface) cairo_surface_destroy(surface);
    }
};

// The laid-out page as the page process last described and painted it, drawn in the scroll
// view; scaled down to the view's width when it is wider and the view scales pages to fit.
class WebPageView : public UIView {
public:
    WebPageView() : UIView(CGRectZero) { setBackgroundColor(UIColor::clearColor()); }

    Weak<UIWebView> web;
    CGSize pageSize = CGSizeZero;
    bool laidOut = false;
    std::string text;
    std::vector<std::string> lines;
    // A link (an a element with an address) or a form control (control: its node number, 0
    // for a link), in page coordinates.
    struct Link {
        std::string href, text;
        std::uint64_t control = 0;
        std::vector<CGRect> rects; // one per word or image
        CGRect firstLine;          // the part of the link on its first line
    };
    std::vector<Link> links;
    std::unique_ptr<WebPainting> painting;
    double scale = 1;
    double deviceScale = 1; // pixels per view point, as last drawn

    // Draws the painting held; asks for one where what is on screen is not painted.
    void drawRect(CGRect rect) override;
    CGRect toView(CGRect r) const {
        return CGRectMake(r.origin.x * scale, r.origin.y * scale, r.size.width * scale, r.size.height * scale);
    }
    CGRect toPage(CGRect r) const {
        return CGRectMake(r.origin.x / scale, r.origin.y / scale, r.size.width / scale, r.size.height / scale);
    }
};
