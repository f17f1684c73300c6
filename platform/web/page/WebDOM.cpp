/*
 * Builds a bounded tree of nodes from markup with gumbo, lets it be changed, and writes it out as
 * HTML, as markup for layout or as form fields. Plain scans cut the markup's length, tags,
 * nesting, text and attributes before gumbo runs, and its result is copied into nodes. Parents own
 * their children and m_detached owns the tops of subtrees outside the page, while m_nodes maps ids
 * to plain pointers into both. So whatever frees a node has to take it out of m_nodes first, and
 * whatever makes one has to register it.
 */
#include "WebDOM.h"

#include "NSString.h"

#include <gumbo.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <set>

namespace {

// A tag gumbo does not know has no normalized name, so its name is cut out of the source text and
// lower-cased: My-Tag gives my-tag. That text lies in the buffer the parser was given, which must
// still exist here.
std::string tagName(const GumboNode* n) {
    const GumboElement& e = n->v.element;
    if (e.tag != GUMBO_TAG_UNKNOWN) return gumbo_normalized_tagname(e.tag);
    GumboStringPiece piece = e.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string s(piece.data ? piece.data : "", piece.length);
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Elements without content or end tag: both serializers stop after the start tag of these,
// whatever children the node has.
const std::set<std::string>& voidTags() {
    static const std::set<std::string> tags{"area", "base", "br", "col", "embed", "hr", "img", "input",
                                            "link", "meta", "param", "source", "track", "wbr"};
    return tags;
}

// Values are written between double quotes, so there the quote is escaped and the angle brackets
// are not; in text it is the other way round. The ampersand is escaped in both, else a text that
// spells out an entity would be read back as the character it names.
void escapeInto(std::string& out, const std::string& s, bool attribute) {
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += attribute ? "<" : "&lt;"; break;
        case '>': out += attribute ? ">" : "&gt;"; break;
        case '"': out += attribute ? "&quot;" : "\""; break;
        default: out += c;
        }
    }
}

// Bytes from 0x80 up count as part of a name, so a digit after a non-ASCII letter is not taken for
// the start of a number.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || (c & 0x80); }

} // namespace

// Copies the CSS through and replaces a number above its unit's maximum by that maximum: 500em
// becomes 100em, 20000px becomes 10000px and 5000% becomes 1000%. It scans characters and knows no
// CSS grammar, so numbers in strings and comments are treated alike.
std::string WebClampCSSNumbers(const std::string& css) {
    std::string out;
    out.reserve(css.size());
    const size_t n = css.size();
    size_t i = 0;
    while (i < n) {
        char c = css[i];
        // A digit right after a name character or a # continues a name or a colour, as in h1 or
        // #123, and is copied as it is.
        bool startsNumber = (std::isdigit(static_cast<unsigned char>(c)) ||
                             (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(css[i + 1])))) &&
                            (i == 0 || (!identChar(css[i - 1]) && css[i - 1] != '#' && css[i - 1] != '.'));
        if (!startsNumber) {
            out += c;
            ++i;
            continue;
        }
        size_t j = i;
        while (j < n && (std::isdigit(static_cast<unsigned char>(css[j])) || css[j] == '.')) ++j;
        if (j + 1 < n && (css[j] == 'e' || css[j] == 'E') &&
            (std::isdigit(static_cast<unsigned char>(css[j + 1])) || css[j + 1] == '+' || css[j + 1] == '-')) {
            // An exponent, unless it is the unit "em"/"ex".
            size_t k = j + 1;
            // 1e5px is read as 1e5 with the unit px; when no digit follows the sign, j stays
            // before the e, which then counts as the start of the unit.
            if (css[k] == '+' || css[k] == '-') ++k;
            if (k < n && std::isdigit(static_cast<unsigned char>(css[k]))) {
                while (k < n && std::isdigit(static_cast<unsigned char>(css[k]))) ++k;
                j = k;
            }
        }
        size_t u = j;
        while (u < n && (std::isalpha(static_cast<unsigned char>(css[u])) || css[u] == '%')) ++u;
        std::string number = css.substr(i, j - i), unit = css.substr(j, u - j);
        // Lower-cased for the comparison only; the unit is copied out below as it was written, so
        // 500EM gives 100EM.
        for (auto& ch : unit) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        double value = std::strtod(number.c_str(), nullptr);
        double max = unit == "%" ? 1000 : (unit.empty() || unit == "em" || unit == "rem" || unit == "ex" || unit == "ch") ? 100 : 10000;
        // An exponent too large for a double, such as 1e999, reads as infinity and is replaced as
        // well. A number within its bound keeps its own spelling.
        if (!(value <= max)) out += std::to_string(int(max));
        else out += number;
        out += css.substr(j, u - j);
        i = u;
    }
    return out;
}

namespace {

// Recursion goes as deep as the tree, which parse(), setInnerHTML() and appendChild() bound by
// kMaxDepth. Script and style text is written raw, because a parser reads no entities there and
// escaping would change the code.
void serialize(std::string& out, const WebNode* n) {
    switch (n->kind) {
    case WebNode::Text: {
        const WebNode* p = n->parent;
        if (p && (p->tag == "script" || p->tag == "style")) out += n->text;
        else escapeInto(out, n->text, false);
        return;
    }
    case WebNode::Comment:
        out += "<!--" + n->text + "-->";
        return;
    case WebNode::Element:
        out += "<" + n->tag;
        for (auto& [k, v] : n->attributes) {
            out += " " + k + "=\"";
            escapeInto(out, v, true);
            out += "\"";
        }
        out += ">";
        if (voidTags().count(n->tag)) return;
        for (auto& c : n->children) serialize(out, c.get());
        out += "</" + n->tag + ">";
        return;
    }
}

// Comments add nothing. A text node passed in directly yields its own text.
void collectText(std::string& out, const WebNode* n) {
    if (n->kind == WebNode::Text) out += n->text;
    if (n->kind != WebNode::Element) return;
    for (auto& c : n->children) collectText(out, c.get());
}

// Counts the node itself, so the root gives 1 and null gives 0. In a detached subtree the count
// starts at that subtree's top.
int depthOf(const WebNode* n) {
    int d = 0;
    for (; n; n = n->parent) ++d;
    return d;
}

// The length of the longest start of a UTF-8 text that is at most `max` bytes.
size_t utf8Prefix(const std::string& s, size_t max) {
    if (s.size() <= max) return s.size();
    // s[n] is the first byte left out; while it continues a character, the cut moves back to that
    // character's first byte. A two-byte character with `max` 1 thus gives 0 and not half a
    // character.
    size_t n = max;
    while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
    return n;
}

// Nesting past this is cut before the parser sees it: the parser's scope checks walk the
// open elements, so deep markup costs it the square of its depth.
constexpr int kCutDepth = 256;

bool nameChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == ':'; }

// Elements whose content is text up to their end tag.
const std::set<std::string>& rawTextTags() {
    static const std::set<std::string> tags{"script", "style", "textarea", "title", "xmp", "iframe", "noembed",
                                            "noframes", "plaintext"};
    return tags;
}

// Where the text of a raw-text element `name` (lower case) that starts at `from` ends: at its
// end tag, or the end of the markup.
size_t endOfRawText(const std::string& html, const std::string& name, size_t from) {
    // Only the start of the end tag is compared, without regard to case. The index returned is
    // that of its opening bracket, so the scans of both callers go on with the end tag itself.
    const std::string end = "</" + name;
    for (size_t k = from; (k = html.find("</", k)) != std::string::npos; k += 2)
        if (k + end.size() <= html.size() && std::equal(end.begin(), end.end(), html.begin() + long(k),
                                                        [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return k;
    return html.size();
}

// The white space of HTML's tokenizer; unlike std::isspace it leaves out the vertical tab.
bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The markup with at most `perTag` attributes in each start tag and `total` in all, the rest
// left out (`cut` set): the parser compares each attribute with those before it in its tag,
// so a tag of a hundred thousand of them holds it for minutes, and layout keeps every one.
// Read as the parser's tokenizer reads a tag.
std::string boundAttributes(const std::string& html, size_t perTag, size_t total, bool& cut) {
    // What is kept is copied in stretches: with `perTag` 2, a tag with x=1 y=2 z=3 is copied up to
    // the z, `copied` moves behind the 3, and the closing bracket comes along with the next
    // stretch. `total` counts down over the whole markup, not per tag.
    std::string out;
    size_t copied = 0; // html before this is in `out` (once something was left out)
    const size_t n = html.size();
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < n; i = html.find('<', i)) {
        if (html.compare(i, 4, "<!--") == 0) {
            size_t e = html.find("-->", i + 4);
            // An unfinished comment takes in the rest of the markup, so no tags are left to bound.
            if (e == std::string::npos) break;
            i = e + 3;
            continue;
        }
        size_t j = i + 1;
        if (!std::isalpha(static_cast<unsigned char>(html[j]))) {
            i = j;
            continue;
        }
        std::string name;
        while (j < n && !blank(html[j]) && html[j] != '/' && html[j] != '>') name += char(std::tolower(static_cast<unsigned char>(html[j++])));
        size_t count = 0;
        while (j < n && html[j] != '>') {
            if (blank(html[j]) || html[j] == '/') {
                ++j;
                continue;
            }
            const size_t start = j;
            ++j; // a name may start with '='
            while (j < n && !blank(html[j]) && html[j] != '/' && html[j] != '>' && html[j] != '=') ++j;
            size_t k = j;
            while (k < n && blank(html[k])) ++k;
            if (k < n && html[k] == '=') {
                ++k;
                while (k < n && blank(html[k])) ++k;
                if (k < n && (html[k] == '"' || html[k] == '\'')) {
                    // Blanks and closing brackets between quotes belong to the value. Without the
                    // closing quote the value runs to the end of the markup.
                    size_t close = html.find(html[k], k + 1);
                    k = close == std::string::npos ? n : close + 1;
                } else {
                    while (k < n && !blank(html[k]) && html[k] != '>') ++k;
                }
                j = k;
            }
            if (++count > perTag || total == 0) {
                out.append(html, copied, start - copied);
                copied = j;
                cut = true;
            } else {
                --total;
            }
        }
        i = j < n ? j + 1 : n;
        // Script text may hold what looks like tags; jumping over it keeps such text from being
        // counted or cut.
        if (rawTextTags().count(name)) i = endOfRawText(html, name, i);
    }
    // A dropped attribute ends behind index 0, so 0 here means that nothing was left out and the
    // markup can go back as it came.
    if (copied == 0) return html;
    out.append(html, copied, std::string::npos);
    return out;
}

// Where markup has to be cut so that the parser sees at most `elements` start tags and
// nesting of at most kCutDepth (counted roughly, as a tokenizer sees it: elements whose end
// tags may be left out, and void ones, do not nest). npos when all of it may stay.
size_t boundOfMarkup(const std::string& html, size_t elements, size_t characters) {
    // Leaving these out of the depth keeps a long list without end tags from looking like deep
    // nesting: a thousand li in a row stay at the depth of their list.
    static const std::set<std::string> loose{"p", "li", "dt", "dd", "tr", "td", "th", "option", "optgroup", "thead",
                                             "tbody", "tfoot", "colgroup", "caption", "rb", "rt", "rp", "html",
                                             "head", "body", "area", "base", "br", "col", "embed", "hr", "img",
                                             "input", "link", "meta", "param", "source", "track", "wbr"};
    const size_t n = html.size();
    size_t count = 0, text = 0;
    int depth = 0;
    size_t last = 0; // the end of the last tag
    for (size_t i = html.find('<'); i != std::string::npos && i + 1 < n; i = html.find('<', i)) {
        const size_t start = i;
        // The text since the last tag, counted in characters (not bytes, not blanks).
        for (size_t k = last; k < start; ++k) {
            auto b = static_cast<unsigned char>(html[k]);
            // Continuation bytes are not counted, so the cut falls on the first byte of the
            // character that is one too many and does not split it.
            if ((b & 0xC0) != 0x80 && b > ' ' && ++text > characters) return k;
        }
        last = start;
        if (html.compare(i, 4, "<!--") == 0) {
            size_t e = html.find("-->", i + 4);
            if (e == std::string::npos) return std::string::npos;
            i = e + 3;
            continue;
        }
        bool closing = html[i + 1] == '/';
        size_t j = i + (closing ? 2 : 1);
        if (j >= n || !std::isalpha(static_cast<unsigned char>(html[j]))) {
            i = j;
            continue;
        }
        std::string name;
        while (j < n && nameChar(html[j])) name += char(std::tolower(static_cast<unsigned char>(html[j++])));
        // To the end of the tag, over quoted attribute values.
        char quote = 0;
        // A closing bracket between quotes belongs to the value, so a title of "a>b" does not end
        // the tag early.
        while (j < n && (quote || html[j] != '>')) {
            if (quote && html[j] == quote) quote = 0;
            else if (!quote && (html[j] == '"' || html[j] == '\'')) quote = html[j];
            ++j;
        }
        i = j < n ? j + 1 : n;
        last = i;
        if (closing) {
            if (!loose.count(name) && depth > 0) --depth;
            continue;
        }
        // The cut falls before the tag that is one too many; with `elements` 0 that is the first
        // start tag.
        if (++count > elements) return start;
        if (rawTextTags().count(name)) {
            i = endOfRawText(html, name, i);
            // Counting restarts behind the raw content, so script and style code does not use up
            // the characters allowed for the page's text.
            last = i;
            continue;
        }
        // Depth 256 still passes; the start tag that would make it 257 is where the markup ends.
        // The parser closes whatever is open at that point.
        if (!loose.count(name) && ++depth > kCutDepth) return start;
    }
    // The text behind the last tag counts too; in markup without a tag this loop does all the
    // counting.
    for (size_t k = last; k < n; ++k) {
        auto b = static_cast<unsigned char>(html[k]);
        if ((b & 0xC0) != 0x80 && b > ' ' && ++text > characters) return k;
    }
    return std::string::npos;
}

// Copies gumbo's tree below `from` into `to` without recursion; elements deeper than the
// limit are left out, their content going to the deepest kept ancestor. At most `elements`
// elements are made (the count goes down); the rest is left out and `cut` set.
std::vector<std::unique_ptr<WebNode>> convertChildren(const GumboVector& children, int limit, size_t& elements, bool& cut) {
    std::vector<std::unique_ptr<WebNode>> top;
    struct Work {
        const GumboNode* node;
        WebNode* parent; // null: the top list
        int depth;
    };
    std::vector<Work> stack;
    // Pushed last to first, so that popping gives document order; the children pushed further down
    // follow the same rule.
    for (unsigned i = children.length; i-- > 0;) stack.push_back({static_cast<const GumboNode*>(children.data[i]), nullptr, 0});
    while (!stack.empty()) {
        Work w = stack.back();
        stack.pop_back();
        // Hangs the node under its parent without an id or an entry in m_nodes; adopt() gives both
        // to the whole subtree later. The raw pointer stays good because only the unique_ptr
        // moves, not the node.
        auto add = [&](std::unique_ptr<WebNode> n) -> WebNode* {
            WebNode* raw = n.get();
            if (w.parent) {
                n->parent = w.parent;
                w.parent->children.push_back(std::move(n));
            } else {
                top.push_back(std::move(n));
            }
            return raw;
        };
        const GumboNode* g = w.node;
        switch (g->type) {
        case GUMBO_NODE_TEXT:
        case GUMBO_NODE_CDATA:
        case GUMBO_NODE_WHITESPACE: {
            auto n = std::make_unique<WebNode>();
            n->kind = WebNode::Text;
            n->text = g->v.text.text ? g->v.text.text : "";
            // Adjacent text (from flattening) joins the previous text node.
            auto& list = w.parent ? w.parent->children : top;
            // With `limit` 1, a b element that holds x, an i element with y, and z becomes one b
            // with the single text xyz.
            if (!list.empty() && list.back()->kind == WebNode::Text) list.back()->text += n->text;
            else add(std::move(n));
            break;
        }
        case GUMBO_NODE_COMMENT: {
            auto n = std::make_unique<WebNode>();
            n->kind = WebNode::Comment;
            n->text = g->v.text.text ? g->v.text.text : "";
            add(std::move(n));
            break;
        }
        case GUMBO_NODE_ELEMENT:
        case GUMBO_NODE_TEMPLATE: {
            // For an element at the limit, target and depth stay those of its parent, so its
            // children are hung there in its place.
            WebNode* target = w.parent;
            int depth = w.depth;
            // The element goes with everything below it, since its children are not pushed. Text
            // and comments already on the stack are still copied.
            if (elements == 0) {
                cut = true;
                continue;
            }
            if (w.depth < limit) {
                --elements;
                auto n = std::make_unique<WebNode>();
                n->tag = tagName(g);
                const GumboVector& attrs = g->v.element.attributes;
                for (unsigned i = 0; i < attrs.length; ++i) {
                    auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
                    n->attributes.emplace_back(a->name ? a->name : "", a->value ? a->value : "");
                }
                target = add(std::move(n));
                depth = w.depth + 1;
            }
            const GumboVector& kids = g->v.element.children;
            for (unsigned i = kids.length; i-- > 0;) stack.push_back({static_cast<const GumboNode*>(kids.data[i]), target, depth});
            break;
        }
        default:
            break;
        }
    }
    return top;
}

} // namespace

// The pointer leads into the node's own list, so copy the value before changing the node's
// attributes. Null means the attribute is absent, which is not the same as an empty value.
const std::string* WebNode::attribute(const std::string& name) const {
    for (auto& [k, v] : attributes)
        if (k == name) return &v;
    return nullptr;
}

// An existing attribute is changed in place and keeps its position in the written markup; a new
// one goes to the end.
void WebNode::setAttribute(const std::string& name, const std::string& value) {
    for (auto& [k, v] : attributes)
        if (k == name) {
            v = value;
            return;
        }
    attributes.emplace_back(name, value);
}

// Parsing an empty page makes the root, head and body at once, so m_root is set before any other
// method uses it.
WebDOM::WebDOM(std::uint64_t firstId) : m_nextId(firstId) { parse(""); }

// Takes the node and everything below it out of m_nodes, and frees nothing. It has to run before
// the owner lets the nodes go, else node() would hand out dangling pointers.
void WebDOM::forget(WebNode* node) {
    std::vector<WebNode*> stack{node};
    while (!stack.empty()) {
        WebNode* n = stack.back();
        stack.pop_back();
        m_nodes.erase(n->id);
        for (auto& c : n->children) stack.push_back(c.get());
    }
}

// Takes ownership of a newly made subtree and gives each node in it an id and an entry in m_nodes.
// Nodes that only move do not come through here: appendChild() keeps their ids, so an id stays
// good across a move.
void WebDOM::adopt(WebNode* parent, std::unique_ptr<WebNode> child) {
    std::vector<WebNode*> stack{child.get()};
    while (!stack.empty()) {
        WebNode* n = stack.back();
        stack.pop_back();
        n->id = m_nextId++;
        m_nodes[n->id] = n;
        for (auto& c : n->children) stack.push_back(c.get());
    }
    child->parent = parent;
    parent->children.push_back(std::move(child));
}

// Replaces the whole page and frees the old nodes, detached ones too, so pointers from before are
// dead. Old ids find nothing, because m_nextId runs on instead of starting again. m_cut ends up
// set when one of the cuts below left something out.
void WebDOM::parse(const std::string& page) {
    const WebPageLimits& limits = WebPageLimits::shared();
    m_cut = false;
    std::string html = page.substr(0, utf8Prefix(page, limits.pageBytes));
    if (html.size() < page.size()) m_cut = true;
    if (size_t bound = boundOfMarkup(html, limits.elements, limits.characters); bound != std::string::npos) {
        html.resize(bound);
        m_cut = true;
    }
    // Works on the markup as already shortened, so attributes that are gone anyway do not use up
    // the allowance.
    html = boundAttributes(html, limits.attributes, limits.pageAttributes, m_cut);
    m_detached.clear();
    m_nodes.clear();
    m_root = std::make_unique<WebNode>();
    m_root->tag = "html";
    m_root->id = m_nextId++;
    m_nodes[m_root->id] = m_root.get();
    // The output points into html, and tagName() reads unknown names from there, so html must stay
    // unchanged until the output is destroyed.
    GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
    if (out && out->root && out->root->type == GUMBO_NODE_ELEMENT) {
        const GumboVector& attrs = out->root->v.element.attributes;
        for (unsigned i = 0; i < attrs.length; ++i) {
            auto* a = static_cast<const GumboAttribute*>(attrs.data[i]);
            m_root->attributes.emplace_back(a->name, a->value);
        }
        size_t elements = limits.elements;
        // The root fills one level itself, hence kMaxDepth - 1 for what lies below it.
        for (auto& c : convertChildren(out->root->v.element.children, kMaxDepth - 1, elements, m_cut)) adopt(m_root.get(), std::move(c));
    }
    if (out) gumbo_destroy_output(&kGumboDefaultOptions, out);
    // The parser always makes head and body; keep that promise for any input.
    if (!head()) {
        auto h = std::make_unique<WebNode>();
        h->tag = "head";
        adopt(m_root.get(), std::move(h));
    }
    if (!body()) {
        auto b = std::make_unique<WebNode>();
        b->tag = "body";
        adopt(m_root.get(), std::move(b));
    }
    touch();
}

// Finds detached nodes as well as those in the page; an id that was forgotten gives null.
WebNode* WebDOM::node(std::uint64_t id) const {
    auto it = m_nodes.find(id);
    return it == m_nodes.end() ? nullptr : it->second;
}

// Looks only at the root's direct children. It gives null once the body was removed or the root's
// markup replaced without one, so callers have to check; head() works the same way.
WebNode* WebDOM::body() const {
    for (auto& c : m_root->children)
        if (c->kind == WebNode::Element && c->tag == "body") return c.get();
    return nullptr;
}

WebNode* WebDOM::head() const {
    for (auto& c : m_root->children)
        if (c->kind == WebNode::Element && c->tag == "head") return c.get();
    return nullptr;
}

// Gives document order, the root included, by pushing children last to first. Detached nodes are
// not found. The tag is compared exactly, so it has to be in lower case, as parsing and
// createElement() store it.
std::vector<WebNode*> WebDOM::elementsByTag(const std::string& tag) const {
    std::vector<WebNode*> out;
    std::vector<WebNode*> stack{m_root.get()};
    while (!stack.empty()) {
        WebNode* n = stack.back();
        stack.pop_back();
        if (n->kind != WebNode::Element) continue;
        if (n->tag == tag) out.push_back(n);
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
    }
    return out;
}

// Of several elements with the same id, the first in document order is given. A detached element
// is not found until it is appended.
WebNode* WebDOM::elementById(const std::string& id) const {
    std::vector<WebNode*> stack{m_root.get()};
    while (!stack.empty()) {
        WebNode* n = stack.back();
        stack.pop_back();
        if (n->kind != WebNode::Element) continue;
        if (auto* v = n->attribute("id"); v && *v == id) return n;
        for (size_t i = n->children.size(); i-- > 0;) stack.push_back(n->children[i].get());
    }
    return nullptr;
}

std::string WebDOM::title() const {
    auto titles = elementsByTag("title");
    if (titles.empty()) return "";
    // As browsers give it: the text with runs of white space made one blank, trimmed.
    std::string raw = textContent(titles[0]), out;
    // `blank` remembers a run of white space and is written only before the next other character,
    // which drops a run at the end; while `out` is empty nothing is remembered, which drops one at
    // the start. Two blanks, A, a newline and B give "A B".
    bool blank = false;
    for (char c : raw) {
        if (c == ' ' || c == '\n' || c == '\t' || c == '\r' || c == '\f') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

void WebDOM::setTitle(const std::string& title) {
    auto titles = elementsByTag("title");
    WebNode* t = titles.empty() ? nullptr : titles[0];
    if (!t) {
        // As browsers do: a page that lost its head (a script replaced the root's markup)
        // and has no title gets none.
        if (!head()) return;
        auto n = std::make_unique<WebNode>();
        n->tag = "title";
        t = n.get();
        adopt(head(), std::move(n));
    }
    // The order matters: clear() frees the nodes that m_nodes would otherwise still point to.
    for (auto& c : t->children) forget(c.get());
    t->children.clear();
    auto text = std::make_unique<WebNode>();
    text->kind = WebNode::Text;
    text->text = title.substr(0, utf8Prefix(title, WebPageLimits::shared().titleBytes));
    adopt(t, std::move(text));
    touch();
}

std::string WebDOM::innerHTML(const WebNode* node) {
    std::string out;
    if (!node) return out;
    for (auto& c : node->children) serialize(out, c.get());
    return out;
}

std::string WebDOM::textContent(const WebNode* node) {
    std::string out;
    if (node) collectText(out, node);
    return out;
}

// Works on detached nodes as well. The old children are freed, so pointers and ids for them end
// here, even when the new markup is empty. Unlike in parse(), what is cut here is not recorded in
// m_cut.
void WebDOM::setInnerHTML(WebNode* node, const std::string& markup) {
    if (!node || node->kind != WebNode::Element) return;
    const WebPageLimits& limits = WebPageLimits::shared();
    std::string html = markup.substr(0, utf8Prefix(markup, limits.markupBytes));
    for (auto& c : node->children) forget(c.get());
    node->children.clear();
    // The page's elements together stay within the bound.
    size_t elements = limits.elements > m_nodes.size() ? limits.elements - m_nodes.size() : 0;
    if (size_t bound = boundOfMarkup(html, elements, limits.characters); bound != std::string::npos) html.resize(bound);
    size_t attributes = 0;
    // Summed over the registered nodes, so that the markup of repeated calls shares the page's one
    // allowance.
    for (auto& [id, n] : m_nodes) attributes += n->attributes.size();
    bool attributesCut = false;
    html = boundAttributes(html, limits.attributes, limits.pageAttributes > attributes ? limits.pageAttributes - attributes : 0,
                           attributesCut);
    // The levels still free below the node, at least one: a node at depth 10 leaves kMaxDepth -
    // 10.
    int limit = std::max(1, kMaxDepth - depthOf(node));
    // The content of these is text, so what looks like a tag in it makes no elements.
    if (node->tag == "script" || node->tag == "style" || node->tag == "title" || node->tag == "textarea") {
        auto text = std::make_unique<WebNode>();
        text->kind = WebNode::Text;
        text->text = html;
        adopt(node, std::move(text));
    } else {
        // Parsed as the content of a body, which is where scripts put markup.
        GumboOutput* out = gumbo_parse_with_options(&kGumboDefaultOptions, html.data(), html.size());
        if (out && out->root && out->root->type == GUMBO_NODE_ELEMENT) {
            // The parser sorts the markup into a head and a body. Both are walked, sharing the one
            // `elements` allowance, and their children end up side by side under the node.
            const GumboVector& kids = out->root->v.element.children;
            for (unsigned i = 0; i < kids.length; ++i) {
                auto* k = static_cast<const GumboNode*>(kids.data[i]);
                if (k->type != GUMBO_NODE_ELEMENT) continue;
                // Content the parser put in the head (say a lone <style>) stays with the rest.
                bool cut = false;
                for (auto& c : convertChildren(k->v.element.children, limit, elements, cut)) adopt(node, std::move(c));
            }
        }
        if (out) gumbo_destroy_output(&kGumboDefaultOptions, out);
    }
    touch();
}

// The text is stored as it is and no markup is read from it; innerHTML() escapes it on the way
// out, except in a script or style. An empty text leaves the element without children.
void WebDOM::setTextContent(WebNode* node, const std::string& text) {
    if (!node || node->kind != WebNode::Element) return;
    for (auto& c : node->children) forget(c.get());
    node->children.clear();
    auto t = std::make_unique<WebNode>();
    t->kind = WebNode::Text;
    t->text = text.substr(0, utf8Prefix(text, WebPageLimits::shared().markupBytes));
    if (!t->text.empty()) adopt(node, std::move(t));
    touch();
}

// The new element can be found by id at once but is not in the page: m_detached owns it until
// appendChild() moves it. DIV gives a div; an empty name, or one with a blank in it, gives null,
// so callers have to check.
WebNode* WebDOM::createElement(const std::string& tag) {
    if (m_nodes.size() >= WebPageLimits::shared().elements * 2) return nullptr; // text nodes count too
    std::string name;
    for (char c : tag) {
        if (!nameChar(c)) return nullptr;
        name += char(std::tolower(static_cast<unsigned char>(c)));
    }
    if (name.empty()) return nullptr;
    auto n = std::make_unique<WebNode>();
    n->tag = name;
    n->id = m_nextId++;
    WebNode* raw = n.get();
    m_nodes[raw->id] = raw;
    m_detached[raw->id] = std::move(n);
    return raw;
}

namespace {
// A node without children has height 1, and text nodes count as a level.
int heightOf(const WebNode* n) {
    int h = 0;
    std::vector<std::pair<const WebNode*, int>> stack{{n, 1}};
    while (!stack.empty()) {
        auto [m, d] = stack.back();
        stack.pop_back();
        h = std::max(h, d);
        for (auto& c : m->children) stack.push_back({c.get(), d + 1});
    }
    return h;
}
} // namespace

// Moves the child from wherever it is owned, in the page or detached, to the end of the parent's
// children, and keeps its id. The checks come before ownership changes hands, so a refused call
// leaves the tree as it was.
bool WebDOM::appendChild(WebNode* parent, WebNode* child) {
    if (!parent || !child || parent->kind != WebNode::Element || child == m_root.get()) return false;
    // A child that is the parent itself or one of its ancestors would close a cycle owned by
    // nothing outside it.
    for (WebNode* p = parent; p; p = p->parent)
        if (p == child) return false;
    // A parent at depth 5 and a child of height 3 reach depth 8. The recursive serializers rely on
    // this bound.
    if (depthOf(parent) + heightOf(child) > kMaxDepth) return false;
    std::unique_ptr<WebNode> owned;
    // m_detached holds only the tops of detached subtrees; a node further down in one has a parent
    // and is taken from that parent's list below.
    if (auto it = m_detached.find(child->id); it != m_detached.end() && it->second.get() == child) {
        owned = std::move(it->second);
        m_detached.erase(it);
    } else if (WebNode* old = child->parent) {
        auto& list = old->children;
        auto at = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == child; });
        if (at == list.end()) return false;
        owned = std::move(*at);
        list.erase(at);
    } else {
        return false;
    }
    owned->parent = parent;
    parent->children.push_back(std::move(owned));
    touch();
    return true;
}

// The node leaves the page but not m_nodes: m_detached keeps it, with its id and content, until it
// is appended again or the next parse(). Until then it still counts towards the bounds on nodes.
bool WebDOM::removeChild(WebNode* parent, WebNode* child) {
    if (!parent || !child || child->parent != parent) return false;
    auto& list = parent->children;
    auto at = std::find_if(list.begin(), list.end(), [&](auto& c) { return c.get() == child; });
    if (at == list.end()) return false;
    // Moved out before the erase, which would otherwise free the child.
    std::unique_ptr<WebNode> owned = std::move(*at);
    list.erase(at);
    owned->parent = nullptr;
    m_detached[owned->id] = std::move(owned); // the script may append it again
    touch();
    return true;
}

namespace {
// Splits at semicolons, then at the first colon of each piece, so a value may hold further colons.
// Names are lower-cased, pieces without a colon are dropped and repeated names are kept in order:
// "COLOR: red; x; width:1px" gives color with red and width with 1px.
std::vector<std::pair<std::string, std::string>> parseStyle(const std::string& style) {
    std::vector<std::pair<std::string, std::string>> out;
    size_t from = 0;
    auto trim = [](std::string s) {
        size_t a = s.find_first_not_of(" \t\n\r"), b = s.find_last_not_of(" \t\n\r");
        return a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
    };
    while (from < style.size()) {
        size_t end = style.find(';', from);
        std::string decl = style.substr(from, end == std::string::npos ? std::string::npos : end - from);
        from = end == std::string::npos ? style.size() : end + 1;
        size_t colon = decl.find(':');
        if (colon == std::string::npos) continue;
        std::string name = trim(decl.substr(0, colon));
        for (auto& c : name) c = char(std::tolower(static_cast<unsigned char>(c)));
        if (!name.empty()) out.push_back({name, trim(decl.substr(colon + 1))});
    }
    return out;
}
} // namespace

std::string WebDOM::styleProperty(const WebNode* node, const std::string& name) {
    const std::string* style = node ? node->attribute("style") : nullptr;
    if (!style) return "";
    // The last declaration of a name wins. An absent property and an empty value both give an
    // empty string.
    std::string value;
    for (auto& [k, v] : parseStyle(*style))
        if (k == name) value = v;
    return value;
}

// Rewrites the whole style attribute from its parsed form: earlier declarations of the name go,
// the new one is put last, and an empty value just removes the property. The name has to be in
// lower case to match the parsed ones.
void WebDOM::setStyleProperty(WebNode* node, const std::string& name, const std::string& value) {
    if (!node || node->kind != WebNode::Element) return;
    const std::string* style = node->attribute("style");
    auto decls = style ? parseStyle(*style) : std::vector<std::pair<std::string, std::string>>{};
    std::erase_if(decls, [&](auto& d) { return d.first == name; });
    // A value cannot end its declaration and start another.
    std::string clean;
    // At most 256 bytes of the value are read, and "red; width:0" becomes the single value "red
    // width:0".
    for (char c : value.substr(0, 256))
        if (c != ';' && c != '"' && c != '{' && c != '}' && c != '<') clean += c;
    if (!clean.empty()) decls.push_back({name, clean});
    std::string out;
    for (auto& [k, v] : decls) out += k + ": " + v + "; ";
    // Each declaration ends in a semicolon and a blank; only the final blank is taken off.
    if (!out.empty()) out.pop_back();
    node->setAttribute("style", out);
    touch();
}

// Runs from the node up to the top, with the node itself first if it is an element. In a detached
// subtree it ends at that subtree's top and does not reach the root.
std::vector<WebNode*> WebDOM::path(WebNode* node) const {
    std::vector<WebNode*> out;
    for (WebNode* n = node; n; n = n->parent)
        if (n->kind == WebNode::Element) out.push_back(n);
    return out;
}

std::string WebDOM::html() const {
    std::string out = "<!DOCTYPE html>";
    serialize(out, m_root.get());
    return out;
}
// ---- Forms ----

namespace {

std::string inputType(const WebNode* n) {
    const std::string* t = n->attribute("type");
    return t ? lowercaseString(*t) : std::string("text");
}

// A button without a type submits, while an input has to say so.
bool isSubmitter(const WebNode* n) {
    if (n->kind != WebNode::Element) return false;
    if (n->tag == "button") return !n->attribute("type") || inputType(n) == "submit";
    return n->tag == "input" && inputType(n) == "submit";
}

std::string buttonLabel(const WebNode* n) {
    if (n->tag == "button") return WebDOM::textContent(n);
    const std::string* v = n->attribute("value");
    return v ? *v : std::string("提交");
}

// Form controls as the layout shows them: a box with the field's value or the button's label.
void serializeForLayout(std::string& out, const WebNode* n, bool tag);

// The id written here is the one node() takes, so a box in the layout can be led back to its
// control. The text is escaped, as it may be a field's value; a blank replaces an empty one so
// that the box has content.
void controlBox(std::string& out, const WebNode* n, const char* cls, const std::string& text) {
    out += "<span class=\"";
    out += cls;
    out += "\" data-web-control=\"" + std::to_string(n->id) + "\">";
    escapeInto(out, text.empty() ? std::string(" ") : text, false);
    out += "</span>";
}

// Writes as serialize() does, except that form controls become spans, numbers in style attributes
// and style elements are clamped, and with `tag` the elements written under their own name carry
// their node ids.
void serializeForLayout(std::string& out, const WebNode* n, bool tag) {
    if (n->kind != WebNode::Element) return serialize(out, n);
    if (n->tag == "input") {
        std::string type = inputType(n);
        const std::string* v = n->attribute("value");
        std::string value = v ? *v : "";
        // A hidden input leaves nothing in the layout, though formFields() still sends it.
        if (type == "hidden") return;
        if (type == "submit" || type == "button" || type == "reset") return controlBox(out, n, "web-button", buttonLabel(n));
        if (type == "checkbox" || type == "radio") return controlBox(out, n, "web-check", n->attribute("checked") ? "✓" : " ");
        if (type == "password") {
            std::string dots;
            // One dot per character and not per byte: three bytes that make two characters give
            // two dots. The value itself is not written out.
            for (size_t i = 0; i < value.size(); ++i)
                if ((static_cast<unsigned char>(value[i]) & 0xC0) != 0x80) dots += "•";
            return controlBox(out, n, "web-field", dots);
        }
        return controlBox(out, n, "web-field", value);
    }
    if (n->tag == "textarea") return controlBox(out, n, "web-field", WebDOM::textContent(n));
    if (n->tag == "select") {
        std::string shown;
        bool first = true;
        // The first option is shown unless a later one is marked selected; of several marked ones
        // the last is shown. formFields() chooses by the same rule, so what is shown and what is
        // sent belong to the same option.
        for (auto& c : n->children)
            if (c->kind == WebNode::Element && c->tag == "option" && (first || c->attribute("selected"))) {
                shown = WebDOM::textContent(c.get());
                first = false;
            }
        return controlBox(out, n, "web-field", shown);
    }
    if (n->tag == "button") {
        // The content goes through this same function, so bold text or an image in the label is
        // kept; the button's own attributes are not.
        out += "<span class=\"web-button\" data-web-control=\"" + std::to_string(n->id) + "\">";
        for (auto& c : n->children) serializeForLayout(out, c.get(), tag);
        out += "</span>";
        return;
    }
    out += "<" + n->tag;
    // Written before the page's own attributes: of two with the same name an HTML parser keeps the
    // first, so a data-web-node in the page does not replace this id.
    if (tag) out += " data-web-node=\"" + std::to_string(n->id) + "\"";
    for (auto& [k, v] : n->attributes) {
        out += " " + k + "=\"";
        escapeInto(out, k == "style" ? WebClampCSSNumbers(v) : v, true);
        out += "\"";
    }
    out += ">";
    if (voidTags().count(n->tag)) return;
    if (n->tag == "style") {
        // Not escaped, since style content is raw text to a parser.
        for (auto& c : n->children)
            if (c->kind == WebNode::Text) out += WebClampCSSNumbers(c->text);
        out += "</style>";
        return;
    }
    for (auto& c : n->children) serializeForLayout(out, c.get(), tag);
    out += "</" + n->tag + ">";
}

} // namespace

std::string WebDOM::layoutHTML(bool tagNodes) const {
    std::string out = "<!DOCTYPE html>";
    serializeForLayout(out, m_root.get(), tagNodes);
    return out;
}

// Gives the nearest form around the control, or null when there is none. The control itself is not
// considered.
WebNode* WebDOM::formOf(const WebNode* control) const {
    if (!control) return nullptr;
    for (WebNode* p = control->parent; p; p = p->parent)
        if (p->kind == WebNode::Element && p->tag == "form") return p;
    return nullptr;
}

bool WebDOM::isSubmitButton(const WebNode* n) { return n && isSubmitter(n); }

// Collects the names and values a submission sends, in document order and not yet encoded. A text
// input q with the value x and a checked box c without a value give q=x and c=on.
std::vector<std::pair<std::string, std::string>> WebDOM::formFields(const WebNode* form, const WebNode* submitter) {
    std::vector<std::pair<std::string, std::string>> out;
    if (!form) return out;
    std::vector<const WebNode*> stack{form};
    while (!stack.empty()) {
        const WebNode* n = stack.back();
        stack.pop_back();
        for (size_t i = n->children.size(); i-- > 0;)
            if (n->children[i]->kind == WebNode::Element) stack.push_back(n->children[i].get());
        if (n == form) continue;
        const std::string* name = n->attribute("name");
        // A control without a name, or with a disabled attribute of its own, sends nothing.
        if (!name || name->empty() || n->attribute("disabled")) continue;
        const std::string* value = n->attribute("value");
        if (n->tag == "input") {
            std::string type = inputType(n);
            if (type == "submit" || type == "image") {
                // Of the submit buttons only the one passed as `submitter` is sent, which tells
                // the receiver which was used; with null none is.
                if (n == submitter) out.push_back({*name, value ? *value : std::string()});
            } else if (type == "checkbox" || type == "radio") {
                if (n->attribute("checked")) out.push_back({*name, value ? *value : std::string("on")});
            } else if (type != "button" && type != "reset" && type != "file") {
                // Other types, unknown ones included, are sent like a text field, with an empty
                // value when none is set.
                out.push_back({*name, value ? *value : std::string()});
            }
        } else if (n->tag == "button") {
            if (n == submitter) out.push_back({*name, value ? *value : std::string()});
        } else if (n->tag == "textarea") {
            out.push_back({*name, textContent(n)});
        } else if (n->tag == "select") {
            const WebNode* chosen = nullptr;
            for (auto& c : n->children)
                if (c->kind == WebNode::Element && c->tag == "option" && (!chosen || c->attribute("selected"))) chosen = c.get();
            if (chosen) {
                const std::string* v = chosen->attribute("value");
                // An option without a value attribute sends its text instead.
                out.push_back({*name, v ? *v : textContent(chosen)});
            }
        }
    }
    return out;
}
