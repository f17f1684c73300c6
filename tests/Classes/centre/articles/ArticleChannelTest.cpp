// An article channel opened as the tools page opens it: ten titles, ten more per tap on the
// last row, an article page with its picture; bad and empty replies.
#include "HomeStackTest.h"
#include "Information.h"
#include "MoreInfoViewController.h"
#include "ProgressOverlay.h"
#include "TqwxVC.h"

#include <set>

namespace {

class ArticleChannelTest : public HomeStackTest {
protected:
    Ref<TqwxVC> openChannel(const std::string& name, const std::string& id) {
        auto screen = make<TqwxVC>();
        push(screen);
        screen->setTitle(name);
        screen->getInfoWithChannel_andID(name, id);
        settle();
        return screen;
    }
    static void tapRow(const Ref<Information>& info, long row) {
        auto table = info->m_tableView();
        table->selectRowAtIndexPath_animated_scrollPosition(NSIndexPath::indexPathForRow_inSection(row, 0), false,
                                                            UITableViewScrollPositionNone);
        info->tableView_didSelectRowAtIndexPath(table.get(), NSIndexPath::indexPathForRow_inSection(row, 0));
    }
};

TEST_F(ArticleChannelTest, TitlesGrowByTenAndAnArticleOpensWithItsPicture) {
    auto screen = openChannel("天气资讯", "1");
    EXPECT_TRUE(menuHidden());
    auto info = screen->information();
    ASSERT_TRUE(info);
    EXPECT_EQ(info->m_titleModelArr().size(), 10u);
    auto table = info->m_tableView();
    EXPECT_EQ(table->numberOfRowsInSection(0), 11);
    EXPECT_EQ(table->rectForRowAtIndexPath(NSIndexPath::indexPathForRow_inSection(10, 0)).size.height, 40);

    // The last row asks for ten more: 20, then the channel's 23.
    tapRow(info, 10);
    settle();
    EXPECT_EQ(info->m_titleModelArr().size(), 20u);
    tapRow(info, 20);
    settle();
    EXPECT_EQ(info->m_titleModelArr().size(), 23u);
    EXPECT_EQ(service->requestCount("art_title"), 3);
    shot("article-list.png");

    // A title opens its article with the channel's name as the title.
    const std::string title = info->m_titleModelArr()[0]->title();
    tapRow(info, 0);
    settle();
    auto page = std::dynamic_pointer_cast<MoreInfoViewController>(top());
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->titleLabel());
    EXPECT_EQ(page->titleLabel()->text(), "天气资讯");
    ASSERT_TRUE(page->textModel());
    EXPECT_EQ(page->textModel()->titles(), title);
    ASSERT_TRUE(page->mConentWebView());
    EXPECT_FALSE(page->mConentWebView()->scriptsEnabled());
    const std::string shown = page->mConentWebView()->pageText();
    EXPECT_NE(shown.find(title), std::string::npos);
    bool picture = false;
    for (const std::string& src : page->mConentWebView()->pageImages())
        picture = picture || src.find("/files/img/article/") != std::string::npos;
    EXPECT_TRUE(picture);
    EXPECT_FALSE(ProgressOverlay::HUDForView(page->view()));
    shot("article.png");

    // Back to the list, back to the tools: the menu returns when the channel screen goes.
    page->leftBtn(nullptr);
    settle();
    EXPECT_EQ(top(), screen);
    Weak<TqwxVC> weak = screen;
    screen->backAction();
    screen.reset();
    info.reset();
    table.reset();
    page.reset();
    settle();
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(menuHidden());
}

TEST_F(ArticleChannelTest, SevenArticlesAskForSeventeenAndEmptyOrBadRepliesKeepTheList) {
    auto titles = [](const char* count) {
        return envelope("art_title", Json{{"channel", "2"}, {"page", "1"}, {"count", count}});
    };
    // An empty first reply: no rows, not even the "more" row.
    cacheReply(titles("10"), reply("art_title", Json{{"titles", Json::array()}}));
    auto screen = openChannel("科普知识", "2");
    auto info = screen->information();
    EXPECT_EQ(info->m_tableView()->numberOfRowsInSection(0), 0);

    // Seven titles: tapping "more" asks for 17 (answered here from the cache) and shows the same 7.
    Json seven = Json::array();
    for (int i = 0; i < 7; ++i)
        seven.push_back(Json{{"title", "t" + std::to_string(i)}, {"pubt", "2026-07-15 08:00"}, {"tid", "x" + std::to_string(i)}});
    cacheReply(titles("10"), reply("art_title", Json{{"titles", seven}}));
    cacheReply(titles("17"), reply("art_title", Json{{"titles", seven}}));
    info->getInformation_withCount("2", "10");
    settle();
    EXPECT_EQ(info->m_tableView()->numberOfRowsInSection(0), 8);
    tapRow(info, 7);
    settle();
    EXPECT_EQ(info->m_titleModelArr().size(), 7u);
    EXPECT_EQ(service->requestCount("art_title"), 0);

    // A list of the wrong type, or a reply without "b", keeps the list and says there is no data.
    for (const Json& bad : {reply("art_title", Json{{"titles", "none"}}), Json{{"h", {{"is", "1"}}}}}) {
        panels.messages.clear();
        cacheReply(titles("10"), bad);
        info->getInformation_withCount("2", "10");
        settle();
        EXPECT_EQ(info->m_titleModelArr().size(), 7u);
        EXPECT_EQ(panels.messages, std::vector<std::string>{"暂无数据"});
    }
}

TEST_F(ArticleChannelTest, ArticlePageImagesAndRepliesWithoutBody) {
    const Json three = Json::array({Json{{"src", "/img/article/1.jpg"}}, Json{{"src", "/img/article/2.jpg"}},
                                    Json{{"src", "/img/article/3.jpg"}}});
    struct Case {
        const char* what;
        Json reply;
        int images;      // image blocks in the page
        bool markerText; // the marker left as text
        bool noData;     // "暂无数据" shown
    } cases[] = {
        {"three pictures: only the first, at every marker",
         reply("art_txt", Json{{"title", "甲"}, {"txt", "a<-img->b<-img->"}, {"pubt", "p"}, {"imgs", three}}), 2, false, false},
        {"no pictures: the marker stays as text", reply("art_txt", Json{{"title", "乙"}, {"txt", "a<-img->b"}, {"pubt", "p"}}), 0,
         true, false},
        {"a reply without b: the empty record", Json{{"h", {{"is", "1"}, {"pt", "art_txt"}}}}, 0, false, true},
    };
    int n = 0;
    for (const Case& c : cases) {
        panels.messages.clear();
        const std::string tid = "a" + std::to_string(n++);
        cacheReply(envelope("art_txt", Json{{"tid", tid}}), c.reply);
        auto page = make<MoreInfoViewController>();
        page->updateData(tid);
        page->setM_channel("天气资讯");
        push(page);
        settle();
        int images = 0;
        std::set<std::string> sources;
        for (const std::string& src : page->mConentWebView()->pageImages()) ++images, sources.insert(src);
        EXPECT_EQ(images, c.images) << c.what;
        if (images) {
            EXPECT_EQ(sources, std::set<std::string>{setting::sharedSetting()->fs() + "/img/article/1.jpg"}) << c.what;
        }
        EXPECT_EQ(page->mConentWebView()->pageText().find("<-img->") != std::string::npos, c.markerText) << c.what;
        EXPECT_EQ(!panels.messages.empty(), c.noData) << c.what;
        EXPECT_FALSE(ProgressOverlay::HUDForView(page->view())) << c.what;
        nav->popViewControllerAnimated(false);
        settle();
    }
    EXPECT_EQ(service->requestCount("art_txt"), 0);
}

} // namespace
