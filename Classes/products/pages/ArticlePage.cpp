/*
 * Builds the HTML page of an article and shows it in a web view. modelFromDictionary turns a reply
 * into a record, sanitizeBody reduces the body's markup to a short list of elements,
 * bodyWithImages puts the picture block at the markers, and render fills the template with the
 * results. setUpArticleView has to run before loadArticle, as it reads the template and makes the
 * web view. The record must be set before loading too, or the placeholders are filled with empty
 * texts.
 */
#include "ArticlePage.h"

#include "NSPaths.h"
#include "NSString.h"
#include "ReplyFields.h"
#include "ShareFun.h"
#include "UIColor.h"
#include <gumbo.h>

#include <set>
#include <vector>

namespace {

// Returns a reference so that the setter and readTemplate share one string. It is made on first
// use, which keeps it independent of the order in which globals are initialised.
std::string& templatePathOverride() {
    static std::string path;
    return path;
}

// Works from left to right and does not search the inserted text again, so a replacement may
// contain the searched text: replacing a by aa in aXa gives aaXaa and ends.
std::string replaceAll(const std::string& text, const std::string& what, const std::string& with) {
    // An empty search text would be found at once without moving forward, and the loop would not
    // end.
    if (what.empty()) return text;
    std::string out;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(what, from)) != std::string::npos; from = at + what.size()) {
        out.append(text, from, at - from);
        out += with;
    }
    out.append(text, from, std::string::npos);
    return out;
}

// Markup of the service's body that an article shows: text, paragraphs, line breaks, bold and
// italic, spans and divisions, tables and pictures of http(s) addresses. Other elements give
// their text only; scripts, style sheets, frames, forms and the like are left out whole, and
// no attribute but a picture's address, text and size, or a cell's span, survives. The tree is
// gumbo's own (the client lays out no page itself); it is walked with a stack of its own, and
// past kMaxDepth levels or kMaxElements kept elements, elements give their text only.
constexpr size_t kMaxDepth = 200, kMaxElements = 10000;

// A missing attribute reads as null. The text belongs to the parse tree and is valid until that
// tree is destroyed.
const char* attributeOf(const GumboElement& e, const char* name) {
    const GumboAttribute* a = gumbo_get_attribute(&e.attributes, name);
    return a && a->value ? a->value : nullptr;
}

// Walks the tree in document order and appends to out. A step on the stack is either a node to
// read or a closing tag to write. For a bold x in a paragraph it writes the paragraph's opening
// tag, the bold one, x, and then the two closing tags in reverse order.
void sanitizeInto(std::string& out, const GumboNode* root) {
    static const std::set<GumboTag> kept{GUMBO_TAG_P, GUMBO_TAG_BR, GUMBO_TAG_B, GUMBO_TAG_STRONG, GUMBO_TAG_I,
                                         GUMBO_TAG_EM, GUMBO_TAG_SPAN, GUMBO_TAG_DIV, GUMBO_TAG_TABLE, GUMBO_TAG_THEAD,
                                         GUMBO_TAG_TBODY, GUMBO_TAG_TFOOT, GUMBO_TAG_TR, GUMBO_TAG_TD, GUMBO_TAG_TH,
                                         GUMBO_TAG_CAPTION, GUMBO_TAG_IMG};
    static const std::set<GumboTag> dropped{
        GUMBO_TAG_SCRIPT,   GUMBO_TAG_STYLE,  GUMBO_TAG_IFRAME, GUMBO_TAG_FRAME,    GUMBO_TAG_FRAMESET, GUMBO_TAG_OBJECT,
        GUMBO_TAG_EMBED,    GUMBO_TAG_APPLET, GUMBO_TAG_FORM,   GUMBO_TAG_INPUT,    GUMBO_TAG_BUTTON,   GUMBO_TAG_SELECT,
        GUMBO_TAG_TEXTAREA, GUMBO_TAG_OPTION, GUMBO_TAG_NOSCRIPT, GUMBO_TAG_TEMPLATE, GUMBO_TAG_HEAD,   GUMBO_TAG_TITLE,
        GUMBO_TAG_META,     GUMBO_TAG_LINK,   GUMBO_TAG_BASE,   GUMBO_TAG_SVG,      GUMBO_TAG_MATH};
    struct Step {
        const GumboNode* node; // null: close `tag`
        // Points to gumbo's static tag names, so it needs no copy and no release.
        const char* tag;
        size_t depth;
    };
    size_t elements = 0;
    std::vector<Step> stack;
    auto pushChildren = [&](const GumboNode* n, size_t depth) {
        const GumboVector& kids = n->v.element.children;
        // Pushed last to first, because the stack gives back the latest push first and the text
        // must come out in reading order.
        for (unsigned i = kids.length; i-- > 0;) stack.push_back({static_cast<const GumboNode*>(kids.data[i]), nullptr, depth});
    };
    pushChildren(root, 0);
    while (!stack.empty()) {
        const Step step = stack.back();
        stack.pop_back();
        if (!step.node) {
            out += std::string("</") + step.tag + ">";
            continue;
        }
        const GumboNode* n = step.node;
        if (n->type == GUMBO_NODE_TEXT || n->type == GUMBO_NODE_WHITESPACE || n->type == GUMBO_NODE_CDATA) {
            // Gumbo has already decoded character references, so an encoded less-than sign arrives
            // here as the bare sign and has to be escaped again.
            out += escapeHTML(n->v.text.text ? n->v.text.text : "");
            continue;
        }
        if (n->type != GUMBO_NODE_ELEMENT) continue;
        const GumboElement& e = n->v.element;
        // Leaving without pushing the children drops the whole subtree. An element that is merely
        // not kept still has its children read further down.
        if (e.tag_namespace != GUMBO_NAMESPACE_HTML || dropped.count(e.tag)) continue;
        // Depth counts kept ancestors alone, since an element that is not kept passes its own
        // depth on unchanged. Levels 0 to 199 qualify; an element under 200 kept ancestors gives
        // its text without tags.
        const bool keep = kept.count(e.tag) > 0 && step.depth < kMaxDepth && elements < kMaxElements;
        if (!keep) {
            pushChildren(n, step.depth);
            continue;
        }
        ++elements;
        const char* tag = gumbo_normalized_tagname(e.tag);
        if (e.tag == GUMBO_TAG_IMG) {
            const char* src = attributeOf(e, "src");
            // A picture without a usable address is left out together with its alternative text,
            // though it has already been counted.
            if (!src || !isWebAddress(src)) continue;
            out += "<img src=\"" + escapeHTML(src) + "\"";
            for (const char* name : {"alt", "width", "height"})
                if (const char* v = attributeOf(e, name)) out += std::string(" ") + name + "=\"" + escapeHTML(v) + "\"";
            out += "/>";
            continue;
        }
        out += std::string("<") + tag;
        if (e.tag == GUMBO_TAG_TD || e.tag == GUMBO_TAG_TH)
            for (const char* name : {"colspan", "rowspan"})
                if (const char* v = attributeOf(e, name)) out += std::string(" ") + name + "=\"" + escapeHTML(v) + "\"";
        out += e.tag == GUMBO_TAG_BR ? "/>" : ">";
        // A line break has no closing tag, so no closing step may be pushed for it.
        if (e.tag == GUMBO_TAG_BR) continue;
        // Pushed before the children, so it comes off the stack after the last of them and
        // everything they pushed. Its depth is not read.
        stack.push_back({nullptr, tag, 0});
        pushChildren(n, step.depth + 1);
    }
}

} // namespace

std::optional<std::string> ArticlePage::readTemplateAt(const std::string& path) {
    if (path.empty()) return std::nullopt;
    auto bytes = readFileContents(path);
    if (!bytes || !isValidUTF8(*bytes)) return std::nullopt;
    return bytes;
}

std::optional<std::string> ArticlePage::readTemplate() {
    const std::string& forced = templatePathOverride();
    return readTemplateAt(forced.empty() ? NSBundleResourcePath(kTemplateName, "") : forced);
}

void ArticlePage::setTemplatePathForTests(const std::string& path) { templatePathOverride() = path; }

std::string ArticlePage::sanitizeBody(const std::string& markup) {
    // Without either sign there is no tag or character reference to parse, so the parser can be
    // skipped; the result is still escaped.
    if (markup.find_first_of("<&") == std::string::npos) return escapeHTML(markup); // plain text
    GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, markup.data(), markup.size());
    std::string out;
    if (parsed && parsed->root && parsed->root->type == GUMBO_NODE_ELEMENT) {
        // The parser supplies these elements even when the markup is a bare fragment, so a lone
        // paragraph is found under the body as well.
        const GumboVector& parts = parsed->root->v.element.children; // head and body
        for (unsigned i = 0; i < parts.length; ++i) {
            auto* part = static_cast<const GumboNode*>(parts.data[i]);
            if (part->type == GUMBO_NODE_ELEMENT && part->v.element.tag == GUMBO_TAG_BODY) sanitizeInto(out, part);
        }
    }
    // Nodes and attribute texts end here; out holds its own copies, so it outlives the tree.
    if (parsed) gumbo_destroy_output(&kGumboDefaultOptions, parsed);
    return out;
}

std::string ArticlePage::bodyWithImages(const artTextModel* model) {
    if (!model) return "";
    const std::string& txt = model->txt();
    std::string block;
    const Json& icos = model->icos();
    // The list decides whether there is a picture at all, while the address comes from imgURL. One
    // block is built, so several markers show the same picture.
    if (icos.is_array() && !icos.empty()) {
        const std::string address = ShareFun::makeImageUrlStr(model->imgURL());
        if (isWebAddress(address))
            block = "<div id=\"image\"><img src=\"" + escapeHTML(address) + "\" alt=\"\" width=\"300\"/></div>&nbsp;";
    }
    // Clean the pieces between markers, so a marker is found in the service's own text only.
    std::string body;
    std::size_t from = 0;
    const std::string marker = kImageMarker;
    // For A, marker, B the pieces A and B are cleaned apart and the block goes between them. An
    // element left open in A is therefore closed before the block and does not reach into B.
    // Without a marker the loop is skipped and the whole text is cleaned below.
    for (std::size_t at; (at = txt.find(marker, from)) != std::string::npos; from = at + marker.size()) {
        body += sanitizeBody(txt.substr(from, at - from));
        body += block.empty() ? escapeHTML(marker) : block;
    }
    body += sanitizeBody(txt.substr(from));
    return body;
}

std::string ArticlePage::contentHTML(const artTextModel* model) { return replaceAll(bodyWithImages(model), "\n", "<br/>"); }

std::optional<std::string> ArticlePage::render(const std::optional<std::string>& tmpl, const artTextModel* model) {
    if (!tmpl) return std::nullopt;
    // A null model gives four empty texts and still a page; a missing template is what gives no
    // page.
    const std::string title = model ? escapeHTML(model->titles()) : "";
    const std::string ptime = model ? escapeHTML(model->pubt()) : "";
    const std::string content = contentHTML(model);
    const std::string image = model ? escapeHTML(model->imgURL()) : "";
    // The pointers refer to the locals above, which must outlive the loop; this spares a copy of
    // the content.
    const std::pair<std::string, const std::string*> fills[] = {
        {"{$title}", &title}, {"{$ptime}", &ptime}, {"{$content}", &content}, {"{$imgURL}", &image}};
    // One pass over the template: inserted texts are never searched again.
    const std::string& t = *tmpl;
    std::string out;
    std::size_t from = 0;
    // Each round fills the earliest placeholder left. In "T {$ptime} {$title}" the first hit is at
    // 2; after its 8 characters the search goes on from 10 and finds the title. A placeholder that
    // occurs twice is filled twice.
    while (true) {
        std::size_t best = std::string::npos;
        const std::pair<std::string, const std::string*>* hit = nullptr;
        for (const auto& f : fills) {
            std::size_t at = t.find(f.first, from);
            // npos is the largest value of the type, so a failed search cannot win here, and hit
            // stays null once no placeholder is left.
            if (at < best) best = at, hit = &f;
        }
        if (!hit) break;
        out.append(t, from, best - from);
        out += *hit->second;
        from = best + hit->first.size();
    }
    out.append(t, from, std::string::npos);
    return out;
}

std::string ArticlePage::imageInserString() const { return bodyWithImages(m_textModel.get()); }

std::optional<std::string> ArticlePage::htmlFilePathByTemplate() const { return render(m_articleTemplate, m_textModel.get()); }

Ref<artTextModel> ArticlePage::modelFromDictionary(const Json& article, const std::string& imageKey) {
    auto model = make<artTextModel>();
    model->setTitles(ReplyFields::text(article, "title"));
    model->setTxt(ReplyFields::text(article, "txt"));
    model->setPubt(ReplyFields::text(article, "pubt"));
    // Starts as an empty array, so the record holds an array even when imageKey is empty, absent
    // from the article or of another type.
    Json images = Json::array();
    if (article.is_object() && !imageKey.empty()) {
        auto it = article.find(imageKey);
        if (it != article.end() && it->is_array()) images = *it;
    }
    model->setIcos(images);
    if (!images.empty()) model->setImgURL(ReplyFields::text(images[0], "src"));
    return model;
}

// The result tells the web view whether to go on. A tapped link of another scheme, such as mailto,
// is refused and opens nothing.
bool ArticlePage::allowLoad(const NSURLRequest& request, UIWebViewNavigationType type) {
    if (type != UIWebViewNavigationTypeLinkClicked) return true;
    if (isWebAddress(request.URL())) ShareFun::openUrl(request.URL());
    return false;
}

void ArticlePage::setUpArticleView(const Ref<UIView>& parent, CGRect frame, const Ref<UIWebViewDelegate>& delegate) {
    m_articleTemplate = readTemplate();
    m_webView = make<UIWebView>(frame);
    m_webView->setBackgroundColor(UIColor::colorWithWhite_alpha(1, 0.5));
    m_webView->setOpaque(false);
    m_webView->setScalesPageToFit(true);
    m_webView->setScriptsEnabled(false);
    m_webView->setDelegate(delegate);
    parent->addSubview(m_webView);
}

bool ArticlePage::loadArticle() {
    auto html = htmlFilePathByTemplate();
    // Also covers a call made before setUpArticleView, when there is neither template nor view.
    if (!html || !m_webView) return false;
    m_webView->loadHTMLString_baseURL(*html, "");
    return true;
}
