/*
 * Shows simple pages without a browser engine: HTML, plain text or an image becomes a WebDocument
 * of blocks, which WebPageView lays out with Pango and draws inside a scroll view. A load first
 * asks the delegate, stops the load before it and starts in a later run-loop pass. It ends in
 * finishWithDocument or failWith, which clear the loading state and tell the delegate. The page's
 * items point into m_document's blocks, so replacing the document calls for a new layout before
 * the page is drawn or searched for links.
 */
#include "UIWebView.h"

#include "NSPaths.h"
#include "NSString.h"
#include "UIFont.h"
#include "UIGestureRecognizer.h"
#include "UIImage.h"

#include <pango/pangocairo.h>

#include <algorithm>

PangoContext* qyMeasureContext(); // the text measuring context of the drawing layer

namespace {
constexpr double kMargin = 8, kGap = 8;

std::string schemeOf(const std::string& url) {
    auto colon = url.find(':');
    if (colon == std::string::npos) return "";
    std::string s = url.substr(0, colon);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    for (char c : s)
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return "";
    return s;
}

// "file:///a/b%20c.html" or a plain path -> "/a/b c.html".
std::string filePath(const std::string& url) {
    if (schemeOf(url) != "file") return url;
    std::string rest = url.substr(5);
    if (rest.rfind("//", 0) == 0) {
        auto slash = rest.find('/', 2);
        rest = slash == std::string::npos ? "/" : rest.substr(slash);
    }
    // The query and fragment go before decoding, so an escaped question mark in a file name
    // survives: "/a%3Fb.html?x=1" becomes "/a?b.html".
    auto cut = rest.find_first_of("?#");
    if (cut != std::string::npos) rest.erase(cut);
    return percentDecode(rest);
}

std::string extensionOf(const std::string& path) {
    auto dot = path.rfind('.');
    auto slash = path.rfind('/');
    // A dot in a folder name is not an extension: "/a.b/c" gives "", while "/x/Page.HTML" gives
    // "html".
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string e = path.substr(dot + 1);
    for (auto& c : e) c = char(std::tolower(static_cast<unsigned char>(c)));
    return e;
}

bool isImageType(const std::string& ext) {
    return ext == "png" || ext == "jpg" || ext == "jpeg" || ext == "gif";
}

} // namespace

// The page's content: one laid-out text per block, drawn top to bottom.
class WebPageView : public UIView {
public:
    WebPageView() : UIView(CGRectZero) { setBackgroundColor(UIColor::clearColor()); }
    ~WebPageView() override { clear(); }

    // Copying an item copies the plain layout pointer without adding a reference, so items don't
    // free their layouts; clear() does that once for each.
    struct Item {
        const WebBlock* block = nullptr; // null: the title
        PangoLayout* layout = nullptr;
        CGRect frame;           // the text's (or image box's) place in the page
        Ref<UIImage> image;     // a local image that could be read
        std::string caption;    // an image box's text
    };

    // Releases the one reference each layout was created with. Both a new layout of the page and
    // the destructor come through here.
    void clear() {
        for (auto& i : m_items)
            if (i.layout) g_object_unref(i.layout);
        m_items.clear();
    }

    // Returns a layout with one reference that belongs to the caller. The link ranges are byte
    // offsets into the UTF-8 text with the end left out, which is also how Pango counts.
    PangoLayout* makeLayout(const std::string& text, const Ref<UIFont>& font, double width,
                            const std::vector<WebLink>& links) {
        PangoLayout* l = pango_layout_new(qyMeasureContext());
        pango_layout_set_font_description(l, font->pangoDescription());
        // Pango measures in units of 1/1024, so a width of 304 is passed as 311296. The lower
        // limit of 1 keeps a narrow view from giving a negative width, which Pango reads as no
        // wrapping at all.
        pango_layout_set_width(l, int(std::max(1.0, width) * PANGO_SCALE));
        // Breaks inside a word when the word alone is too wide, as long addresses often are.
        pango_layout_set_wrap(l, PANGO_WRAP_WORD_CHAR);
        pango_layout_set_text(l, text.c_str(), int(text.size()));
        PangoAttrList* attrs = pango_attr_list_new();
        for (auto& link : links) {
            PangoAttribute* fg = pango_attr_foreground_new(0x1a1a, 0x5a5a, 0xcccc);
            fg->start_index = unsigned(link.begin);
            fg->end_index = unsigned(link.end);
            // The list takes over the attribute, so it is not freed here.
            pango_attr_list_insert(attrs, fg);
            PangoAttribute* ul = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
            ul->start_index = unsigned(link.begin);
            ul->end_index = unsigned(link.end);
            pango_attr_list_insert(attrs, ul);
        }
        pango_layout_set_attributes(l, attrs);
        // The layout holds its own reference to the list by now.
        pango_attr_list_unref(attrs);
        return l;
    }

    // Lays the document out for a width; returns the page's height.
    double layoutDocument(const WebDocument& doc, const std::string& base, double width, bool small) {
        clear();
        // Width 320 leaves 304 for the text; below 56 it stays at 40, and the text runs past the
        // right edge.
        double w = std::max(40.0, width - 2 * kMargin), y = kMargin;
        double body = small ? 13 : 16;
        // Lays one text out at the current y and moves y below it, so blocks must be added in
        // reading order.
        auto add = [&](const WebBlock* b, const std::string& text, const Ref<UIFont>& font, double indent,
                       const std::vector<WebLink>& links) {
            Item it;
            it.block = b;
            it.layout = makeLayout(text, font, w - indent, links);
            int pw = 0, ph = 0;
            pango_layout_get_pixel_size(it.layout, &pw, &ph);
            it.frame = CGRectMake(kMargin + indent, y, w - indent, ph);
            y += ph + kGap;
            m_items.push_back(it);
        };
        if (!doc.title.empty()) {
            add(nullptr, doc.title, UIFont::boldSystemFontOfSize(body + 3), 0, {});
            y += 4; // room for the rule under the title
        }
        for (auto& b : doc.blocks) {
            switch (b.kind) {
            case WebBlock::Heading:
                // Headings shrink by 2 for each level but not below the body size: with body 16,
                // level 1 gets 22, level 3 gets 18, and level 4 and deeper get 16.
                add(&b, b.text, UIFont::boldSystemFontOfSize(std::max(body, body + 8 - 2.0 * b.level)), 0, b.links);
                break;
            case WebBlock::ListItem: {
                // The links are copied because their offsets change; the document's own stay
                // relative to the text without the bullet.
                std::vector<WebLink> links = b.links;
                const std::string bullet = "• ";
                for (auto& l : links) {
                    // The bullet takes 3 bytes in UTF-8 and the space 1, so a link at bytes 5 to 9
                    // moves to 9 to 13. linkAt and linkRects add the same shift and must use the
                    // same bullet string.
                    l.begin += bullet.size();
                    l.end += bullet.size();
                }
                add(&b, bullet + b.text, UIFont::systemFontOfSize(body), 10, links);
                break;
            }
            case WebBlock::Preformatted:
                add(&b, b.text, UIFont::fontWithName_size("Courier", body - 2), 0, b.links);
                break;
            case WebBlock::Image: {
                Item it;
                it.block = &b;
                std::string address = WebResolveURL(base, b.src);
                // Only local images are read. An address without a scheme is taken as a path;
                // anything else, such as an http image, gets the caption box below.
                if (schemeOf(address) == "file" || (schemeOf(address).empty() && !address.empty()))
                    it.image = UIImage::imageWithContentsOfFile(filePath(address));
                double h = 60;
                if (it.image && it.image->size().width > 0) {
                    CGSize s = it.image->size();
                    // Shrinks wide images and does not enlarge small ones: 608 points into 304
                    // gives 0.5, while 100 points keep scale 1.
                    double scale = std::min(1.0, w / s.width);
                    it.frame = CGRectMake(kMargin, y, s.width * scale, s.height * scale);
                    h = s.height * scale;
                } else {
                    it.caption = "图片：" + (b.text.empty() ? std::string() : b.text + "\n") + b.src;
                    // The 12 points taken off the width, and added to the height below, are the 6
                    // points of padding that drawRect leaves on each side.
                    it.layout = makeLayout(it.caption, UIFont::systemFontOfSize(12), w - 12, {});
                    int pw = 0, ph = 0;
                    pango_layout_get_pixel_size(it.layout, &pw, &ph);
                    h = std::max(40.0, ph + 12.0);
                    it.frame = CGRectMake(kMargin, y, w, h);
                }
                y += h + kGap;
                m_items.push_back(it);
                break;
            }
            default:
                add(&b, b.text, UIFont::systemFontOfSize(body), 0, b.links);
                break;
            }
        }
        setNeedsDisplay();
        return y + kMargin;
    }

    void drawRect(CGRect rect) override {
        CGContext* ctx = UIGraphicsGetCurrentContext();
        if (!ctx) return;
        cairo_t* cr = ctx->cairo();
        for (size_t i = 0; i < m_items.size(); ++i) {
            auto& it = m_items[i];
            // Blocks away from the area to draw are skipped. The area is widened by 2 points on
            // each side because glyphs may reach a little outside their layout's box.
            if (!CGRectIntersectsRect(it.frame, CGRectInset(rect, -2, -2))) continue;
            if (it.block && it.block->kind == WebBlock::Image) {
                if (it.image) {
                    ctx->drawImage(it.frame, it.image.get());
                    // An image that could be read has no layout, so the text code below must not
                    // be reached.
                    continue;
                }
                ctx->setRGBFillColor(0.93, 0.93, 0.93, 1);
                ctx->fillRect(it.frame);
                ctx->setRGBStrokeColor(0.6, 0.6, 0.6, 1);
                ctx->strokeRectWithWidth(CGRectInset(it.frame, 0.5, 0.5), 1);
                cairo_save(cr);
                cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
                cairo_move_to(cr, it.frame.origin.x + 6, it.frame.origin.y + 6);
                pango_cairo_show_layout(cr, it.layout);
                cairo_restore(cr);
                continue;
            }
            // Saving and restoring keeps the text colour from carrying over into later drawing on
            // the same context.
            cairo_save(cr);
            cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
            cairo_move_to(cr, it.frame.origin.x, it.frame.origin.y);
            pango_cairo_show_layout(cr, it.layout);
            cairo_restore(cr);
            if (!it.block) { // the rule under the title
                ctx->setRGBFillColor(0.75, 0.75, 0.75, 1);
                // Lies in the space between the title and the first block: the gap of 8 plus the 4
                // extra points added after the title.
                ctx->fillRect(CGRectMake(kMargin, CGRectGetMaxY(it.frame) + 3, bounds().size.width - 2 * kMargin, 1));
            }
        }
    }

    // The link under a point of the page ("" when none).
    std::string linkAt(CGPoint p) const {
        for (auto& it : m_items) {
            // The title has no block and so no links. The 2 points of tolerance around a block
            // can't reach its neighbour, as blocks are at least 8 apart.
            if (!it.block || !CGRectContainsPoint(CGRectInset(it.frame, -2, -2), p)) continue;
            if (it.block->kind == WebBlock::Image) return it.block->imageLink;
            int index = 0, trailing = 0;
            // The point is made relative to the block and turned into Pango units; the index that
            // comes back is a byte offset into the laid-out text.
            bool inside = pango_layout_xy_to_index(it.layout, int((p.x - it.frame.origin.x) * PANGO_SCALE),
                                                   int((p.y - it.frame.origin.y) * PANGO_SCALE), &index, &trailing);
            // A point beside or below the text would otherwise get the index of the nearest
            // character and could hit a link at the end of a line.
            if (!inside) continue;
            size_t offset = it.block->kind == WebBlock::ListItem ? std::string("• ").size() : 0;
            for (auto& l : it.block->links)
                if (size_t(index) >= l.begin + offset && size_t(index) < l.end + offset) return l.href;
        }
        return "";
    }

    struct LinkPlace {
        std::string href, text;
        CGRect rect;
    };
    // Every link's rectangle (the first line it is on), in page coordinates.
    std::vector<LinkPlace> linkRects() const {
        std::vector<LinkPlace> out;
        for (auto& it : m_items) {
            if (!it.block) continue;
            if (it.block->kind == WebBlock::Image) {
                // For an image the whole box is the link, with the image's text standing in for
                // the link text.
                if (!it.block->imageLink.empty()) out.push_back({it.block->imageLink, it.block->text, it.frame});
                continue;
            }
            size_t offset = it.block->kind == WebBlock::ListItem ? std::string("• ").size() : 0;
            for (auto& l : it.block->links) {
                PangoRectangle a, b;
                pango_layout_index_to_pos(it.layout, int(l.begin + offset), &a);
                // The last character of the link: step back over UTF-8 continuation bytes.
                size_t last = l.end + offset - 1;
                const char* text = pango_layout_get_text(it.layout);
                while (last > l.begin + offset && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
                pango_layout_index_to_pos(it.layout, int(last), &b);
                double x0 = double(a.x) / PANGO_SCALE, y0 = double(a.y) / PANGO_SCALE, h = double(a.height) / PANGO_SCALE;
                // A different y means the link wraps onto another line; its rectangle then runs to
                // the right edge of the block on the first line.
                double x1 = b.y == a.y ? double(b.x + b.width) / PANGO_SCALE : it.frame.size.width;
                // In right-to-left text the link's start lies to the right of its end.
                if (x1 < x0) std::swap(x0, x1);
                // The text is cut from the block itself, which has no bullet, so the offsets are
                // used without the shift.
                out.push_back({l.href, it.block->text.substr(l.begin, l.end - l.begin),
                               CGRectMake(it.frame.origin.x + x0, it.frame.origin.y + y0, std::max(1.0, x1 - x0), h)});
            }
        }
        return out;
    }

private:
    std::vector<Item> m_items;
};

UIWebView::UIWebView(CGRect frame) : UIView(frame) { UIView::setBackgroundColor(UIColor::whiteColor()); }

void UIWebView::build() {
    // Runs once, and only when the view is held by a reference, because selfRef below needs one.
    // Until then the scroll view and page stay null, which callers that may come early have to
    // check.
    if (m_scroll || !isOwned()) return;
    CGSize size = bounds().size;
    m_scroll = make<UIScrollView>(CGRectMake(0, 0, size.width, size.height));
    m_scroll->setBackgroundColor(UIColor::clearColor());
    addSubview(m_scroll);
    m_page = make<WebPageView>();
    m_scroll->addSubview(m_page);
    auto tap = make<UITapGestureRecognizer>();
    // Weak, because the web view owns the page, the page the recognizer and the recognizer this
    // action; a strong reference would close the circle and nothing would be released.
    Weak<UIWebView> weak = selfRef<UIWebView>();
    tap->addAction([weak](UIGestureRecognizer* g) {
        auto self = weak.lock();
        if (!self) return;
        std::string href = self->m_page->linkAt(g->locationInView(self->m_page.get()));
        if (!href.empty()) self->activateLink(href);
    });
    m_page->addGestureRecognizer(tap);
    setNeedsLayout();
}

Ref<UIScrollView> UIWebView::scrollView() {
    build();
    return m_scroll;
}

UIWebView::~UIWebView() {
    // The page load ends with the view; a scheduled start or an open connection has nothing left
    // to fill.
    if (m_connection) m_connection->cancel();
    if (m_pending) RunLoop::main().cancel(m_pending);
}

void UIWebView::setFrame(CGRect f) {
    UIView::setFrame(f);
    // The text wraps to the view's width, so a new frame needs the document laid out again.
    setNeedsLayout();
}

void UIWebView::setBackgroundColor(const Ref<UIColor>& c) { UIView::setBackgroundColor(c); }

void UIWebView::setScalesPageToFit(bool s) {
    if (m_scalesPageToFit == s) return;
    // Only the body text size changes, from 16 to 13 points when set; the page isn't zoomed.
    m_scalesPageToFit = s;
    setNeedsLayout();
}

void UIWebView::layoutSubviews() {
    build();
    if (!m_scroll) return;
    CGSize size = bounds().size;
    m_scroll->setFrame(CGRectMake(0, 0, size.width, size.height));
    double h = m_page->layoutDocument(m_document, m_request.URL(), size.width, m_scalesPageToFit);
    // Without blocks or title the margins alone would still give 16 points, so the height is set
    // to 0 and there is nothing to scroll.
    if (m_document.empty()) h = 0;
    // The page fills the view even when its text is short, while the content size keeps the real
    // height so that a short page doesn't scroll.
    m_page->setFrame(CGRectMake(0, 0, size.width, std::max(h, size.height)));
    m_scroll->setContentSize(CGSizeMake(size.width, h));
}

std::string UIWebView::visibleText() const { return m_document.text(); }

bool UIWebView::begin(const NSURLRequest& request, UIWebViewNavigationType type) {
    // The delegate may drop the last reference to this view while it answers.
    auto keep = selfRef<UIWebView>();
    if (auto d = delegate())
        if (!d->webView_shouldStartLoadWithRequest_navigationType(this, request, type)) return false;
    return true;
}

void UIWebView::loadRequest(const NSURLRequest& request) {
    // Makes reload() go back to the address instead of the HTML string loaded before.
    m_lastWasString = false;
    navigate(request, UIWebViewNavigationTypeOther, true);
}

void UIWebView::loadFile(const std::string& path) {
    // Escaped because filePath decodes the address again later; a name holding a percent sign
    // would otherwise come out changed.
    std::string url = schemeOf(path) == "file" ? path : "file://" + percentEscapeURL(path);
    loadRequest(NSURLRequest(url));
}

void UIWebView::loadHTMLString_baseURL(const std::string& html, const std::string& baseURL) {
    NSURLRequest req(baseURL.empty() ? "about:blank" : baseURL);
    // The delegate is asked before anything is stopped, so a refusal leaves the current page and
    // load as they were.
    if (!begin(req, UIWebViewNavigationTypeOther)) return;
    stopLoading();
    m_request = req;
    // The string and its base are kept because reload() can't fetch them again from an address.
    m_lastWasString = true;
    m_lastHTML = html;
    m_lastBase = baseURL;
    m_loading = true;
    Weak<UIWebView> w = selfRef<UIWebView>();
    // Delayed so that the caller gets control back before the delegate hears of the start. The
    // weak reference lets the view go away in between.
    m_pending = RunLoop::main().schedule(0, [w, html, baseURL] {
        auto self = w.lock();
        if (!self) return;
        // The task is running and no longer waiting, so a stopLoading from the delegate below must
        // not try to cancel it.
        self->m_pending = 0;
        if (auto d = self->delegate()) d->webViewDidStartLoad(self.get());
        // The delegate may have stopped the load from webViewDidStartLoad.
        if (self->m_loading) self->finishWithHTML(html, baseURL);
    });
}

// Pass false for ask only when the delegate has already agreed to this request, as activateLink
// does; otherwise it would be asked twice.
void UIWebView::navigate(const NSURLRequest& request, UIWebViewNavigationType type, bool ask) {
    if (ask && !begin(request, type)) return;
    std::string scheme = schemeOf(request.URL());
    if (scheme == "javascript") {
        // Skips the 11 characters of "javascript:". The script runs against the page being shown,
        // so the current request and any load under way are left alone.
        stringByEvaluatingJavaScriptFromString(percentDecode(request.URL().substr(11)));
        return;
    }
    stopLoading();
    m_request = request;
    m_loading = true;
    Weak<UIWebView> w = selfRef<UIWebView>();
    m_pending = RunLoop::main().schedule(0, [w, scheme] {
        auto self = w.lock();
        if (!self) return;
        self->m_pending = 0;
        if (auto d = self->delegate()) d->webViewDidStartLoad(self.get());
        if (!self->m_loading) return; // stopped by the delegate
        const std::string& url = self->m_request.URL();
        if (scheme == "http" || scheme == "https") {
            // Bytes and headers from an earlier load must not mix with this one, because the
            // connection's callbacks append to and read the same members.
            self->m_received.clear();
            self->m_response = NSHTTPURLResponse{};
            self->m_connection = NSURLConnection::connectionWithRequest_delegate(
                self->m_request, std::static_pointer_cast<NSURLConnectionDelegate>(self));
        } else if (scheme == "file") {
            std::string path = filePath(url);
            std::string ext = extensionOf(path);
            auto bytes = readFileContents(path);
            // A file that can't be read fails the load; an empty file is not an error and gives an
            // empty page.
            if (!bytes) {
                self->failWith({NSURLErrorDomain, -1100, "找不到文件：" + path});
            } else if (isImageType(ext)) {
                // An image file is shown as a page holding that one image, which layoutDocument
                // then reads from the same address.
                self->finishWithHTML("<img src=\"" + url + "\">", url);
            } else if (ext == "txt") {
                WebDocument doc;
                if (!bytes->empty()) doc.blocks.push_back({WebBlock::Preformatted, 0, *bytes, {}, "", ""});
                self->finishWithDocument(doc);
            } else {
                // Any other extension, or none, is read as HTML.
                self->finishWithHTML(*bytes, url);
            }
        } else if (url == "about:blank") {
            // Loads an empty page successfully, so the delegate still gets its finish call.
            self->finishWithHTML("", url);
        } else {
            self->failWith({NSURLErrorDomain, NSURLErrorUnsupportedURL, "不支持的网址：" + url});
        }
    });
}

// Links and image addresses stay as written in the HTML; layoutDocument and activateLink resolve
// them later against the request's address.
void UIWebView::finishWithHTML(const std::string& html, const std::string&) { finishWithDocument(WebDocumentParse(html)); }

void UIWebView::finishWithDocument(const WebDocument& doc) {
    auto keep = selfRef<UIWebView>();
    m_document = doc;
    // Cleared before the delegate is told, so the delegate sees a finished load and may start
    // another from its callback.
    m_loading = false;
    m_connection.reset();
    build();
    setNeedsLayout();
    // Done at once and not in the next pass: the items still point into the replaced document, and
    // the delegate may ask for links or rectangles straight away.
    layoutIfNeeded();
    m_scroll->setContentOffset(CGPointZero);
    if (auto d = delegate()) d->webViewDidFinishLoad(this);
}

void UIWebView::failWith(const NSError& e) {
    // The delegate may let go of the view here. The document is not touched, so the page shown
    // before the failure stays.
    auto keep = selfRef<UIWebView>();
    m_loading = false;
    m_connection.reset();
    if (auto d = delegate()) d->webView_didFailLoadWithError(this, e);
}

// Ends a load whether it is still scheduled or already on the network, without telling the
// delegate. With no load under way it changes nothing.
void UIWebView::stopLoading() {
    if (m_connection) m_connection->cancel();
    m_connection.reset();
    if (m_pending) RunLoop::main().cancel(m_pending);
    m_pending = 0;
    m_loading = false;
}

void UIWebView::reload() {
    // A page from a string goes through its own call again, so the delegate sees it as type Other
    // and not as a reload. With nothing loaded yet, nothing happens.
    if (m_lastWasString) {
        loadHTMLString_baseURL(m_lastHTML, m_lastBase);
    } else if (!m_request.URL().empty()) {
        navigate(m_request, UIWebViewNavigationTypeReload, true);
    }
}

std::string UIWebView::stringByEvaluatingJavaScriptFromString(const std::string& script) {
    if (!m_scriptsEnabled) return "";
    // Recorded even without a handler, but not while scripts are turned off.
    m_scripts.push_back(script);
    if (!m_scriptHandler) return "";
    // The handler may release the view before it returns.
    auto keep = selfRef<UIWebView>();
    return m_scriptHandler(this, script);
}

bool UIWebView::activateLink(const std::string& href) {
    auto links = m_document.links();
    // The href must match one in the document exactly as written there, before it is resolved;
    // false means only that there is no such link.
    if (std::find(links.begin(), links.end(), href) == links.end()) return false;
    // A page without an address has no base to resolve against, so the href is used with an empty
    // one.
    NSURLRequest req(WebResolveURL(m_request.URL() == "about:blank" ? std::string() : m_request.URL(), href));
    // Still true when the delegate refuses: the link was found and followed as far as the delegate
    // allowed.
    if (!begin(req, UIWebViewNavigationTypeLinkClicked)) return true;
    if (!href.empty() && href[0] == '#') return true; // a place on the same page
    m_lastWasString = false;
    // The delegate was asked above, so navigate must not ask again.
    navigate(req, UIWebViewNavigationTypeLinkClicked, false);
    return true;
}

std::vector<std::pair<std::string, CGRect>> UIWebView::visibleLinks() {
    build();
    // Brings the page's layout up to date, so the rectangles match the current width and document.
    layoutIfNeeded();
    std::vector<std::pair<std::string, CGRect>> out;
    CGPoint off = m_scroll->contentOffset();
    CGRect visible = bounds();
    for (auto& l : m_page->linkRects()) {
        // From page to view coordinates: a link at y 500 on a page scrolled by 400 is at y 100 in
        // the view.
        CGRect inView = CGRectOffset(l.rect, -off.x, -off.y);
        if (CGRectIntersectsRect(inView, visible)) out.push_back({l.href, inView});
    }
    return out;
}

CGRect UIWebView::rectOfLinkWithText(const std::string& text) {
    build();
    if (!m_page) return CGRectZero;
    layoutIfNeeded();
    CGPoint off = m_scroll->contentOffset();
    // Whole matches are tried over the entire page first, so "More" finds a link of that name even
    // if "Read More" comes earlier.
    for (bool exact : {true, false})
        for (auto& l : m_page->linkRects())
            if (exact ? l.text == text : l.text.find(text) != std::string::npos) {
                // Gives only the part in view. A match scrolled out of sight is passed over and
                // the search goes on to the next one.
                CGRect inView = CGRectIntersection(CGRectOffset(l.rect, -off.x, -off.y), bounds());
                if (!CGRectIsEmpty(inView)) return inView;
            }
    return CGRectZero;
}

void UIWebView::connection_didReceiveResponse(NSURLConnection*, const NSHTTPURLResponse& response) { m_response = response; }

void UIWebView::connection_didReceiveData(NSURLConnection*, const std::string& data) {
    // A page bigger than this is cut: the reader is for pages, not downloads.
    constexpr size_t kMaxPage = 8 << 20;
    // The limit is 8 << 20, or 8388608 bytes. The piece that crosses it is cut to fit and later
    // ones are dropped, while the load itself runs on to its normal end.
    if (m_received.size() < kMaxPage) m_received += data.substr(0, kMaxPage - m_received.size());
}

void UIWebView::connectionDidFinishLoading(NSURLConnection*) {
    std::string type;
    auto it = m_response.allHeaderFields.find("Content-Type");
    if (it != m_response.allHeaderFields.end()) type = it->second;
    for (auto& c : type) c = char(std::tolower(static_cast<unsigned char>(c)));
    std::string url = m_response.URL.empty() ? m_request.URL() : m_response.URL;
    if (url != m_request.URL()) m_request.setURL(url); // after redirects, links resolve against the page's address
    // Compares only the start of the type, because a character set may follow, as in "text/plain;
    // charset=utf-8".
    if (type.rfind("image/", 0) == 0) {
        WebDocument doc;
        // The block carries just the address. layoutDocument reads local images only, so an image
        // from the network appears as a caption box with its address.
        doc.blocks.push_back({WebBlock::Image, 0, "", {}, url, ""});
        finishWithDocument(doc);
    } else if (type.rfind("text/plain", 0) == 0) {
        WebDocument doc;
        if (!m_received.empty()) doc.blocks.push_back({WebBlock::Preformatted, 0, m_received, {}, "", ""});
        finishWithDocument(doc);
    } else {
        // A reply without a content type is treated as HTML as well.
        finishWithHTML(m_received, url);
    }
    m_received.clear();
}

void UIWebView::connection_didFailWithError(NSURLConnection*, const NSError& error) { failWith(error); }
