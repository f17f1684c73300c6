// The article page built from the template: escaping, image blocks, line breaks and the
// one-pass filling of the placeholders.
#include "ArticlePage.h"
#include "ClientTestSupport.h"
#include "setting.h"

#include <gtest/gtest.h>
#include <gumbo.h>

#include <fstream>

namespace {

// The letter and brackets round each placeholder show which value landed where, so a whole page
// can be compared as one string.
const std::string kTemplate = "T[{$title}] P[{$ptime}] C[{$content}] I[{$imgURL}]";

// The image address is taken from the first picture, and only when icos is a list with something
// in it. With Json() or an empty list it keeps the model's initial value.
Ref<artTextModel> article(const std::string& title, const std::string& txt, const std::string& pubt, Json icos) {
    auto m = make<artTextModel>();
    m->setTitles(title);
    m->setTxt(txt);
    m->setPubt(pubt);
    m->setIcos(icos);
    if (icos.is_array() && !icos.empty()) m->setImgURL(icos[0].value("src", ""));
    return m;
}

// The expected markup for one image, matched byte for byte. The address goes in as it stands, so
// callers pass it already escaped.
std::string block(const std::string& address) {
    return "<div id=\"image\"><img src=\"" + address + "\" alt=\"\" width=\"300\"/></div>&nbsp;";
}

class ArticlePageTest : public ::testing::Test {
protected:
    void SetUp() override { setting::sharedSetting()->setFs("http://files.test/fs"); }
    TestHome home;
};

TEST_F(ArticlePageTest, RendersEveryCaseOfTheTable) {
    const Json two = Json::array({Json{{"src", "/a.jpg"}}, Json{{"src", "/b.jpg"}}});
    // An unescaped quote here would end the src attribute early; the ampersand and angle brackets
    // have to be escaped too, each once.
    const Json quoted = Json::array({Json{{"src", "/x\".jpg?a=1&b=<2>"}}});
    struct Case {
        const char* what;
        Ref<artTextModel> model;
        std::string expected;
    } cases[] = {
        {"two markers and two images: the first image at both", article("t", "a<-img->b<-img->c", "p", two),
         "T[t] P[p] C[a" + block("http://files.test/fs/a.jpg") + "b" + block("http://files.test/fs/a.jpg") + "c] I[/a.jpg]"},
        {"a marker without images stays as text", article("t", "a<-img->b", "p", Json::array()),
         "T[t] P[p] C[a&lt;-img-&gt;b] I[]"},
        {"CRLF keeps the carriage return", article("t", "a\r\nb\n", "p", Json()), "T[t] P[p] C[a\r<br/>b<br/>] I[]"},
        {"title and time show markup as text; the body keeps its bold", article("<script>\"x\"</script>", "<b>'&'</b>", "\"9\"", Json()),
         "T[&lt;script&gt;&quot;x&quot;&lt;/script&gt;] P[&quot;9&quot;] C[<b>&#39;&amp;&#39;</b>] I[]"},
        {"the image address is escaped in the attribute", article("t", "<-img->", "p", quoted),
         "T[t] P[p] C[" + block("http://files.test/fs/x&quot;.jpg?a=1&amp;b=&lt;2&gt;") +
             "] I[/x&quot;.jpg?a=1&amp;b=&lt;2&gt;]"},
        {"a placeholder in the title is text", article("{$content}", "body", "{$ptime}", Json()),
         "T[{$content}] P[{$ptime}] C[body] I[]"},
        {"no publication time", article("t", "b", "", Json()), "T[t] P[] C[b] I[]"},
        {"no record at all", nullptr, "T[] P[] C[] I[]"},
    };
    // A missing page becomes "(none)", which no case expects, so it fails with a readable
    // difference. The last case passes a null model and still gets a page with empty values. In
    // the placeholder case, filling one value after another would turn the title "{$content}" into
    // "body"; a single pass leaves it alone.
    for (const Case& c : cases) EXPECT_EQ(ArticlePage::render(kTemplate, c.model.get()).value_or("(none)"), c.expected) << c.what;
}

TEST_F(ArticlePageTest, ImageBlockOnlyForWebAddresses) {
    const Json one = Json::array({Json{{"src", "/a.jpg"}}});
    // None of these gives the joined address a web scheme; the empty one leaves just "/a.jpg". The
    // marker then stays in the body as escaped text, as it does when there are no images.
    for (const char* fs : {"file:///etc", "javascript:alert(1)//", ""}) {
        setting::sharedSetting()->setFs(fs);
        EXPECT_EQ(ArticlePage::contentHTML(article("t", "x<-img->", "p", one).get()), "x&lt;-img-&gt;") << fs;
    }
    // The scheme is matched without regard to case, and the address is written out with its
    // capitals kept.
    setting::sharedSetting()->setFs("HTTPS://files.test");
    EXPECT_EQ(ArticlePage::contentHTML(article("t", "<-img->", "p", one).get()), block("HTTPS://files.test/a.jpg"));
}

TEST_F(ArticlePageTest, RenderingTwiceGivesTheSamePageAndKeepsTheRecord) {
    struct Page : ArticlePage {};
    Page page;
    page.setMArticleTemplate(kTemplate);
    page.setTextModel(article("t", "a\n<-img->", "p", Json::array({Json{{"src", "/a.jpg"}}})));
    const auto first = page.htmlFilePathByTemplate();
    // At this stage the image is in place but the newline is still a newline: line breaks are not
    // converted in this string.
    EXPECT_EQ(page.imageInserString(), "a\n" + block("http://files.test/fs/a.jpg"));
    EXPECT_EQ(page.htmlFilePathByTemplate(), first);
    // The filled body is not written back to the record. If it were, the marker would be gone and
    // the next rendering would start from markup instead of the article's text.
    EXPECT_EQ(page.textModel()->txt(), "a\n<-img->");
}

TEST_F(ArticlePageTest, TemplateMissingOrNotUtf8GivesNoPage) {
    EXPECT_FALSE(ArticlePage::render(std::nullopt, article("t", "b", "p", Json()).get()));
    EXPECT_FALSE(ArticlePage::readTemplateAt(home.path() + "/none.txt"));
    const std::string bad = home.path() + "/bad.txt";
    // The bytes 0xff and 0xfe never occur in valid UTF-8. The stream is a temporary, so the file
    // is flushed and closed at the end of this statement, before it is read.
    std::ofstream(bad) << "<p>\xff\xfe{$title}</p>";
    EXPECT_FALSE(ArticlePage::readTemplateAt(bad));

    // The packaged template is UTF-8 HTML with all four placeholders.
    const auto packaged = ArticlePage::readTemplate();
    ASSERT_TRUE(packaged);
    for (const char* p : {"{$title}", "{$ptime}", "{$content}", "{$imgURL}"}) EXPECT_NE(packaged->find(p), std::string::npos) << p;
    // The cleaning of bodies does not cover the template's own markup, so that is checked here.
    EXPECT_EQ(packaged->find("<script"), std::string::npos);
}

TEST_F(ArticlePageTest, ArticleDictionaryOfWrongTypesReadsAsEmpty) {
    // The second argument names the field that holds the pictures. A boolean title, a list as text
    // and a string in place of the picture list each read as empty instead of throwing.
    auto m = ArticlePage::modelFromDictionary(Json{{"title", false}, {"txt", Json::array()}, {"imgs", "x"}}, "imgs");
    EXPECT_EQ(m->titles(), "");
    EXPECT_EQ(m->txt(), "");
    EXPECT_EQ(m->imgURL(), "");
    m = ArticlePage::modelFromDictionary(Json{{"imgs", Json::array({Json{{"src", "/1.jpg"}}, Json{{"src", "/2.jpg"}}})}}, "imgs");
    EXPECT_EQ(m->imgURL(), "/1.jpg");
    // A list where the record should be still gives a model, with no pictures.
    EXPECT_TRUE(ArticlePage::modelFromDictionary(Json::array(), "icos")->icos().empty());
}

} // namespace

// Bodies as the service writes them: what a reader needs stays, anything that would run,
// restyle the page or lead elsewhere goes.
TEST_F(ArticlePageTest, BodiesKeepTheirMarkupButNothingThatRuns) {
    struct Case {
        const char* name;
        std::string body;
        std::string text;               // the page's text
        std::vector<std::string> tags;  // the body's elements, in document order
    };
    // Some expectations need a second look. The text inside an iframe goes with it, while a link
    // loses its element but keeps its words, even with a plain web address. "tbody" is listed
    // though no body writes it, because an HTML5 parser adds it. Of the three pictures only the
    // one with a web address is left.
    const Case cases[] = {
        {"paragraphs, breaks and bold", "<p>第一段<b>粗</b></p><p>第二<br>行<i>斜</i></p>", "第一段粗第二行斜",
         {"p", "b", "p", "br", "i"}},
        {"script and style", "<p>甲</p><script>alert(1)</script><style>p{color:red}</style>", "甲", {"p"}},
        {"an iframe and a form", "<iframe src=\"http://x.cn/\">框</iframe><form action=x><input name=a></form>乙", "乙", {}},
        {"an onclick", "<div onclick=\"steal()\" style=\"position:fixed\" class=x>丙</div>", "丙", {"div"}},
        {"a javascript: link and a plain one", "<a href=\"javascript:alert(1)\">丁</a><a href=\"http://x.cn/\">戊</a>", "丁戊", {}},
        {"tables and pictures", "<table><tr><td colspan=2 onmouseover=x>格</td></tr></table><img src=\"http://p.cn/a.jpg\" onerror=x>"
                                "<img src=\"javascript:x\"><img src=\"file:///etc/passwd\">",
         "格", {"table", "tbody", "tr", "td", "img"}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The template holds nothing but the body's placeholder, so each element found below the
        // body tag comes from the article.
        auto page = ArticlePage::render(std::string("<html><body>{$content}</body></html>"), article("t", c.body, "p", Json()).get());
        ASSERT_TRUE(page);
        // Read as a browser reads it (an HTML5 parser): the body's text and its elements.
        GumboOutput* parsed = gumbo_parse_with_options(&kGumboDefaultOptions, page->data(), page->size());
        ASSERT_TRUE(parsed);
        const GumboNode* body = nullptr;
        // The parser's root is the html element, whose head comes before the body, so the children
        // are searched instead of taking the first.
        for (unsigned i = 0; i < parsed->root->v.element.children.length && !body; ++i) {
            auto* n = static_cast<const GumboNode*>(parsed->root->v.element.children.data[i]);
            if (n->type == GUMBO_NODE_ELEMENT && n->v.element.tag == GUMBO_TAG_BODY) body = n;
        }
        ASSERT_TRUE(body);
        std::string text;
        std::vector<std::string> tags;
        // A walk with an explicit stack in place of recursion, starting at the body itself.
        std::vector<const GumboNode*> stack{body};
        while (!stack.empty()) {
            const GumboNode* n = stack.back();
            stack.pop_back();
            if (n->type != GUMBO_NODE_ELEMENT) {
                // Comments carry text as well, but a reader does not see it, so it is left out.
                if (n->type != GUMBO_NODE_COMMENT) text += n->v.text.text;
                continue;
            }
            const GumboElement& e = n->v.element;
            if (n != body) {
                // The name is empty for a tag the parser does not know, so an unknown element
                // would show up as an extra entry and fail the comparison.
                tags.push_back(gumbo_normalized_tagname(e.tag));
                for (unsigned i = 0; i < e.attributes.length; ++i) {
                    auto* a = static_cast<const GumboAttribute*>(e.attributes.data[i]);
                    const std::string k = a->name, v = a->value;
                    // The parser lowers attribute names, so this prefix test also catches a
                    // handler written in capitals. rfind from position 0 matches only at the
                    // start.
                    EXPECT_NE(k.rfind("on", 0), 0u) << k;
                    EXPECT_NE(k, "style");
                    if (k == "src" || k == "href") { EXPECT_EQ(v.rfind("http", 0), 0u) << v; }
                }
            }
            // Pushed last to first, so the first child is popped next and text and tags come out
            // in document order: "p", "b", "p" for the opening of the first case.
            for (unsigned i = e.children.length; i-- > 0;) stack.push_back(static_cast<const GumboNode*>(e.children.data[i]));
        }
        // The nodes belong to the parser's output and are gone after this. The text and tag names
        // compared below are copies.
        gumbo_destroy_output(&kGumboDefaultOptions, parsed);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(tags, c.tags);
    }
}
