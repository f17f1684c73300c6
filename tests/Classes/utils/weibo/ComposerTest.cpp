// The share composer: the length count with its counter and share button, and the posts and
// their results against the stand-ins of the three networks.
#include "WeiboFixture.h"

#include "Keychain.h"
#include "NSPaths.h"
#include "UIColor.h"
#include "myImageSeeView.h"

#include <fstream>
#include <sstream>

namespace {

// n counts copies, not bytes: repeat("晴", 140) is 140 characters but 420 bytes of UTF-8, which is
// how the tests below reach the limit exactly. A count of zero or less gives an empty string.
std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Binary mode keeps the bytes as they lie on disk, so the result can be compared with a posted
// picture. A file that can't be opened gives an empty string rather than an error, so a caller
// must check for emptiness before it uses the result as a reference.
std::string fileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(WordCount, CountsWideUnitsWholeAndTheRestHalf) {
    struct Case {
        std::string text;
        int count;
    } cases[] = {
        {"", 0},          {"   ", 0},  {" \t ", 0},       {repeat("晴", 140), 140}, {repeat("晴", 141), 141},
        {repeat("a", 280), 140}, {repeat("a", 281), 141}, {"a b", 2}, {"多云 abcd", 5}, {"a\tb", 2},
        {"é", 1},         {"\xc2\xa0", 1}, // a no-break space is a wide unit, not a blank
        {"😀", 2},        // two UTF-16 units
    };
    for (const auto& c : cases) EXPECT_EQ(weiboVC::wordCount(c.text), c.count) << "\"" << c.text << "\"";
}

class ComposerTest : public WeiboTest {};

// The limit is 140 counted units. Up to it the label shows what is left (140 − 5 = 135), beyond it
// the excess (141 − 140 = 1). The button needs a count from 1 to 140: blanks leave all 140 free
// and still disable it, while exactly 140 units with 0 left enable it.
TEST_F(ComposerTest, CounterAndShareButtonFollowTheText) {
    auto vc = presentComposer(1, repeat("晴", 141));
    // Already too long when it opens.
    EXPECT_EQ(vc->countLabel()->text(), "已经超过1字");
    EXPECT_EQ(vc->countLabel()->textColor(), UIColor::redColor());
    EXPECT_FALSE(vc->shareBtn()->isEnabled());
    struct Case {
        std::string text, counter;
        bool enabled;
    } cases[] = {{"  ", "还可以输入140字", false},
                 {repeat("晴", 140), "还可以输入0字", true},
                 {repeat("a", 281), "已经超过1字", false},
                 {"多云 abcd", "还可以输入135字", true}};
    for (const auto& c : cases) {
        vc->textView()->setText(c.text);
        // In UIKit, setting the text from code does not notify the delegate, so the test makes the
        // call that typing would cause.
        vc->textViewDidChange(vc->textView().get());
        EXPECT_EQ(vc->countLabel()->text(), c.counter) << c.text;
        EXPECT_EQ(vc->shareBtn()->isEnabled(), c.enabled) << c.text;
    }
    // This holds because the last row is within the limit: the label went red on opening and must
    // turn white again. Keep a row that fits at the end of the table.
    EXPECT_EQ(vc->countLabel()->textColor(), UIColor::whiteColor());
}

TEST_F(ComposerTest, SinaPostCarriesTheFileBytesAndClosingThePictureSendsTextAlone) {
    const std::string token = bindSina();
    auto vc = presentComposer(1, "福州 多云 26~33℃");
    // Read before the tap, as the reference for the bytes that arrive at the end. The emptiness
    // check keeps a missing file from matching an empty upload.
    const std::string file = fileBytes(NSTemporaryDirectory() + "/weiboShare.png");
    ASSERT_FALSE(file.empty());
    EXPECT_EQ(vc->stateLabel()->text(), "已绑定");
    ASSERT_TRUE(vc->view()->viewWithTag(10086));

    // The checks up to the wait run before the main loop turns, so they pin what the tap does at
    // once: the indicator comes on, both buttons are locked and the status bar announces the post.
    vc->shareBtnClicked();
    EXPECT_TRUE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
    EXPECT_FALSE(vc->shareBtn()->isEnabled());
    EXPECT_FALSE(vc->backBtn()->isEnabled());
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "发布中...");
    // The composer dismisses itself only on success, so its disappearance marks the end of the
    // post. The test still holds vc, which lets it read the status bar afterwards.
    ASSERT_TRUE(pump([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "分享新浪成功");
    EXPECT_FALSE(vc->statusBar()->isHidden());
    // The aftermath is timed on the manual clock: the network indicator is off 2.1 s after the
    // success, and the success message has gone by 4.1 s.
    clock.advance(2.1);
    EXPECT_FALSE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
    clock.advance(2);
    EXPECT_TRUE(vc->statusBar()->isHidden());
    auto posts = service->socialPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].endpoint, "statuses/upload.json");
    EXPECT_EQ(posts[0].text, "福州 多云 26~33℃");
    EXPECT_EQ(posts[0].picture, file);

    auto second = presentComposer(1, "只有文字");
    // Closing the picture has to undo everything tied to it: the three tagged views go, the text
    // view widens to 280 and the image name is cleared. The post then goes to the text endpoint
    // instead of the upload one.
    second->closeImg();
    for (int tag : {10086, 10087, 10088}) EXPECT_FALSE(second->view()->viewWithTag(tag));
    EXPECT_EQ(second->textView()->frame().size.width, 280);
    EXPECT_TRUE(second->shareImage().empty());
    second->shareBtnClicked();
    ASSERT_TRUE(pump([&] { return service->socialPosts().size() == 2; }));
    EXPECT_EQ(service->socialPosts()[1].endpoint, "statuses/update.json");
    EXPECT_TRUE(service->socialPosts()[1].picture.empty());
    // Checked last so that the log of both posts, with and without a picture, is covered.
    expectNotLogged({token});
}

TEST_F(ComposerTest, SinaFailuresAlertAndLetTheUserTryAgain) {
    struct Case {
        const char* kind;
        const char* message;
        bool unbinds;
    } cases[] = {{"duplicate", "新浪微博发送失败，内容重复", false},
                 {"ratelimit", "发送过于频繁，请稍后再试", false},
                 {"badrequest", "新浪微博发送失败，请重新发送", false}, // no error dictionary
                 {"expired", "新浪微博发送失败，请重新发送", true}};
    for (const auto& c : cases) {
        // Binding is repeated in every round so that no row depends on the login an earlier one
        // may have dropped, whatever the order of the table.
        bindSina();
        // The wait below ends as soon as the list is not empty, so an alert left from the previous
        // row would end it too early and be compared with the wrong message.
        panels.alerts.clear();
        auto vc = presentComposer(1, "多云");
        service->social().failNextPosts("sina", c.kind);
        vc->shareBtnClicked();
        ASSERT_TRUE(pump([&] { return !panels.alerts.empty(); })) << c.kind;
        EXPECT_EQ(panels.alerts[0].title, "晴屿");
        EXPECT_EQ(panels.alerts[0].message, c.message) << c.kind;
        EXPECT_EQ(panels.alerts[0].cancel, "确定");
        EXPECT_TRUE(panels.alerts[0].other.empty());
        EXPECT_EQ(presenter->presentedViewController(), vc) << c.kind; // not dismissed
        EXPECT_TRUE(vc->shareBtn()->isEnabled());
        EXPECT_TRUE(vc->backBtn()->isEnabled());
        EXPECT_FALSE(UIApplication::sharedApplication()->isNetworkActivityIndicatorVisible());
        EXPECT_EQ(vc->stateLabel()->text(), c.unbinds ? "未绑定" : "已绑定") << c.kind;
        if (c.unbinds) {
            EXPECT_TRUE(WeiboAccounts::sinaWeiboAuthData().empty());
        }
        clock.advance(2);
        EXPECT_TRUE(vc->statusBar()->isHidden());
        // The failed composer is still presented; it has to be closed, and its dismissal given
        // time, before the next round presents another.
        vc->backBtnClicked();
        clock.advance(0.5);
    }
    EXPECT_TRUE(service->socialPosts().empty());
}

TEST_F(ComposerTest, TencentPostsTheJpegAndReportsAFailure) {
    const std::string token = bindTencent();
    auto vc = presentComposer(2, "晴转多云");
    EXPECT_EQ(vc->stateLabel()->text(), "已绑定");
    vc->shareBtnClicked();
    ASSERT_TRUE(pump([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(vc->statusBar()->lblStatus()->text(), "分享腾讯成功");
    auto posts = service->socialPosts();
    ASSERT_EQ(posts.size(), 1u);
    EXPECT_EQ(posts[0].endpoint, "t/add_pic");
    EXPECT_EQ(posts[0].text, "晴转多云");
    // FF D8 is the marker that opens a JPEG stream. The file on disk is named .png, so this shows
    // that the picture was encoded again for this network, unlike the Sina post, which carries the
    // file's bytes.
    EXPECT_EQ(posts[0].picture.substr(0, 2), "\xFF\xD8");
    EXPECT_EQ(posts[0].pictureType, "image/jpeg");

    auto again = presentComposer(2, "晴转多云");
    service->social().failNextPosts("tencent", "duplicate");
    again->shareBtnClicked();
    // No alert may be pending here, or the wait would end at once; the successful post before it
    // must therefore have raised none.
    ASSERT_TRUE(pump([&] { return !panels.alerts.empty(); }));
    EXPECT_EQ(panels.alerts.back().message, "腾讯微博发送失败，请重新尝试");
    EXPECT_EQ(presenter->presentedViewController(), again);
    EXPECT_TRUE(again->shareBtn()->isEnabled());
    expectNotLogged({token});
}

TEST_F(ComposerTest, RenrenStatusPhotoAndItsErrorCodes) {
    bindRenren();
    auto text = presentComposer(3, "人人网测试", false);
    EXPECT_EQ(text->stateLabel()->text(), "已绑定");
    text->shareBtnClicked();
    ASSERT_TRUE(pump([&] { return !presenter->presentedViewController(); }));
    EXPECT_EQ(text->statusBar()->lblStatus()->text(), "分享人人网成功");
    auto photo = presentComposer(3, "带图");
    photo->shareBtnClicked();
    // This waits for the arrival of the post, not for the dismissal, so the composer may still be
    // up when it ends. The further pump below lets it go before the table presents its own
    // composers.
    ASSERT_TRUE(pump([&] { return service->socialPosts().size() == 2; }));
    EXPECT_EQ(service->socialPosts()[0].endpoint, "status.set");
    EXPECT_EQ(service->socialPosts()[1].endpoint, "photos.upload");
    EXPECT_EQ(service->socialPosts()[1].text, "带图");
    EXPECT_FALSE(service->socialPosts()[1].picture.empty());
    pump([&] { return !presenter->presentedViewController(); });

    struct Case {
        const char* code;
        const char* message;
    } cases[] = {{"20100", "您所选择的相册已删除，请重新选择相册"},
                 {"20101", "上传照片失败，请稍后重试"},
                 {"20102", "暂不支持此格式照片，请重新选择（20102）"},
                 {"20103", "暂不支持此格式照片，请重新选择（20103）"},
                 {"20104", "操作失败（20104）"}, // the error's own description
                 {"20105", "请输入相册密码"}};
    // One binding serves all six rounds, since these errors are not expected to end the session.
    // Each round clears the alerts, arms one code, and closes the composer that the failure left
    // open.
    for (const auto& c : cases) {
        panels.alerts.clear();
        auto vc = presentComposer(3, "带图");
        service->social().failNextPosts("renren", c.code);
        vc->shareBtnClicked();
        ASSERT_TRUE(pump([&] { return !panels.alerts.empty(); })) << c.code;
        EXPECT_EQ(panels.alerts[0].message, c.message);
        EXPECT_EQ(presenter->presentedViewController(), vc);
        EXPECT_TRUE(vc->shareBtn()->isEnabled());
        vc->backBtnClicked();
        clock.advance(0.5);
    }
}

TEST_F(ComposerTest, AnUnreadablePictureMakesATextPost) {
    bindSina();
    // The file exists but does not decode. It has to be in place before the composer is presented,
    // because the layout without a picture is expected from the start, with the same text width of
    // 280 that closing the picture gives.
    std::ofstream(NSTemporaryDirectory() + "/weiboShare.png") << "not a picture";
    auto vc = presentComposer(1, "多云", false);
    EXPECT_FALSE(vc->view()->viewWithTag(10086));
    EXPECT_EQ(vc->textView()->frame().size.width, 280);
    vc->shareBtnClicked();
    ASSERT_TRUE(pump([&] { return service->socialPosts().size() == 1; }));
    EXPECT_EQ(service->socialPosts()[0].endpoint, "statuses/update.json");
}

TEST_F(ComposerTest, ThePictureOpensItsPreviewOverTheComposer) {
    auto vc = presentComposer(1, "多云");
    vc->viewImage();
    auto preview = onScreen<myImageSeeView>();
    ASSERT_TRUE(preview);
    EXPECT_TRUE(preview->imageView()->image());
    preview->cancel();
    // The preview leaves the window through work queued on the main loop, so the queue is drained
    // before the search.
    RunLoop::main().runUntilIdle();
    EXPECT_FALSE(findView<myImageSeeView>(window));
}

} // namespace
