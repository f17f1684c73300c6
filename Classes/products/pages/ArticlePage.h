#pragma once
// What the article screens share: the packaged page template, the article record and the
// page built from them. Every service text is HTML-escaped where it enters the page, so a
// title, body or address shows as text and never as markup or as a placeholder; the body's
// image markers become the image block of the first picture (only for an http or https
// address) and its line feeds become line breaks. The record keeps the service's texts, so
// building the page twice gives the same page.
#include "UIWebView.h"
#include "artTextModel.h"

#include <optional>
#include <string>

class ArticlePage {
public:
    virtual ~ArticlePage() = default;

    static constexpr const char* kTemplateName = "ShowArtileTemplate.txt";
    static constexpr const char* kImageMarker = "<-img->";

    // The packaged template, or nothing when the file is missing or not UTF-8.
    static std::optional<std::string> readTemplate();
    // The same from a given file (tests).
    static std::optional<std::string> readTemplateAt(const std::string& path);
    // Tests: where readTemplate looks (empty: the bundle's resource).
    static void setTemplatePathForTests(const std::string& path);

    // The service's markup of a body reduced to what an article shows: paragraphs, line
    // breaks, bold and italic, spans, divisions and tables without attributes, pictures with
    // an http(s) address; the text of other elements, and no script, style, frame, form,
    // event attribute or link.
    static std::string sanitizeBody(const std::string& markup);
    // The body cleaned, with the image block at every marker (see contentHTML).
    static std::string bodyWithImages(const artTextModel* model);
    // The body as it goes into the page: cleaned, the image block at every marker when the
    // record has pictures with an http(s) address (else the marker stays as text), line
    // feeds as "<br/>".
    static std::string contentHTML(const artTextModel* model);
    // The template with its four placeholders filled in one pass; nothing without a template.
    static std::optional<std::string> render(const std::optional<std::string>& tmpl, const artTextModel* model);

    // The record's body with the image block in place of its markers (escaped, before the
    // line breaks); the record itself is left as the service sent it.
    std::string imageInserString() const;
    // The finished page from the template and the record; nothing without a template.
    std::optional<std::string> htmlFilePathByTemplate() const;

    const std::optional<std::string>& mArticleTemplate() const { return m_articleTemplate; }
    void setMArticleTemplate(const std::optional<std::string>& t) { m_articleTemplate = t; }
    const Ref<artTextModel>& textModel() const { return m_textModel; }
    void setTextModel(const Ref<artTextModel>& m) { m_textModel = m; }
    const Ref<UIWebView>& mConentWebView() const { return m_webView; }

    // A record from an article dictionary: "title", "txt", "pubt" and the image list under
    // imageKey (imgURL from its first entry's "src"); wrong types read as empty.
    static Ref<artTextModel> modelFromDictionary(const Json& article, const std::string& imageKey);

    // Link policy of the article pages: loads asked for by the view itself go ahead; a
    // tapped link is never followed in the page: http(s) opens in the system browser.
    static bool allowLoad(const NSURLRequest& request, UIWebViewNavigationType type);

protected:
    // Reads the template and makes the page's web view (white at alpha 0.5, not opaque,
    // scaled to fit, no page scripts) in frame, added to parent.
    void setUpArticleView(const Ref<UIView>& parent, CGRect frame, const Ref<UIWebViewDelegate>& delegate);
    // Loads the page, or nothing when there is no template (the page stays blank).
    // True when a page was loaded.
    bool loadArticle();

    std::optional<std::string> m_articleTemplate;
    Ref<artTextModel> m_textModel;
    Ref<UIWebView> m_webView;
};
