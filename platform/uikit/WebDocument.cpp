/*
 * Turns HTML into a flat list of readable blocks and resolves link addresses against a page's
 * address. WebDocumentParse walks the text once, handing tags and the text between them to a
 * Reader, which gathers one block at a time and stores it when a block boundary arrives. Malformed
 * input never fails: an unclosed comment or tag runs to the end of the page, and a '<' that opens
 * no tag becomes text. Link ranges are byte offsets into the UTF-8 text of their block, so every
 * step that trims the text has to correct them too.
 */
#include "WebDocument.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <map>

namespace {

std::string lower(std::string s) {
    for (auto& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void appendUtf8(std::string& out, unsigned long cp) {
    // Zero, surrogates and values above 0x10FFFF are not usable characters and become U+FFFD.
    // Otherwise the size picks one to four bytes: 0xA9 gives C2 A9, and 0x2014 gives E2 80 94.
    if (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
        out += char(cp);
    } else if (cp < 0x800) {
        out += char(0xC0 | (cp >> 6));
        out += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += char(0xE0 | (cp >> 12));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    } else {
        out += char(0xF0 | (cp >> 18));
        out += char(0x80 | ((cp >> 12) & 0x3F));
        out += char(0x80 | ((cp >> 6) & 0x3F));
        out += char(0x80 | (cp & 0x3F));
    }
}

const std::map<std::string, unsigned long>& namedEntities() {
    // Names stand without '&' and ';' and are matched with their case, so "AMP" is not found. A
    // space from nbsp collapses with its neighbours like any other outside preformatted text.
    static const std::map<std::string, unsigned long> m = {
        {"amp", '&'},      {"lt", '<'},        {"gt", '>'},        {"quot", '"'},     {"apos", '\''},
        {"nbsp", ' '},     {"copy", 0xA9},     {"reg", 0xAE},      {"middot", 0xB7},  {"deg", 0xB0},
        {"times", 0xD7},   {"yen", 0xA5},      {"ndash", 0x2013},  {"mdash", 0x2014}, {"lsquo", 0x2018},
        {"rsquo", 0x2019}, {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"hellip", 0x2026}, {"bull", 0x2022},
        {"laquo", 0xAB},   {"raquo", 0xBB},
    };
    return m;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// Blocks: tags that start and end a block of text.
bool isBlockTag(const std::string& t) {
    static const char* const tags[] = {"p",      "div",    "ul",     "ol",      "li",         "table",  "tr",
                                       "section", "article", "header", "footer", "blockquote", "pre",    "hr",
                                       "dl",     "dt",     "dd",     "center",  "form",       "body",   "html",
                                       "nav",    "aside",  "main",   "figure",  "figcaption", "h1",     "h2",
                                       "h3",     "h4",     "h5",     "h6",      "address",    "caption", "head"};
    for (auto* x : tags)
        if (t == x) return true;
    return false;
}

// Builds the document from a stream of text and tags. The block being filled is cur; flush moves
// it to doc.blocks, so anything still in cur is lost unless a flush follows.
struct Reader {
    WebDocument doc;
    WebBlock cur;
    bool inTitle = false, pre = false;
    int preDepth = 0;
    // Stays set after closeLink, which lets flush reopen the same link in the next block. Whether
    // a link is open is told by inLink alone.
    std::string href; // the open link's address ("" = none)
    bool inLink = false;
    size_t linkBegin = 0;
    // White space seen but not yet written. It survives from one piece of text to the next, so a
    // run split by an inline tag still collapses to one space.
    bool pendingSpace = false;

    void addText(const std::string& raw) {
        std::string s = WebDecodeEntities(raw);
        if (inTitle) {
            for (char c : s) {
                if (isSpace(c)) {
                    // Title text never reaches a block. A run of white space becomes one space,
                    // and leading white space is dropped.
                    if (!doc.title.empty() && doc.title.back() != ' ') doc.title += ' ';
                } else {
                    doc.title += c;
                }
            }
            return;
        }
        if (pre) {
            cur.text += s;
            return;
        }
        for (char c : s) {
            if (isSpace(c)) {
                pendingSpace = true;
                continue;
            }
            // The space is written only once a visible character follows, and not at the start of
            // a block or after a line break. Thus " a \n b " gives "a b".
            if (pendingSpace && !cur.text.empty() && cur.text.back() != '\n') cur.text += ' ';
            pendingSpace = false;
            cur.text += c;
        }
    }

    void closeLink() {
        if (!inLink) return;
        // A link that gathered no text leaves no entry, as it would have nothing to show or tap.
        if (cur.text.size() > linkBegin) cur.links.push_back({href, linkBegin, cur.text.size()});
        inLink = false;
    }

    void flush() {
        // Remembered because closeLink clears it. A link running over a block boundary is split:
        // its first part ends here and the rest starts at offset 0 of the next block.
        bool linkOpen = inLink;
        closeLink();
        // Preformatted text loses only newlines at its ends, since its spaces are part of the
        // layout.
        if (!pre) {
            while (!cur.text.empty() && (cur.text.back() == ' ' || cur.text.back() == '\n')) cur.text.pop_back();
        } else {
            while (!cur.text.empty() && cur.text.back() == '\n') cur.text.pop_back();
            while (!cur.text.empty() && cur.text.front() == '\n') {
                cur.text.erase(0, 1);
                // Each newline removed from the front moves the text one byte to the left, so a
                // range 3 to 7 becomes 2 to 6.
                for (auto& l : cur.links) {
                    l.begin = l.begin ? l.begin - 1 : 0;
                    l.end = l.end ? l.end - 1 : 0;
                }
            }
        }
        // Trimming may have cut text that a link covered. With "go" and a line break inside a link
        // the range is 0 to 3, but the trimmed text has 2 bytes, so the end becomes 2. Ranges left
        // empty are then removed.
        for (auto& l : cur.links) l.end = std::min(l.end, cur.text.size());
        cur.links.erase(std::remove_if(cur.links.begin(), cur.links.end(), [](auto& l) { return l.end <= l.begin; }),
                        cur.links.end());
        // Empty blocks are dropped, so nested or adjacent block tags add nothing to the page.
        if (!cur.text.empty()) doc.blocks.push_back(cur);
        WebBlock next;
        next.kind = pre ? WebBlock::Preformatted : WebBlock::Paragraph;
        cur = next;
        pendingSpace = false;
        if (linkOpen) {
            inLink = true;
            linkBegin = 0;
        }
    }

    void startBlock(WebBlock::Kind kind, int level = 0) {
        // Flushing comes first: kind and level belong to the new block, and setting them earlier
        // would change the one just finished.
        flush();
        cur.kind = kind;
        cur.level = level;
    }

    void tag(const std::string& name, bool closing, const std::map<std::string, std::string>& attrs) {
        if (name == "title") {
            inTitle = !closing;
            return;
        }
        if (name == "a") {
            // Links do not nest: a new one ends the one still open. An anchor without an href
            // opens no link.
            closeLink();
            if (!closing) {
                auto it = attrs.find("href");
                if (it != attrs.end()) {
                    href = WebDecodeEntities(it->second);
                    inLink = true;
                    // The waiting space goes in before the start is taken, so it stays outside the
                    // link. In "see " followed by a link, the link begins at 4.
                    if (pendingSpace && !cur.text.empty()) cur.text += ' ';
                    pendingSpace = false;
                    linkBegin = cur.text.size();
                }
            }
            return;
        }
        if (name == "br") {
            if (!pre) {
                cur.text += '\n';
                pendingSpace = false;
            }
            return;
        }
        if (name == "img") {
            if (closing) return;
            // An image is a block of its own and splits the text around it. Kind and level are
            // saved because flush resets them; a list item with an image in the middle becomes
            // item, image, item.
            WebBlock::Kind resume = cur.kind;
            int level = cur.level;
            flush();
            WebBlock img;
            img.kind = WebBlock::Image;
            auto src = attrs.find("src");
            if (src != attrs.end()) img.src = WebDecodeEntities(src->second);
            auto alt = attrs.find("alt");
            if (alt != attrs.end()) img.text = WebDecodeEntities(alt->second);
            // Read after flush, which keeps an open link open, so an image inside a link still
            // gets its address.
            if (inLink) img.imageLink = href;
            doc.blocks.push_back(img);
            cur.kind = resume == WebBlock::Image ? WebBlock::Paragraph : resume;
            cur.level = level;
            return;
        }
        if (name == "pre") {
            // Must run before pre changes, because flush trims the finished text by the old mode.
            flush();
            if (closing) {
                // Depth is counted so that an inner closing tag does not end the outer block;
                // surplus closing tags are ignored.
                if (preDepth > 0) --preDepth;
            } else {
                ++preDepth;
            }
            pre = preDepth > 0;
            cur.kind = pre ? WebBlock::Preformatted : WebBlock::Paragraph;
            return;
        }
        // The digit test keeps "hr" out, and the digit is the level: "h3" gives 3.
        if (name.size() == 2 && name[0] == 'h' && name[1] >= '1' && name[1] <= '6') {
            if (closing) startBlock(WebBlock::Paragraph);
            else startBlock(WebBlock::Heading, name[1] - '0');
            return;
        }
        if (name == "li") {
            startBlock(closing ? WebBlock::Paragraph : WebBlock::ListItem);
            return;
        }
        if (name == "td" || name == "th") {
            // Cells do not start blocks. The space keeps them apart, so a row with cells A and B
            // reads "A B".
            if (!closing) pendingSpace = true;
            return;
        }
        // Opening and closing tags both end the current block. Tags not listed, such as "b" or
        // "span", do nothing, so their text runs on in the same block.
        if (isBlockTag(name)) startBlock(pre ? WebBlock::Preformatted : WebBlock::Paragraph);
    }
};

// Reads a tag starting after '<' at i; returns the position after '>'.
size_t readTag(const std::string& h, size_t i, std::string& name, bool& closing,
               std::map<std::string, std::string>& attrs) {
    // The name and attribute keys come out in lower case, values as written with entities
    // undecoded. If the input ends inside the tag, the result is the input's length, which ends
    // the parse.
    size_t n = h.size();
    closing = false;
    if (i < n && h[i] == '/') {
        closing = true;
        ++i;
    }
    size_t start = i;
    while (i < n && !isSpace(h[i]) && h[i] != '>' && h[i] != '/') ++i;
    name = lower(h.substr(start, i - start));
    while (i < n && h[i] != '>') {
        while (i < n && (isSpace(h[i]) || h[i] == '/')) ++i;
        if (i >= n || h[i] == '>') break;
        // A '/' ends a key only when '>' follows directly; elsewhere it is part of the key.
        size_t a = i;
        while (i < n && !isSpace(h[i]) && h[i] != '=' && h[i] != '>' && !(h[i] == '/' && i + 1 < n && h[i + 1] == '>')) ++i;
        std::string key = lower(h.substr(a, i - a));
        while (i < n && isSpace(h[i])) ++i;
        std::string value;
        if (i < n && h[i] == '=') {
            ++i;
            while (i < n && isSpace(h[i])) ++i;
            if (i < n && (h[i] == '"' || h[i] == '\'')) {
                // Within quotes only the same quote ends the value, so a '>' there does not close
                // the tag.
                char q = h[i++];
                size_t v = i;
                while (i < n && h[i] != q) ++i;
                value = h.substr(v, i - v);
                if (i < n) ++i;
            } else {
                // An unquoted value keeps its slashes, so href=/a/b is read whole.
                size_t v = i;
                while (i < n && !isSpace(h[i]) && h[i] != '>') ++i;
                value = h.substr(v, i - v);
            }
        }
        // The first of repeated attributes wins, and one without '=' is stored with an empty
        // value.
        if (!key.empty() && !attrs.count(key)) attrs[key] = value;
        if (key.empty() && i < n && h[i] != '>') ++i; // a stray character
    }
    return i < n ? i + 1 : n;
}

size_t findNoCase(const std::string& h, const std::string& needle, size_t from) {
    // Only the page's characters are lowered, so the needle must already be in lower case.
    // Clamping the start keeps the iterator within the text.
    auto it = std::search(h.begin() + long(std::min(from, h.size())), h.end(), needle.begin(), needle.end(),
                          [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
    return it == h.end() ? std::string::npos : size_t(it - h.begin());
}

struct URLParts {
    std::string scheme, authority, path, query, fragment;
    bool hasAuthority = false;
};

URLParts split(const std::string& url) {
    URLParts p;
    std::string rest = url;
    auto hash = rest.find('#');
    if (hash != std::string::npos) {
        p.fragment = rest.substr(hash);
        rest.erase(hash);
    }
    auto q = rest.find('?');
    if (q != std::string::npos) {
        p.query = rest.substr(q);
        rest.erase(q);
    }
    auto colon = rest.find(':');
    auto slash = rest.find('/');
    // A colon after the first slash belongs to the path, as in "a/b:c".
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        p.scheme = rest.substr(0, colon);
        rest.erase(0, colon + 1);
    }
    if (rest.rfind("//", 0) == 0) {
        p.hasAuthority = true;
        auto end = rest.find('/', 2);
        p.authority = rest.substr(2, end == std::string::npos ? std::string::npos : end - 2);
        rest = end == std::string::npos ? "" : rest.substr(end);
    }
    p.path = rest;
    return p;
}

std::string normalizePath(const std::string& path) {
    std::vector<std::string> parts;
    size_t i = 0;
    bool absolute = !path.empty() && path[0] == '/';
    bool trailing = false;
    // The bound includes the size so that the empty segment after a final slash is seen, which is
    // how "/a/" keeps its slash.
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        trailing = false;
        if (seg == "..") {
            // Going up from the top is ignored. A final ".." or "." names a directory, hence the
            // trailing slash: "/a/b/.." gives "/a/".
            if (!parts.empty()) parts.pop_back();
            trailing = true;
        } else if (seg == ".") {
            trailing = true;
        } else if (!seg.empty()) {
            parts.push_back(seg);
        } else if (j == path.size()) {
            trailing = true;
        }
        i = j + 1;
    }
    std::string out = absolute ? "/" : "";
    for (size_t k = 0; k < parts.size(); ++k) out += (k ? "/" : "") + parts[k];
    // With no parts left, an absolute path is already "/", and another slash would double it.
    if (trailing && !parts.empty()) out += "/";
    return out;
}

bool hasScheme(const std::string& s) {
    // A scheme is a letter, then letters, digits, '+', '-' or '.', up to a colon. Any other
    // character first, such as the slash in "a/b:c", means the address is relative.
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    for (char c : s) {
        if (c == ':') return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

} // namespace

std::string WebDecodeEntities(const std::string& s) {
    if (s.find('&') == std::string::npos) return s;
    std::string out;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i] != '&') {
            out += s[i++];
            continue;
        }
        auto semi = s.find(';', i);
        // A name may have at most 11 characters; with a later semicolon the '&' is plain text.
        if (semi == std::string::npos || semi - i > 12) {
            out += s[i++];
            continue;
        }
        std::string name = s.substr(i + 1, semi - i - 1);
        bool done = false;
        if (name.size() > 1 && name[0] == '#') {
            bool hex = name[1] == 'x' || name[1] == 'X';
            std::string digits = name.substr(hex ? 2 : 1);
            char* end = nullptr;
            unsigned long cp = digits.empty() ? 0 : std::strtoul(digits.c_str(), &end, hex ? 16 : 10);
            // All digits must be used up, so "&#12x;" stays as written, while "&#x41;" is read as
            // hex and gives "A".
            if (!digits.empty() && end && *end == 0) {
                appendUtf8(out, cp);
                done = true;
            }
        } else {
            auto it = namedEntities().find(name);
            if (it != namedEntities().end()) {
                appendUtf8(out, it->second);
                done = true;
            }
        }
        if (done) {
            i = semi + 1;
        } else {
            // Only the '&' is copied and reading goes on right after it, so an entity further
            // along still counts: "&x&amp;" gives "&x&". Decoded output is not read again, so
            // "&amp;lt;" gives "&lt;".
            out += s[i++];
        }
    }
    return out;
}

WebDocument WebDocumentParse(const std::string& h) {
    Reader r;
    size_t i = 0, n = h.size();
    std::string text;
    while (i < n) {
        if (h[i] != '<') {
            size_t next = h.find('<', i);
            if (next == std::string::npos) next = n;
            // Entities are decoded after the text is cut out, so "&lt;" cannot open a tag.
            r.addText(h.substr(i, next - i));
            i = next;
            continue;
        }
        // Tested before other "<!" forms, because a comment may contain '>' and ends only at
        // "-->".
        if (h.compare(i, 4, "<!--") == 0) {
            auto end = h.find("-->", i + 4);
            i = end == std::string::npos ? n : end + 3;
            continue;
        }
        if (i + 1 < n && (h[i + 1] == '!' || h[i + 1] == '?')) {
            auto end = h.find('>', i);
            i = end == std::string::npos ? n : end + 1;
            continue;
        }
        // A '<' that does not open a tag is text.
        if (i + 1 >= n || !(std::isalpha(static_cast<unsigned char>(h[i + 1])) || h[i + 1] == '/')) {
            r.addText("<");
            ++i;
            continue;
        }
        std::string name;
        bool closing = false;
        std::map<std::string, std::string> attrs;
        i = readTag(h, i + 1, name, closing, attrs);
        if (!closing && (name == "script" || name == "style" || name == "noscript" || name == "template")) {
            // The contents are skipped without being read as tags, since a script may hold '<' of
            // its own. Without a closing tag the rest of the page is dropped.
            auto end = findNoCase(h, "</" + name, i);
            if (end == std::string::npos) {
                i = n;
            } else {
                auto gt = h.find('>', end);
                i = gt == std::string::npos ? n : gt + 1;
            }
            continue;
        }
        r.tag(name, closing, attrs);
    }
    r.inTitle = false;
    // The end of the page closes the last block, which no tag may have done.
    r.flush();
    return r.doc;
}

std::vector<std::string> WebDocument::links() const {
    // Repeats are kept, and a link split over several blocks appears once for each.
    std::vector<std::string> out;
    for (auto& b : blocks) {
        if (!b.imageLink.empty()) out.push_back(b.imageLink);
        for (auto& l : b.links) out.push_back(l.href);
    }
    return out;
}

std::string WebDocument::text() const {
    std::string out = title;
    for (auto& b : blocks) {
        // An image is shown by its alternative text, or by its address when that is empty.
        std::string t = b.kind == WebBlock::Image ? "[" + (b.text.empty() ? b.src : b.text) + "]" : b.text;
        if (b.kind == WebBlock::ListItem) t = "• " + t;
        out += (out.empty() ? "" : "\n") + t;
    }
    return out;
}

std::string WebResolveURL(const std::string& base, const std::string& href) {
    // Cases go from the most complete address to the least. With a base path and query of /a/b?q,
    // "#t" gives /a/b?q#t, "?z" gives /a/b?z, "c" gives /a/c and "../c" gives /c.
    if (href.empty()) return base;
    if (hasScheme(href) || base.empty()) return href;
    URLParts b = split(base);
    std::string prefix = b.scheme.empty() ? "" : b.scheme + ":";
    if (href.rfind("//", 0) == 0) return prefix + href;
    std::string origin = prefix + (b.hasAuthority ? "//" + b.authority : "");
    if (href[0] == '#') return origin + b.path + b.query + href;
    if (href[0] == '?') return origin + b.path + href;
    std::string path, suffix;
    std::string rel = href;
    // The query and fragment are set aside so that dots and slashes in them are not normalized. A
    // leading '?' or '#' was handled above, so rel cannot become empty here.
    auto cut = rel.find_first_of("?#");
    if (cut != std::string::npos) {
        suffix = rel.substr(cut);
        rel.erase(cut);
    }
    if (rel[0] == '/') {
        path = normalizePath(rel);
    } else {
        // Everything up to and including the base's last slash is its directory; without a slash
        // it is empty.
        std::string dir = b.path.substr(0, b.path.rfind('/') == std::string::npos ? 0 : b.path.rfind('/') + 1);
        // A base with only a host needs this slash, or the host and the relative path would run
        // together.
        if (dir.empty() && b.hasAuthority) dir = "/";
        path = normalizePath(dir + rel);
    }
    return origin + path + suffix;
}
