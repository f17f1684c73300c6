/*
 * Builds a litehtml document from markup and style sheets, lays it out for a view size, paints it
 * and answers questions about its text, links and controls. load() first weighs how costly the
 * structural selectors would be on this markup, cuts out rules past a budget and then creates the
 * document. layout() computes the placements that draw(), lines(), links() and the point lookups
 * read, so it has to run before them, while text() needs only load(). The state lives in the
 * WebLayoutContainer, which litehtml calls back for fonts, sheets and pictures.
 */
#include "WebLayout.h"

#include "WebLayoutContainer.h"

#include <litehtml/el_text.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

PangoContext* textMeasureContext(); // the text measuring context of the drawing layer

namespace {

// Decides where text() breaks lines. Table cells count as inline, so the cells of a row share a
// line, while rows, list items and blocks fall to the default and start a new one.
bool isBlockish(litehtml::style_display d) {
    switch (d) {
    case litehtml::display_inline:
    case litehtml::display_inline_block:
    case litehtml::display_inline_table:
    case litehtml::display_inline_text:
    case litehtml::display_table_cell:
        return false;
    default:
        return true;
    }
}

// Walks the laid-out elements in document order without recursion.
template <class F>
void walk(const litehtml::element::ptr& root, F&& visit) {
    // visit(el, false) comes before an element's children and visit(el, true) after them.
    // Returning false on entry skips the children and the leaving call too; what a leaving call
    // returns is ignored.
    if (!root) return;
    struct Item {
        litehtml::element::ptr el;
        bool leaving;
    };
    std::vector<Item> stack{{root, false}};
    while (!stack.empty()) {
        // A copy, not a reference: the entry is popped at once and the pushes below can move the
        // stack's storage.
        Item it = stack.back();
        stack.pop_back();
        if (it.leaving) {
            visit(it.el, true);
            continue;
        }
        if (!visit(it.el, false)) continue;
        // The leaving entry lies beneath the children, and these are pushed last to first, so the
        // first child is popped next and the leaving call follows the whole subtree.
        stack.push_back({it.el, true});
        for (size_t i = it.el->get_children_count(); i-- > 0;) stack.push_back({it.el->get_child(int(i)), false});
    }
}

// Structural pseudo-classes (:nth-child, :last-child, :first-of-type, ...) cost litehtml a
// walk over an element's siblings each time one is tried on it: a few hundred of them over a
// few thousand siblings hold layout for many seconds. A page keeps as many as its markup
// affords (their number times the sum over elements of their element children's count
// squared stays within kStructuralWork); the rules of the rest are left out.
constexpr double kStructuralWork = 1e7;

// A prefix test at `at`, false when the text ends first. Only the text is lowered, so `word` must
// be given in lower case. "stylesheet" matches "style"; a caller that needs the whole name checks
// the next character itself.
bool lowerEquals(const std::string& s, size_t at, const char* word) {
    for (size_t i = 0; word[i]; ++i)
        if (at + i >= s.size() || std::tolower(static_cast<unsigned char>(s[at + i])) != word[i]) return false;
    return true;
}

// Calls f(position of the colon) for each structural pseudo-class in the CSS text.
template <class F>
void forEachStructural(const std::string& css, F&& f) {
    // The search resumes one past each colon, so a pseudo-class inside another, as in
    // :not(:first-child), is found too.
    for (size_t i = css.find(':'); i != std::string::npos; i = css.find(':', i + 1)) {
        size_t j = i + 1;
        while (j < css.size() && (std::isalnum(static_cast<unsigned char>(css[j])) || css[j] == '-')) ++j;
        const std::string name = css.substr(i + 1, j - i - 1);
        auto endsWith = [&](const char* tail) {
            // The name has to be longer than the tail: "nth-child" (9 characters) passes for
            // "-child" (6), a bare "-child" does not.
            const size_t n = std::strlen(tail);
            return name.size() > n && lowerEquals(name, name.size() - n, tail);
        };
        if (endsWith("-child") || endsWith("-of-type")) f(i);
    }
}

// Leaves out the rules of the CSS text whose selectors hold structural pseudo-classes past
// the first `allowed` (which goes down by those kept).
void dropStructural(std::string& css, size_t& allowed) {
    std::vector<std::pair<size_t, size_t>> rules; // to leave out, in order
    forEachStructural(css, [&](size_t i) {
        // The allowance is spent in text order. A rule with two of these, of which only the first
        // still fits, is left out whole when the second is met.
        if (allowed > 0) {
            --allowed;
            return;
        }
        if (!rules.empty() && i < rules.back().second) return; // in a rule left out already
        const size_t open = css.find('{', i);
        // A rule starts after the last brace or semicolon before the colon: the end of the rule
        // before it, the opening of an enclosing @media block, or the end of an @import.
        const size_t start = css.find_last_of("{};", i);
        if (open != std::string::npos && css.find('}', i) < open) return; // in a declaration, not a selector
        size_t end = css.size();
        if (open != std::string::npos) {
            // Braces are matched so that nested blocks go with their rule. A rule that is never
            // closed reaches to the end of the text.
            int depth = 0;
            for (size_t k = open; k < css.size(); ++k) {
                if (css[k] == '{') ++depth;
                else if (css[k] == '}' && --depth == 0) {
                    end = k + 1;
                    break;
                }
            }
        }
        // With nothing allowed, "a{x:y} li:nth-child(2){color:red} p{}" has its colon at 9, the
        // last brace before it at 5 and its closing brace at 32, so 6 to 33 is noted and "a{x:y}
        // p{}" remains.
        rules.emplace_back(start == std::string::npos ? 0 : start + 1, end);
    });
    // Erased from the back, so that the positions noted for earlier rules still hold.
    for (size_t k = rules.size(); k-- > 0;) css.erase(rules[k].first, rules[k].second - rules[k].first);
}

// The ranges of the style elements' text in the markup.
std::vector<std::pair<size_t, size_t>> styleTexts(const std::string& html) {
    // The ranges are half open, ascending and never overlap, which load() relies on when it
    // splices the markup. "<style>p{}</style>" gives 7 to 10.
    std::vector<std::pair<size_t, size_t>> out;
    for (size_t i = html.find('<'); i != std::string::npos; i = html.find('<', i + 1)) {
        // The character after the name must not continue it, so "<styles>" is passed over.
        if (!lowerEquals(html, i + 1, "style") || i + 6 >= html.size() || std::isalnum(static_cast<unsigned char>(html[i + 6]))) continue;
        const size_t open = html.find('>', i);
        if (open == std::string::npos) break;
        size_t close = open + 1;
        while ((close = html.find("</", close)) != std::string::npos && !lowerEquals(html, close + 2, "style")) close += 2;
        // An unclosed style element takes the rest of the markup as its text.
        if (close == std::string::npos) close = html.size();
        out.emplace_back(open + 1, close);
        i = close;
    }
    return out;
}

// The sum over elements of their element children's count squared, read from markup as the
// page's tree writes it (every element closed).
double siblingWork(const std::string& html) {
    static const char* const kVoid[] = {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param", "source", "track", "wbr"};
    // A stack with the child count of each element still open; the first entry stands for the top
    // level and is never popped. "<ul><li></li><li></li></ul>" adds 0 for each li, 4 for the ul
    // with its two children and 1 for the top level: 5.
    std::vector<double> counts{0};
    double sum = 0;
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < html.size(); i = html.find('<', i + 1)) {
        if (html.compare(i, 4, "<!--") == 0) {
            const size_t e = html.find("-->", i + 4);
            if (e == std::string::npos) break;
            i = e + 2;
            continue;
        }
        const bool closing = html[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        std::string name;
        while (j < html.size() && std::isalnum(static_cast<unsigned char>(html[j]))) name += char(std::tolower(static_cast<unsigned char>(html[j++])));
        // No name follows the bracket in a doctype or in loose text such as "a < b".
        if (name.empty()) continue;
        if (closing) {
            // The top entry is closed without comparing names, which holds as long as the tags are
            // balanced.
            if (counts.size() > 1) {
                sum += counts.back() * counts.back();
                counts.pop_back();
            }
            continue;
        }
        // The element counts as a child of the one around it before it is opened itself; void
        // elements stop here, as they have no children.
        counts.back() += 1;
        if (std::any_of(std::begin(kVoid), std::end(kVoid), [&](const char* v) { return name == v; })) continue;
        // The text of these elements can hold "<" that starts no tag, so the scan jumps to their
        // end tag.
        if (name == "script" || name == "style" || name == "title" || name == "textarea") {
            size_t end = html.find("</", j);
            while (end != std::string::npos && !lowerEquals(html, end + 2, name.c_str())) end = html.find("</", end + 2);
            if (end == std::string::npos) break;
            i = end;
            continue; // its end tag closes nothing: it was not opened
        }
        counts.push_back(0);
    }
    // Elements still open at the end of the markup, and the top level, are added here.
    for (double c : counts) sum += c * c;
    return sum;
}

} // namespace

WebLayout::WebLayout() : m_container(std::make_unique<WebLayoutContainer>()) {}
// Defined here because the header only declares WebLayoutContainer, and unique_ptr needs the
// complete type to delete it.
WebLayout::~WebLayout() = default;

// Replaces the page. The image map is left as it is, so pictures fetched for an earlier page serve
// this one without being asked for again.
void WebLayout::load(const std::string& html, const std::string& baseURL, const std::map<std::string, std::string>& styleSheets) {
    auto& c = *m_container;
    // Only one old page is held: moving a page in frees the one kept before it.
    if (c.m_keepsOldPage) c.m_oldDocument = std::move(c.m_document);
    c.m_document.reset();
    // Base address, sheets and size are set before the document is created, because litehtml calls
    // the container during creation and import_css, resolve and text_width read them.
    c.m_base = baseURL;
    c.m_styleSheets = styleSheets;
    c.m_bytes = html.size();
    // The structural pseudo-classes of the page's style elements and sheets, bounded.
    size_t structural = 0;
    const auto styles = styleTexts(html);
    for (auto& [from, to] : styles) forEachStructural(html.substr(from, to - from), [&](size_t) { ++structural; });
    for (auto& [url, css] : styleSheets) forEachStructural(css, [&](size_t) { ++structural; });
    // The markup is scanned only when there is a structural pseudo-class to pay for.
    const double work = structural ? siblingWork(html) : 0;
    if (structural && double(structural) * work > kStructuralWork) {
        // With 2000 children under one parent the work is about 4e6, so 300 pseudo-classes would
        // cost 1.2e9 and only 1e7 / 4e6, cut to 2, are kept. Work above 1e7 leaves none.
        size_t allowed = size_t(kStructuralWork / std::max(1.0, work));
        std::string bounded;
        size_t copied = 0;
        // The markup is rebuilt from the stretches between the style texts and the shortened
        // texts. One allowance runs through the style elements first and then the linked sheets,
        // in the order of their addresses.
        for (auto& [from, to] : styles) {
            std::string css = html.substr(from, to - from);
            dropStructural(css, allowed);
            bounded.append(html, copied, from - copied);
            bounded += css;
            copied = to;
        }
        bounded.append(html, copied, std::string::npos);
        // The container's own copy is cut, which import_css reads while the document below is
        // created.
        for (auto& [url, css] : c.m_styleSheets) dropStructural(css, allowed);
        c.m_document = litehtml::document::createFromUTF8(bounded.c_str(), &c, &WebLayoutContainer::defaultContext());
    } else {
        c.m_document = litehtml::document::createFromUTF8(html.c_str(), &c, &WebLayoutContainer::defaultContext());
    }
    // The new document has no placements yet, so the next layout() must not take its early return.
    c.m_rendered = false;
}

void WebLayout::setKeepsOldPage(bool keeps) {
    m_container->m_keepsOldPage = keeps;
    if (!keeps) releaseOldPage();
}

void WebLayout::releaseOldPage() { m_container->m_oldDocument.reset(); }

std::size_t WebLayout::loadedBytes() const { return m_container->m_bytes; }

void WebLayout::setNeedsLayout() { m_container->m_rendered = false; }

// Rounds the size just as layout() does, so that both agree: 320.7 and 320 are the same width.
bool WebLayout::isLaidOutFor(double width, double height) const {
    auto& c = *m_container;
    return c.m_rendered && std::max(1, int(width)) == c.m_viewWidth && std::max(1, int(height)) == c.m_viewHeight;
}

std::uint64_t WebLayout::nodeAt(CGPoint p) const {
    auto& d = m_container->m_document;
    if (!d) return 0;
    std::uint64_t found = 0;
    // Children come after their parents, so the last hit is the deepest.
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        if (leaving || el->get_display() == litehtml::display_none) return false;
        // A miss still descends, since a child can lie outside its parent's box.
        if (!CGRectContainsPoint(WebLayoutContainer::rectOf(el->get_placement()), p)) return true;
        // Words carry no attributes: their element is the nearest tagged ancestor.
        for (auto e = el; e; e = e->parent())
            if (const char* n = e->get_attr("data-web-node")) {
                found = std::strtoull(n, nullptr, 10);
                break;
            }
        return true;
    });
    return found;
}

// Needs to be set before load(): litehtml asks for pictures while it builds the page, and
// load_image drops the call when there is no handler.
void WebLayout::setImageRequest(std::function<void(const std::string& url)> request) {
    m_container->m_imageRequest = std::move(request);
}

void WebLayout::provideImage(const std::string& url, const Ref<UIImage>& image) {
    // The key has to be the address the request was given, as drawing looks pictures up by
    // resolved address. The picture replaces the null entry load_image left; a null image is
    // ignored, and that address stays marked as asked.
    if (image) m_container->m_images[url] = image;
}

bool WebLayout::empty() const { return !m_container->m_document; }

CGSize WebLayout::layout(double width, double height) {
    auto& c = *m_container;
    // Fractions are cut off and a view of no size counts as 1 by 1.
    const int w = std::max(1, int(width)), h = std::max(1, int(height));
    if (c.m_rendered && w == c.m_viewWidth && h == c.m_viewHeight) return size();
    // Stored before anything else runs, because litehtml reads the view size back through
    // get_media_features and get_client_rect.
    c.m_viewWidth = w;
    c.m_viewHeight = h;
    if (!c.m_document) return CGSizeZero;
    // Media queries are judged again for the new size before rendering, since they can change
    // which rules apply.
    c.m_document->media_changed();
    c.m_document->render(c.m_viewWidth);
    c.m_rendered = true;
    return size();
}

CGSize WebLayout::size() const {
    auto& d = m_container->m_document;
    return d ? CGSizeMake(d->width(), d->height()) : CGSizeZero;
}

void WebLayout::draw(cairo_t* cr, CGRect clip) {
    auto& c = *m_container;
    if (!c.m_document) return;
    // Widened to whole pixels. The extra 1 makes up for moving the origin down: an origin of 10.9
    // with width 20 ends at 30.9, but 10 + 20 would stop at 30.
    litehtml::position p(int(std::floor(clip.origin.x)), int(std::floor(clip.origin.y)), int(std::ceil(clip.size.width)) + 1,
                         int(std::ceil(clip.size.height)) + 1);
    // The clip stack belongs to one drawing pass; an entry left from an earlier pass would cut
    // this one.
    c.m_clips.clear();
    c.m_document->draw(litehtml::uint_ptr(cr), 0, 0, &p);
}

std::string WebLayout::text(const std::string& title) const {
    std::vector<std::string> lines;
    std::string line;
    bool space = false;
    // Ends the current line. Empty lines are not kept, so nested blocks that open and close
    // together give one break.
    auto flush = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
        space = false;
    };
    if (!title.empty()) lines.push_back(title);
    auto& d = m_container->m_document;
    if (d)
        walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
            if (!leaving && el->get_display() == litehtml::display_none) return false;
            if (auto* t = dynamic_cast<litehtml::el_text*>(el.get())) {
                // Text was taken on entry; taking it again on leaving would double it.
                if (leaving) return true;
                std::string s;
                t->get_text(s);
                bool pre = el->get_white_space() == litehtml::white_space_pre || el->get_white_space() == litehtml::white_space_pre_wrap;
                for (char ch : s) {
                    if (ch == '\n' && pre) {
                        flush();
                    } else if (ch == ' ' || ch == '\n' || ch == '\t' || ch == '\r') {
                        // A blank is only remembered, and written when a further character follows
                        // on the same line. "  Hello \n world " becomes "Hello world", without
                        // blanks at either end. Preformatted text keeps its newlines but its runs
                        // of blanks shrink too.
                        space = !line.empty();
                    } else {
                        if (space) line += ' ';
                        space = false;
                        line += ch;
                    }
                }
                return true;
            }
            // Runs on entering and on leaving, so text before, inside and after a block lands on
            // separate lines.
            if (el->is_break() || isBlockish(el->get_display())) flush();
            return true;
        });
    flush();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) out += (i ? "\n" : "") + lines[i];
    return out;
}

std::vector<std::string> WebLayout::lines() const {
    std::vector<std::string> out;
    auto& d = m_container->m_document;
    if (!d) return out;
    double y = -1e9;
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        if (leaving) return true;
        if (el->get_display() == litehtml::display_none) return false;
        auto* t = dynamic_cast<litehtml::el_text*>(el.get());
        if (!t) return true;
        litehtml::position p = el->get_placement();
        if (p.width <= 0) return true;
        std::string s;
        t->get_text(s);
        // y stays that of the line's first word: words at 40, 41 and 60 make two lines. Words are
        // taken in document order and not sorted by position.
        if (out.empty() || std::abs(p.y - y) > 1) {
            out.emplace_back();
            y = p.y;
        }
        out.back() += s;
        return true;
    });
    for (auto& l : out) {
        while (!l.empty() && l.back() == ' ') l.pop_back();
        while (!l.empty() && l.front() == ' ') l.erase(0, 1);
    }
    std::erase_if(out, [](const std::string& l) { return l.empty(); });
    return out;
}

std::vector<WebLayout::Link> WebLayout::links() const {
    std::vector<Link> out;
    auto& d = m_container->m_document;
    if (!d) return out;
    walk(d->root(), [&](const litehtml::element::ptr& a, bool leaving) {
        if (leaving) return true;
        if (a->get_display() == litehtml::display_none) return false;
        const char* tag = a->get_tagName();
        const char* href = a->get_attr("href");
        const char* control = a->get_attr("data-web-control");
        bool isLink = tag && std::string(tag) == "a" && href;
        // An element that is both a link and a control is reported as a link. Past this check
        // `control` is set whenever isLink is false.
        if (!isLink && !control) return true;
        Link link;
        if (isLink) link.href = href;
        else link.control = std::strtoull(control, nullptr, 10);
        walk(a, [&](const litehtml::element::ptr& el, bool leaving2) {
            if (leaving2) return true;
            if (el->get_display() == litehtml::display_none) return false;
            const char* t = el->get_tagName();
            bool image = t && std::string(t) == "img";
            auto* text = dynamic_cast<litehtml::el_text*>(el.get());
            if (!image && !text) return true;
            litehtml::position p = el->get_placement();
            if (p.width <= 0 || p.height <= 0) return true;
            if (text) {
                std::string s;
                text->get_text(s);
                link.text += s;
            } else if (const char* alt = el->get_attr("alt")) {
                link.text += alt;
            }
            CGRect r = WebLayoutContainer::rectOf(p);
            link.rects.push_back(r);
            // firstLine grows by the pieces level with the first one; a link that wraps keeps its
            // later lines only in rects.
            if (link.rects.size() == 1) link.firstLine = r;
            else if (std::abs(r.origin.y - link.firstLine.origin.y) < 1) link.firstLine = CGRectUnion(link.firstLine, r);
            return !image;
        });
        // Trim the blanks the words carry.
        while (!link.text.empty() && link.text.back() == ' ') link.text.pop_back();
        while (!link.text.empty() && link.text.front() == ' ') link.text.erase(0, 1);
        // A link without a visible word or picture has no place on the page and is left out.
        if (!link.rects.empty()) out.push_back(link);
        // The inner walk has covered the subtree, so a control inside a link is not listed
        // separately.
        return false;
    });
    return out;
}

// Rebuilds the list of links on each call. Each rectangle is widened by 2 on every side, and where
// two links then overlap the first in document order wins.
std::string WebLayout::linkAt(CGPoint p) const {
    for (auto& l : links())
        for (auto& r : l.rects)
            if (!l.control && CGRectContainsPoint(CGRectInset(r, -2, -2), p)) return l.href;
    return "";
}

std::uint64_t WebLayout::controlAt(CGPoint p) const {
    auto& d = m_container->m_document;
    if (!d) return 0;
    std::uint64_t found = 0;
    // The whole box of a control counts, not only its words.
    walk(d->root(), [&](const litehtml::element::ptr& el, bool leaving) {
        // Once a control is found the walk enters nothing more, so the first hit in document order
        // stands.
        if (leaving || found || el->get_display() == litehtml::display_none) return false;
        if (const char* c = el->get_attr("data-web-control")) {
            if (CGRectContainsPoint(CGRectInset(WebLayoutContainer::rectOf(el->get_placement()), -2, -2), p)) found = std::strtoull(c, nullptr, 10);
            return false;
        }
        return true;
    });
    return found;
}
