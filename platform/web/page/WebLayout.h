#pragma once
// The laid-out page of a web view in its page process: HTML and CSS laid out by litehtml,
// drawn with cairo and pango in the view's points. Pictures are asked of the page's owner and
// handed in (setImageRequest, provideImage), as are linked style sheets: a page reaches no
// network and no file itself.
#include "CGGeometry.h"
#include "UIImage.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

typedef struct _cairo cairo_t;
class WebLayoutContainer;

class WebLayout {
public:
    WebLayout();
    ~WebLayout();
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
    // The page's pictures are asked of `request`, once each (none when it is unset);
    // provideImage hands one in (lay the page out again then).
    void setImageRequest(std::function<void(const std::string& url)> request);
    void provideImage(const std::string& url, const Ref<UIImage>& image);

private:
    std::unique_ptr<WebLayoutContainer> m_container;
};
