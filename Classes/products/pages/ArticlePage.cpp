#include "ArticlePage.h"

#include "NSPaths.h"
#include "NSString.h"
#include "ReplyFields.h"
#include "ShareFun.h"
#include "UIColor.h"
#include "WebDOM.h"

#include <set>

namespace {

std::string& templatePathOverride() {
    static std::string path;
    return path;
}

std::string replaceAll(const std::string& text, const std::string& what, const std::string& with) {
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
// no attribute but a picture's address, text and size, or a cell's span, survives.
void sanitizeInto(std::string& out, const WebNode* n) {
    static const std::set<std::string> kept{"p", "br", "b", "strong", "i", "em", "span", "div", "table", "thead",
                                            "tbody", "tfoot", "tr", "td", "th", "caption", "img"};
    static const std::set<std::string> dropped{"script", "style", "iframe", "frame", "frameset", "object", "embed",
                                               "applet", "form", "input", "button", "select", "textarea", "option",
                                               "noscript", "template", "head", "title", "meta", "link", "base", "svg", "math"};
    if (n->kind == WebNode::Text) {
        out += escapeHTML(n->text);
        return;
    }
    if (n->kind != WebNode::Element || dropped.count(n->tag)) return;
    const bool keep = kept.count(n->tag) > 0;
    if (keep) {
        if (n->tag == "img") {
            const std::string* src = n->attribute("src");
            if (!src || !isWebAddress(*src)) return;
            out += "<img src=\"" + escapeHTML(*src) + "\"";
            for (const char* name : {"alt", "width", "height"})
                if (const std::string* v = n->attribute(name)) out += std::string(" ") + name + "=\"" + escapeHTML(*v) + "\"";
            out += "/>";
            return;
        }
        out += "<" + n->tag;
        if (n->tag == "td" || n->tag == "th")
            for (const char* name : {"colspan", "rowspan"})
                if (const std::string* v = n->attribute(name)) out += std::string(" ") + name + "=\"" + escapeHTML(*v) + "\"";
        out += n->tag == "br" ? "/>" : ">";
        if (n->tag == "br") return;
    }
    for (const auto& c : n->children) sanitizeInto(out, c.get());
    if (keep) out += "</" + n->tag + ">";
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
    if (markup.find_first_of("<&") == std::string::npos) return escapeHTML(markup); // plain text
    WebDOM dom;
    dom.parse(markup);
    std::string out;
    if (const WebNode* body = dom.body())
        for (const auto& c : body->children) sanitizeInto(out, c.get());
    return out;
}

std::string ArticlePage::bodyWithImages(const artTextModel* model) {
    if (!model) return "";
    const std::string& txt = model->txt();
    std::string block;
    const Json& icos = model->icos();
    if (icos.is_array() && !icos.empty()) {
        const std::string address = ShareFun::makeImageUrlStr(model->imgURL());
        if (isWebAddress(address))
            block = "<div id=\"image\"><img src=\"" + escapeHTML(address) + "\" alt=\"\" width=\"300\"/></div>&nbsp;";
    }
    // Clean the pieces between markers, so a marker is found in the service's own text only.
    std::string body;
    std::size_t from = 0;
    const std::string marker = kImageMarker;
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
    const std::string title = model ? escapeHTML(model->titles()) : "";
    const std::string ptime = model ? escapeHTML(model->pubt()) : "";
    const std::string content = contentHTML(model);
    const std::string image = model ? escapeHTML(model->imgURL()) : "";
    const std::pair<std::string, const std::string*> fills[] = {
        {"{$title}", &title}, {"{$ptime}", &ptime}, {"{$content}", &content}, {"{$imgURL}", &image}};
    // One pass over the template: inserted texts are never searched again.
    const std::string& t = *tmpl;
    std::string out;
    std::size_t from = 0;
    while (true) {
        std::size_t best = std::string::npos;
        const std::pair<std::string, const std::string*>* hit = nullptr;
        for (const auto& f : fills) {
            std::size_t at = t.find(f.first, from);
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
    Json images = Json::array();
    if (article.is_object() && !imageKey.empty()) {
        auto it = article.find(imageKey);
        if (it != article.end() && it->is_array()) images = *it;
    }
    model->setIcos(images);
    if (!images.empty()) model->setImgURL(ReplyFields::text(images[0], "src"));
    return model;
}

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
    if (!html || !m_webView) return false;
    m_webView->loadHTMLString_baseURL(*html, "");
    return true;
}
