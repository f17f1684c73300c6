#pragma once
// The laid-out page of a web view: HTML and CSS laid out by litehtml, drawn with cairo and
// pango in the view's points. Images come from files or through the image loader; linked
// style sheets are handed in by the web view, which fetched them with the page.
#include "CGGeometry.h"
#include "UIImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
class WebLayoutContainer;

class WebLayout {
public:
    // `measure`: the text measuring context of the thread that builds the page; null on the
    // main thread. A page built elsewhere is handed to the main thread's view with adopt().
    explicit WebLayout(PangoContext* measure = nullptr);
    ~WebLayout();
    // Takes over a page built (loaded and laid out) on another thread, keeping this one's
    // picture callback and local-file setting; the page's pictures are asked for now, and
    // `built` gets the page shown so far. True when a picture came at once (a local file): lay
    // the page out again.
    bool adopt(WebLayout& built);
    // Exchanges the pages (not the picture callback and local-file setting) with `other`.
    void swapPage(WebLayout& other);
    WebLayout(const WebLayout&) = delete;
    WebLayout& operator=(const WebLayout&) = delete;

    // Builds the page; `styleSheets` holds the text of linked style sheets by address.
    void load(const std::string& html, const std::string& baseURL, const std::map<std::string, std::string>& styleSheets);
    bool empty() const;
    // Set: a load keeps the page it replaces until releaseOldPage(), so that freeing it can
    // wait until the new page is shown (a page process frees it after its answer).
    void setKeepsOldPage(bool keeps);
    void releaseOldPage();
    // The size of the markup of the page loaded.
    std::size_t loadedBytes() const;
    // Lays the page out for a view size (again only when the size changed, the page was
    // loaded or setNeedsLayout was called); the page's size afterwards.
    CGSize layout(double width, double height);
    void setNeedsLayout();
    // Whether the page is laid out for this view size (layout() would do nothing).
    bool isLaidOutFor(double width, double height) const;
    // The sizes of the page's pictures that arrived, by address; a page laid out again off the
    // main thread is given them before it is loaded (adopt() then keeps those pictures).
    std::map<std::string, CGSize> imageSizes() const;
    void setKnownImageSizes(std::map<std::string, CGSize> sizes);
    CGSize size() const;
    // Draws the page (page coordinates) within the clip rectangle.
    void draw(cairo_t* cr, CGRect clip);

    // What a reader sees: the title and the shown text, a line per block.
    std::string text(const std::string& title) const;
    // The text of each laid-out line, top to bottom.
    std::vector<std::string> lines() const;
    // Links (a elements with an address) and form controls (control: the node number of the
    // control, 0 for a link).
    struct Link {
        std::string href, text;
        std::uint64_t control = 0;
        std::vector<CGRect> rects; // one per word or image, page coordinates
        CGRect firstLine;          // the part of the link on its first line
    };
    std::vector<Link> links() const;
    std::string linkAt(CGPoint p) const;
    // The form control at the point (0 when none).
    std::uint64_t controlAt(CGPoint p) const;

    // The element (its data-web-node number) deepest under the point; 0 when none.
    std::uint64_t nodeAt(CGPoint p) const;
    // Whether pictures may come from files (a local page) or only from http(s).
    void setLocalFilesAllowed(bool allowed);

    // Called when an image arrived after the page was laid out (lay it out again).
    void setImageDidLoad(std::function<void()> f);
    // Set: pictures are asked of `request` instead of loaded here (a page process has no
    // network and no files); provideImage hands one in (lay the page out again then).
    void setImageRequest(std::function<void(const std::string& url)> request);
    void provideImage(const std::string& url, const Ref<UIImage>& image);

private:
    std::unique_ptr<WebLayoutContainer> m_container;
};
