// The image loops end to end: the products tab of 福州 opens the radar (5000) and cloud-image
// (5001) screens against the in-process service; frames come over real loopback connections,
// the player bar and its hide timer run on the manual clock.
#include "ProductsFixture.h"

#include "ImageLoader.h"
#include "JXYuntuVC.h"
#include "LeiDaVC.h"
#include "ProgressOverlay.h"
#include "RunLoop.h"
#include "ShareFun.h"
#include "SimScreen.h"
#include "UIScreen.h"
#include "YuntuVC.h"
#include "qixiangVC.h"
#include "setting.h"

#include <algorithm>
#include <cairo.h>
#include <filesystem>

namespace {

class LoopTest : public ProductsTest {
protected:
    LoopTest() {
        setting::sharedSetting()->setFs(service->fileServerBase());
        setCurrentCity("福州", "福建");
    }

    // The products tab, then the icon at `index` of the first section.
    // `beforeOpen` runs once the products menu shows, just before the plug-in is tapped.
    template <class T> Ref<T> openPlugin(int index, const std::function<void()>& beforeOpen = nullptr) {
        auto menu = openProductsTab();
        if (!menu) return nullptr;
        auto button = make<UIButton>(CGRectZero);
        button->setTag(index);
        if (beforeOpen) beforeOpen();
        menu->pluginVC()->pluginAction(button.get());
        settle();
        return std::dynamic_pointer_cast<T>(top());
    }

    Json envelope(const std::string& name, const std::string& plug, const Json& body) const {
        return Json{{"h", {{"pt", name}, {"p", setting::sharedSetting()->app()}, {"dt", "1"}, {"n", "0"}, {"plug", plug}}},
                    {"b", body}};
    }
    bool sent(const Json& env) const { return !ZYNetworkHelper::shareZYNetworkHelper()->getCache_withParams(gServiceUrl, env).is_null(); }

    static std::string address(const Ref<YuntuModel>& f) { return ShareFun::makeImageUrl(f->url()); }
    static bool allIn(const std::vector<Ref<YuntuModel>>& frames, int upTo) {
        if (int(frames.size()) < upTo) return false;
        for (int i = 0; i < upTo; ++i)
            if (!frames[size_t(i)]->imageData()) return false;
        return true;
    }
    // Waits until the screen has its frames, the newest one shown, and nothing is running.
    bool waitForNewest(const Ref<ImageLoopVC>& screen, const std::function<const std::vector<Ref<YuntuModel>>&()>& frames) {
        return waitFor([&] {
            const auto& f = frames();
            return !f.empty() && f.back()->imageData() && screen->queue()->runningCount() == 0 &&
                   ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0;
        });
    }
    std::string tips(const Ref<ImageLoopVC>& s) const { return s->playerBar()->tipsLabel()->text(); }
    bool hudShown(const Ref<UIViewController>& s) const { return bool(ProgressOverlay::HUDForView(s->view())); }
};

} // namespace

TEST_F(LoopTest, RadarListsTheFirstStationPlaysItsLoopAndHidesItsBar) {
    auto radar = openPlugin<LeiDaVC>(0);
    ASSERT_TRUE(radar);
    EXPECT_FALSE(menuShown());
    auto frames = [&]() -> const std::vector<Ref<YuntuModel>>& { return radar->frames(); };
    ASSERT_TRUE(waitForNewest(radar, frames));
    EXPECT_TRUE(sent(envelope("leida_station", "200", Json::object())));
    EXPECT_TRUE(sent(envelope("leida", "200", {{"count", "5"}, {"station_id", "9591"}})));
    ASSERT_EQ(radar->frames().size(), 5u);
    EXPECT_EQ(radar->dropList()->list().size(), 4u);
    EXPECT_EQ(radar->titleLabel()->text(), "福州");
    EXPECT_EQ(radar->titleLabelSub()->text(), "07-15 10:00");
    EXPECT_EQ(tips(radar), "5/5");
    EXPECT_EQ(radar->imageView()->image(), radar->frames().back()->imageData());
    EXPECT_FALSE(hudShown(radar));

    // Play fetches the other four frames, at most four at a time.
    radar->playAction();
    EXPECT_EQ(radar->queue()->runningCount(), 4);
    EXPECT_EQ(radar->queue()->waitingCount(), 0u);
    EXPECT_FALSE(radar->downloadOverlay()->isHidden());
    ASSERT_TRUE(waitFor([&] { return allIn(radar->frames(), 4); }));
    EXPECT_TRUE(radar->downloaded());
    EXPECT_EQ(tips(radar), "1/5") << "the loop starts at the first frame";
    EXPECT_EQ(radar->imageView()->image(), radar->frames()[0]->imageData());
    EXPECT_EQ(radar->titleLabelSub()->text(), "07-15 09:36");
    clock.advance(0.19);
    EXPECT_FALSE(radar->downloadOverlay()->isHidden());
    clock.advance(0.02);
    EXPECT_TRUE(radar->downloadOverlay()->isHidden());
    clock.advance(1.0);
    EXPECT_EQ(tips(radar), "2/5");
    EXPECT_EQ(radar->titleLabel()->text(), "福州") << "the station stays in the title";
    for (int i = 0; i < 4; ++i) clock.advance(1.2);
    EXPECT_EQ(tips(radar), "1/5") << "after 5/5 the loop wraps";

    // The bar hides 7.2 s after the loop started; a tap on the picture brings it back.
    clock.advance(7.2 - 6.01 - 0.05);
    EXPECT_FALSE(radar->playerBar()->isHidden());
    clock.advance(0.1);
    EXPECT_TRUE(radar->playerBar()->isHidden());
    radar->didTouch();
    EXPECT_FALSE(radar->playerBar()->isHidden());
    EXPECT_TRUE(radar->hideTimerRunning());

    // Pause stops the loop and shows the bar for good.
    radar->playAction();
    EXPECT_FALSE(radar->playerBar()->isTimerRunning());
    EXPECT_FALSE(radar->hideTimerRunning());
    tapBack();
    settle();
    EXPECT_TRUE(menuShown());
}

// Screen pixels within a rectangle in points that are light (white text and bars' glyphs).
static int lightIn(const UIImage& shot, CGRect r) {
    const double k = shot.scale();
    int n = 0;
    for (int y = int(r.origin.y * k); y < int((r.origin.y + r.size.height) * k); ++y)
        for (int x = int(r.origin.x * k); x < int((r.origin.x + r.size.width) * k); ++x) {
            auto p = shot.pixelAt(x, y);
            n += p.r > 200 && p.g > 200 && p.b > 200;
        }
    return n;
}

// The unfolded chooser and the playing loop are drawn whole: the status bar, the title bar,
// the station list and the player bar with its count, on the first frame and on those drawn
// from the kept pixels.
TEST_F(LoopTest, TheUnfoldedChooserAndThePlayingLoopAreDrawnWithTheirBars) {
    UIScreen::configure(568, 2);
    auto radar = openPlugin<LeiDaVC>(0);
    ASSERT_TRUE(radar);
    auto frames = [&]() -> const std::vector<Ref<YuntuModel>>& { return radar->frames(); };
    ASSERT_TRUE(waitForNewest(radar, frames));
    auto onScreen = [](const Ref<UIView>& v) { return v->convertRect_toView(v->bounds(), nullptr); };
    const CGRect battery = CGRectMake(288, 5, 24, 11), title = CGRectMake(110, 28, 100, 26);
    auto expectBars = [&](const UIImage& shot, const std::string& when) {
        EXPECT_GT(lightIn(shot, battery), 40) << "the status bar, " << when;
        EXPECT_GT(lightIn(shot, title), 100) << "the title, " << when;
        EXPECT_GT(lightIn(shot, onScreen(radar->playerBar()->tipsLabel())), 40) << "the count, " << when;
    };
    SimScreen::render(2);
    radar->dropList()->dropdown();
    settle();
    for (int i = 0; i < 3; ++i) {
        auto shot = SimScreen::render(2);
        expectBars(*shot, "chooser open, frame " + std::to_string(i));
        const CGRect list = onScreen(radar->dropList()->listView());
        ASSERT_GT(list.size.height, 60);
        // The list's white rows cover most of it.
        EXPECT_GT(lightIn(*shot, list), int(list.size.width * list.size.height * 4 * 0.6)) << i;
    }
    radar->dropList()->dropdown();
    settle();

    radar->playAction();
    ASSERT_TRUE(waitFor([&] { return allIn(radar->frames(), 4); }));
    for (int i = 0; i < 4; ++i) {
        clock.advance(1.25);
        expectBars(*SimScreen::render(2), "playing, step " + std::to_string(i));
    }
    radar->playAction();
    UIScreen::configure(568, 1);
}

// A loop keeps decoded only what is shown and what the loader's budget allows: the other
// frames come back from the disk cache when their step comes.
TEST_F(LoopTest, APlayedLoopHoldsOnlyTheShownFrameDecoded) {
    auto radar = openPlugin<LeiDaVC>(0);
    ASSERT_TRUE(radar);
    ASSERT_TRUE(waitForNewest(radar, [&]() -> const std::vector<Ref<YuntuModel>>& { return radar->frames(); }));
    radar->playAction();
    ASSERT_TRUE(waitFor([&] { return allIn(radar->frames(), 5) && radar->queue()->runningCount() == 0; }));
    std::vector<Weak<UIImage>> decoded;
    for (const auto& f : radar->frames()) decoded.push_back(f->imageData());
    auto loader = ImageLoader::shared();
    const std::size_t budget = loader->memoryBudget();
    loader->setMemoryBudget(0);
    auto alive = [&] { return std::count_if(decoded.begin(), decoded.end(), [](const Weak<UIImage>& w) { return !w.expired(); }); };
    EXPECT_EQ(alive(), 1) << "only the frame on screen stays decoded";
    clock.advance(0.1);
    for (int step = 0; step < 5; ++step) {
        const Ref<YuntuModel>& frame = radar->frames()[size_t(step)];
        EXPECT_EQ(tips(radar), std::to_string(step + 1) + "/5");
        ASSERT_TRUE(radar->imageView()->image());
        EXPECT_EQ(radar->imageView()->image(), frame->imageData());
        EXPECT_EQ(radar->imageView()->image()->pixelWidth(), radar->frames().back()->imageData()->pixelWidth());
        clock.advance(1.2);
    }
    loader->setMemoryBudget(budget);
}

TEST(LoopFrameTest, APictureWithoutADiskCopyIsHeldByTheFrame) {
    auto frame = make<YuntuModel>();
    Ref<UIImage> picture = make<UIImage>(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4), 1);
    Weak<UIImage> weak = picture;
    frame->setImageData(picture, "http://127.0.0.1:1/never-cached.jpg");
    picture.reset();
    EXPECT_FALSE(weak.expired());
    EXPECT_TRUE(frame->imageData());
    frame->setImageData(nullptr);
    EXPECT_TRUE(weak.expired());
    EXPECT_FALSE(frame->imageData());
}

TEST_F(LoopTest, APickWhileTheOldFrameIsOnItsWayKeepsOnlyTheNewFrames) {
    // The first station's newest frame is held by the service until after the pick; the home
    // screen's icons, fetched on the way, are not.
    auto radar = openPlugin<LeiDaVC>(0, [&] {
        holdsReplies = true;
        service->holdNextFiles(1, "leida/200/9591/202607151000-5.jpg");
    });
    ASSERT_TRUE(radar);
    ASSERT_TRUE(waitFor([&] { return radar->frames().size() == 5 && service->heldFileCount() == 1; }, 60));
    EXPECT_EQ(radar->queue()->runningCount(), 1);
    const std::string oldNewest = address(radar->frames().back());
    EXPECT_TRUE(hudShown(radar));

    radar->didSelectDropListItem_withIndex(radar->dropList().get(), 2);
    EXPECT_EQ(radar->titleLabel()->text(), "建阳");
    EXPECT_EQ(radar->titleLabelSub()->text(), "");
    EXPECT_EQ(tips(radar), "5/5");
    // The new station's newest frame arrives and shows while the old one is still held.
    auto loader = ImageLoader::shared();
    auto newShown = [&] {
        const auto& f = radar->frames();
        return !f.empty() && address(f.back()) != oldNewest && f.back()->imageData() &&
               radar->imageView()->image() == f.back()->imageData() && ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0;
    };
    ASSERT_TRUE(waitFor(newShown, 60));
    ASSERT_TRUE(sent(envelope("leida", "200", {{"count", "5"}, {"station_id", "9599"}})));
    EXPECT_EQ(service->heldFileCount(), 1);
    EXPECT_FALSE(loader->cachedImageForURL(oldNewest));
    EXPECT_FALSE(hudShown(radar));

    service->releaseHeldFiles();
    ASSERT_TRUE(waitFor([&] { return radar->queue()->runningCount() == 0; }, 60));
    const std::string newNewest = address(radar->frames().back());
    ASSERT_TRUE(loader->cachedImageForURL(oldNewest)) << "the old frame did arrive";
    EXPECT_EQ(radar->frames().back()->imageData(), loader->cachedImageForURL(newNewest));
    EXPECT_EQ(radar->imageView()->image(), loader->cachedImageForURL(newNewest));
    for (const auto& f : radar->frames()) EXPECT_NE(f->imageData(), loader->cachedImageForURL(oldNewest));
    EXPECT_FALSE(hudShown(radar));

    // Picking the station shown does nothing.
    const int requests = service->requestCount("leida");
    radar->didSelectDropListItem_withIndex(radar->dropList().get(), 2);
    EXPECT_EQ(service->requestCount("leida"), requests);
    tapBack();
}

TEST_F(LoopTest, AFailedFrameHidesTheOverlaysCachesNothingAndPlayFetchesAgain) {
    auto radar = openPlugin<LeiDaVC>(0, [&] { service->failNextFiles(1); });
    ASSERT_TRUE(radar);
    ASSERT_TRUE(waitFor([&] { return radar->frames().size() == 5 && radar->queue()->runningCount() == 0 && !hudShown(radar); }));
    // Only the newest frame is fetched on opening, and it is the one that failed.
    const std::string broken = address(radar->frames().back());
    EXPECT_FALSE(radar->frames().back()->imageData());
    EXPECT_FALSE(std::filesystem::exists(ImageLoader::shared()->cachePathForURL(broken)));
    EXPECT_FALSE(ImageLoader::shared()->cachedImageForURL(broken));

    // A frame of the play download fails: the loop does not start, the overlay goes.
    service->truncateNextFiles(1);
    radar->playAction();
    ASSERT_TRUE(waitFor([&] { return radar->queue()->runningCount() == 0; }));
    clock.advance(0.3);
    EXPECT_FALSE(radar->downloaded());
    EXPECT_TRUE(radar->downloadOverlay()->isHidden());
    EXPECT_FALSE(radar->playerBar()->isTimerRunning());

    // Pause, then play: the frames are fetched again and the loop runs.
    radar->playAction();
    radar->playAction();
    ASSERT_TRUE(waitFor([&] { return radar->downloaded(); }));
    EXPECT_TRUE(radar->playerBar()->isTimerRunning());
    EXPECT_EQ(tips(radar), "1/5");
    tapBack();
}

TEST_F(LoopTest, CloudTabsKeepTheirFramesAndACompleteTabNeedsNoRequest) {
    auto cloud = openPlugin<YuntuVC>(1);
    ASSERT_TRUE(cloud);
    auto colour = [&]() -> const std::vector<Ref<YuntuModel>>& { return cloud->colourFrames(); };
    ASSERT_TRUE(waitForNewest(cloud, colour));
    EXPECT_TRUE(sent(envelope("wxyt", "200", {{"count", "5"}})));
    EXPECT_EQ(cloud->firstTime()->text(), "07-15 10:00");
    EXPECT_EQ(tips(cloud), "5/5");
    EXPECT_FALSE(cloud->secondTab()->isHidden());
    // The newest frame is scaled to the content height, its right edge at the screen's.
    const double H = cloud->heightOfContent();
    EXPECT_EQ(cloud->imageView()->frame(), CGRectMake(0, 0, 640.0 / 480 * H, H));
    EXPECT_EQ(cloud->scrollView()->contentOffset().x, 640.0 / 480 * H - 320);

    cloud->changeModeAction(cloud->secondTab().get());
    auto infrared = [&]() -> const std::vector<Ref<YuntuModel>>& { return cloud->infraredFrames(); };
    ASSERT_TRUE(waitForNewest(cloud, infrared));
    EXPECT_TRUE(sent(envelope("wxyt_hw", "200", {{"count", "5"}})));
    EXPECT_EQ(cloud->tabIndex(), 1);
    EXPECT_FALSE(cloud->secondTime()->isHidden());
    EXPECT_TRUE(cloud->firstTime()->isHidden());
    EXPECT_EQ(cloud->imageView()->image(), cloud->infraredFrames().back()->imageData());

    const auto counts = service->requestCounts();
    auto first = make<UIButton>(CGRectZero);
    first->setTag(100);
    cloud->changeModeAction(first.get());
    EXPECT_EQ(service->requestCounts(), counts) << "the complete colour tab shows from memory";
    EXPECT_EQ(cloud->imageView()->image(), cloud->colourFrames().back()->imageData());
    EXPECT_EQ(tips(cloud), "5/5");
    EXPECT_FALSE(hudShown(cloud));
    tapBack();
}

TEST_F(LoopTest, LeavingDuringDownloadsDropsOnlyTheScreensRequestsAndFreesIt) {
    auto radar = openPlugin<LeiDaVC>(0);
    ASSERT_TRUE(radar);
    auto frames = [&]() -> const std::vector<Ref<YuntuModel>>& { return radar->frames(); };
    ASSERT_TRUE(waitForNewest(radar, frames));
    service->delayNextFiles(1.0, 4);
    radar->playAction();
    service->delayNextReplies(1.0, 1, "leida_station");
    radar->refreshStation();
    auto homeRequest = delegate("home");
    ZYNetworkHelper::shareZYNetworkHelper()->requestDataFromURL_withParams_withHelperDelegate_withFlag(
        gServiceUrl, indexEnvelope("厦门"), homeRequest, 200);
    EXPECT_EQ(ZYNetworkHelper::shareZYNetworkHelper()->queuedCount(), 2u);

    Weak<LeiDaVC> weak = radar;
    tapBack();
    radar.reset();
    settle();
    EXPECT_TRUE(menuShown());
    EXPECT_TRUE(std::dynamic_pointer_cast<qixiangVC>(top())) << "back on the products menu";
    ASSERT_TRUE(waitFor([&] { return !events->empty(); }));
    EXPECT_EQ((*events)[0].who, "home");
    EXPECT_EQ((*events)[0].flag, 200);
    waitFor([] { return false; }, 1.5); // the delayed frames arrive and go nowhere
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weak.expired()) << "nothing holds the screen after it left";
}

TEST_F(LoopTest, UnreadableRepliesShowNoDataAndKeepTheScreen) {
    service->garbleNextReplies(1, "leida");
    auto radar = openPlugin<LeiDaVC>(0);
    ASSERT_TRUE(radar);
    ASSERT_TRUE(waitFor([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }));
    settle();
    struct Case {
        const char* what;
        Json payload;
    };
    const Case cases[] = {
        {"no imgList", Json{{"other", 1}}},
        {"imgList an object", Json{{"imgList", Json::object()}}},
        {"an entry a number", Json{{"imgList", Json::array({1})}}},
    };
    std::vector<std::string> expected = {"暂无数据"};
    int row = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        service->replyNextWith(c.payload, 1, "leida");
        radar->didSelectDropListItem_withIndex(radar->dropList().get(), row++);
        ASSERT_TRUE(waitFor([&] { return ZYNetworkHelper::shareZYNetworkHelper()->queuedCount() == 0; }));
        settle();
        expected.push_back("暂无数据");
    }
    EXPECT_EQ(panels.messages, expected);
    EXPECT_EQ(top(), radar);
    EXPECT_TRUE(radar->frames().empty());
    EXPECT_FALSE(hudShown(radar));

    // Numbers for texts read as text.
    service->replyNextWith(Json{{"imgList", Json::array({Json{{"time", 930}, {"url", 7}}})}}, 1, "leida");
    radar->didSelectDropListItem_withIndex(radar->dropList().get(), 0);
    ASSERT_TRUE(waitFor([&] { return !radar->frames().empty() && radar->queue()->runningCount() == 0; }));
    EXPECT_EQ(radar->frames()[0]->time(), "930");
    EXPECT_EQ(radar->frames()[0]->url(), "7");
    EXPECT_EQ(tips(radar), "1/1");
    radar->playAction(); // one frame: nothing to play
    EXPECT_FALSE(radar->playerBar()->isPlaying());
    tapBack();
}
