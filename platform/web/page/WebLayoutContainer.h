#pragma once
// litehtml's container for the web view's pages: fonts measured and text drawn with pango,
// boxes, borders and pictures drawn with cairo, words split for Chinese line breaking, and
// pictures and linked style sheets as the page's owner hands them in. WebLayout holds one
// for each page and reads its state directly.
#include "CGGeometry.h"
#include "UIImage.h"

#include <litehtml/litehtml.h>

#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

typedef struct _cairo cairo_t;
typedef struct _PangoContext PangoContext;
typedef struct _PangoLayout PangoLayout;
struct WebFont;

class WebLayoutContainer : public litehtml::document_container {
public:
    WebLayoutContainer();
    ~WebLayoutContainer();

    litehtml::document::ptr m_document;
    // The page loaded before, when its owner frees it later (WebLayout::setKeepsOldPage).
    litehtml::document::ptr m_oldDocument;
    bool m_keepsOldPage = false;
    std::string m_base;
    std::map<std::string, std::string> m_styleSheets;
    std::map<std::string, Ref<UIImage>> m_images; // null: loading or failed
    std::function<void(const std::string&)> m_imageRequest;
    std::vector<WebFont*> m_fonts;
    PangoContext* m_pango;
    PangoLayout* m_measure;
    std::vector<litehtml::position> m_clips;
    int m_viewWidth = 320, m_viewHeight = 480;
    bool m_rendered = false; // laid out for the view size above
    std::size_t m_bytes = 0;  // of the page's markup

    bool keepsLayouts() const;

    std::string resolve(const char* src, const char* base) const;

    void applyClips(cairo_t* cr);

    // document_container
    litehtml::uint_ptr create_font(const char* faceName, int size, int weight, litehtml::font_style italic,
                                   unsigned int decoration, litehtml::font_metrics* fm) override;
    void delete_font(litehtml::uint_ptr h) override;
    int text_width(const char* text, litehtml::uint_ptr h) override;
    void draw_text(litehtml::uint_ptr hdc, const char* text, litehtml::uint_ptr h, litehtml::web_color color,
                   const litehtml::position& pos) override;
    int pt_to_px(int pt) const override;
    int get_default_font_size() const override;
    const char* get_default_font_name() const override;
    void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker& marker) override;
    Ref<UIImage> imageFor(const char* src, const char* base);
    void load_image(const char* src, const char* base, bool redraw) override;
    void get_image_size(const char* src, const char* base, litehtml::size& sz) override;
    void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint& bg) override;
    void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders& b, const litehtml::position& p, bool) override;
    void set_caption(const char*) override;
    void set_base_url(const char* url) override;
    void link(const std::shared_ptr<litehtml::document>&, const litehtml::element::ptr&) override;
    void on_anchor_click(const char*, const litehtml::element::ptr&) override;
    void set_cursor(const char*) override;
    void transform_text(litehtml::tstring& text, litehtml::text_transform tt) override;
    void import_css(litehtml::tstring& text, const litehtml::tstring& url, litehtml::tstring& baseurl) override;
    void set_clip(const litehtml::position& pos, const litehtml::border_radiuses&, bool, bool) override;
    void del_clip() override;
    void get_client_rect(litehtml::position& client) const override;
    std::shared_ptr<litehtml::element> create_element(const char*, const litehtml::string_map&,
                                                      const std::shared_ptr<litehtml::document>&) override;
    void get_media_features(litehtml::media_features& media) const override;
    // Words for line breaking: runs between spaces, and, in Chinese and Japanese text, each
    // character, except that closing punctuation stays with the character before it and
    // opening punctuation with the one after it, so neither starts or ends a line wrongly.
    void split_text(const char* text, const std::function<void(const litehtml::tchar_t*)>& on_word,
                    const std::function<void(const litehtml::tchar_t*)>& on_space) override;
    static char32_t decodeUTF8(const char*& p);
    static bool isWide(char32_t c);
    static bool isClosing(char32_t c);
    static bool isOpening(char32_t c);
    static bool breakBetween(char32_t before, char32_t after);

    void get_language(litehtml::tstring& language, litehtml::tstring& culture) const override;

    // The default style sheet, parsed once: documents only read it.
    static litehtml::context& defaultContext();
    static CGRect rectOf(const litehtml::position& p);
};
