#pragma once
// A small, tolerant HTML reader: it keeps what a reader sees of a page: the title, blocks of
// text (headings, paragraphs, list items, preformatted text) with the links inside them, and
// images by address. Scripts, styles and comments are skipped; unknown tags are ignored,
// unclosed ones are closed by what follows; character references are decoded.
#include <string>
#include <vector>

struct WebLink {
    std::string href;
    size_t begin = 0, end = 0; // byte range of the link's text within its block's text
};

struct WebBlock {
    enum Kind { Paragraph, Heading, ListItem, Preformatted, Image };
    Kind kind = Paragraph;
    int level = 0;         // heading level 1..6
    std::string text;      // the text (an image: its alt text)
    std::vector<WebLink> links;
    std::string src;       // an image's address
    std::string imageLink; // the link around an image, if any
};

struct WebDocument {
    std::string title;
    std::vector<WebBlock> blocks;
    bool empty() const { return title.empty() && blocks.empty(); }
    // Every link's address, in page order.
    std::vector<std::string> links() const;
    // All readable text: the title and the blocks, one per line.
    std::string text() const;
};

WebDocument WebDocumentParse(const std::string& html);
// Resolves a link against the page's address (absolute, scheme-relative, root-relative,
// relative with ./ and ../, query-only and fragment-only forms).
std::string WebResolveURL(const std::string& base, const std::string& href);
// Decodes &amp; &lt; &#20013; &#x4e2d; and friends.
std::string WebDecodeEntities(const std::string& s);
