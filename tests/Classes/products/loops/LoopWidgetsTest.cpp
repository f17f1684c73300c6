// The loop screens' widgets on their own: the player bar on the manual clock, and the frame
// queue against a small file server.
#include "EGOImageLoadQueue.h"
#include "ImageLoader.h"
#include "NSPaths.h"
#include "PlayerBar.h"
#include "ClientTestSupport.h"
#include "RunLoop.h"
#include "ScreenTest.h"

#include <filesystem>

namespace {

struct StepListener : NSObject, PlayerBarDelegate {
    void timerAction(PlayerBar* bar) override { seen.push_back(bar->index()); }
    std::vector<int> seen;
};

struct QueueListener : NSObject, EGOImageLoadQueueDelegate {
    void aLoadConnectionDidFinishLoading_andTag(const Ref<UIImage>& image, int tag, unsigned generation) override {
        loaded.push_back({tag, generation});
        images[tag] = image;
    }
    void aLoadConnection_didFailWithError(int tag, const NSError&, unsigned generation) override { failed.push_back({tag, generation}); }
    std::vector<std::pair<int, unsigned>> loaded, failed;
    std::map<int, Ref<UIImage>> images;
};

} // namespace

using FrameQueueTest = ClientTest;

TEST_F(FrameQueueTest, FourAtATimeTaggedFromTheCacheAndOnlyPicturesCount) {
    auto queue = make<EGOImageLoadQueue>();
    auto listener = make<QueueListener>();
    queue->setDelegate(listener);
    const std::string base = service->fileServerBase() + "/frames/colour/";
    auto frame = [&](int i) { return base + (i < 10 ? "0" : "") + std::to_string(i) + ".jpg"; };

    for (int i = 0; i < 6; ++i) queue->addDownImageWithURL_andTag(frame(i), i);
    EXPECT_EQ(queue->runningCount(), 4);
    EXPECT_EQ(queue->waitingCount(), 2u);
    queue->cancel();
    EXPECT_EQ(queue->waitingCount(), 0u);
    queue->setGeneration(7);
    ASSERT_TRUE(waitFor([&] { return listener->loaded.size() == 4; }));
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(listener->loaded.size(), 4u) << "the cancelled two never ran";
    for (const auto& [tag, generation] : listener->loaded) {
        EXPECT_LT(tag, 4);
        EXPECT_EQ(generation, 0u) << "a fetch keeps the generation it was queued with";
    }

    // Fetched once, a picture comes from the cache, still on a later pass and with its tag;
    // two tags of one address report twice.
    listener->loaded.clear();
    service->failNextFiles(5);
    queue->addDownImageWithURL_andTag(frame(0), 10);
    queue->addDownImageWithURL_andTag(frame(0), 11);
    EXPECT_TRUE(listener->loaded.empty());
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(listener->loaded, (std::vector<std::pair<int, unsigned>>{{10, 7}, {11, 7}}));
    EXPECT_EQ(EGOImageLoadQueue::keyForURL(frame(0)), EGOImageLoadQueue::keyForURL(frame(0)));
    EXPECT_NE(EGOImageLoadQueue::keyForURL(frame(0)), EGOImageLoadQueue::keyForURL(frame(1)));
    service->clearControls();

    // An error page and bytes that are no picture fail and are not cached.
    service->failNextFiles(1);
    service->replaceNextFiles("not a picture", 1);
    queue->addDownImageWithURL_andTag(frame(8), 8);
    queue->addDownImageWithURL_andTag(frame(9), 9);
    ASSERT_TRUE(waitFor([&] { return listener->failed.size() == 2; }));
    for (int i : {8, 9}) {
        EXPECT_FALSE(std::filesystem::exists(ImageLoader::shared()->cachePathForURL(frame(i))));
        EXPECT_FALSE(ImageLoader::shared()->cachedImageForURL(frame(i)));
    }

    // A queue gone: results still on their way go nowhere.
    auto other = make<QueueListener>();
    auto shortLived = make<EGOImageLoadQueue>();
    shortLived->setDelegate(other);
    shortLived->addDownImageWithURL_andTag(frame(10), 1);
    shortLived.reset();
    waitFor([] { return false; }, 0.5);
    EXPECT_TRUE(other->loaded.empty());
}

// The memory cache keeps decoded pictures within a budget of bytes: the least recently used
// picture nothing holds goes first; a picture still shown stays, and stays the one copy.
TEST(ImageLoaderMemory, KeepsRecentPicturesWithinItsBudgetAndNeverOneInUse) {
    TestHome home;
    auto loader = ImageLoader::shared();
    loader->clearMemoryCache();
    std::filesystem::create_directories(NSCachesDirectory() + "/images");
    const std::string png = *readFileContents(NSBundleResourcePath("refresh", "png"));
    auto url = [](int i) { return "http://example.invalid/" + std::to_string(i) + ".png"; };
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(writeFileAtomically(loader->cachePathForURL(url(i)), png));
    auto shown = loader->cachedImageForURL(url(0)); // held, as by a view
    ASSERT_TRUE(shown);
    const std::size_t one = loader->memoryBytes();
    ASSERT_GT(one, 0u);
    loader->setMemoryBudget(2 * one);
    for (int i = 1; i < 6; ++i) ASSERT_TRUE(loader->cachedImageForURL(url(i)));
    EXPECT_EQ(loader->memoryCount(), 2u);
    EXPECT_LE(loader->memoryBytes(), 2 * one);
    for (int i = 0; i < 6; ++i) std::filesystem::remove(loader->cachePathForURL(url(i)));
    EXPECT_EQ(loader->cachedImageForURL(url(0)), shown) << "a picture in use is never dropped";
    EXPECT_TRUE(loader->cachedImageForURL(url(5))) << "the most recent unheld one is kept";
    EXPECT_FALSE(loader->cachedImageForURL(url(4))) << "older unheld ones went";
    // Over the budget while in use; let go, it goes at the next trim.
    loader->setMemoryBudget(0);
    EXPECT_EQ(loader->memoryCount(), 1u);
    shown.reset();
    loader->trimMemory();
    EXPECT_EQ(loader->memoryCount(), 0u);
    EXPECT_EQ(loader->memoryBytes(), 0u);
    loader->setMemoryBudget(ImageLoader::kDefaultMemoryBytes);
    loader->clearMemoryCache();
}

using PlayerBarTest = ScreenTest;

TEST_F(PlayerBarTest, StepsWrapAndTheSliderStepsByHand) {
    auto bar = make<PlayerBar>(CGRectMake(0, 376, 320, 40));
    auto listener = make<StepListener>();
    bar->setDelegate(listener);
    window->addSubview(bar);
    EXPECT_EQ(bar->tipsLabel()->text(), "1/1");
    EXPECT_FALSE(bar->slider()->isEnabled());
    EXPECT_EQ(bar->index(), -1);

    bar->setCount(6);
    bar->timerAction();
    EXPECT_EQ(bar->index(), 0);
    EXPECT_EQ(bar->tipsLabel()->text(), "1/6");
    for (int i = 0; i < 5; ++i) bar->timerAction();
    EXPECT_EQ(bar->tipsLabel()->text(), "6/6");
    bar->timerAction();
    EXPECT_EQ(bar->tipsLabel()->text(), "1/6") << "after 6/6 the next step reads 1/6";
    EXPECT_EQ(bar->slider()->value(), 1);
    EXPECT_EQ(listener->seen, std::vector<int>({0, 1, 2, 3, 4, 5, 0}));

    bar->setCount(0);
    EXPECT_EQ(bar->tipsLabel()->text(), "0/0");
    EXPECT_EQ(bar->slider()->value(), 0);

    // The slider moved to its right end while paused: the last frame, no timer.
    bar->setCount(5);
    listener->seen.clear();
    bar->slider()->setEnabled(true);
    const CGRect s = bar->slider()->convertRect_toView(bar->slider()->bounds(), nullptr);
    drag(CGPointMake(s.origin.x + 12, s.origin.y + 10), CGPointMake(s.origin.x + s.size.width + 20, s.origin.y + 10));
    EXPECT_EQ(bar->index(), 4);
    EXPECT_EQ(bar->tipsLabel()->text(), "5/5");
    EXPECT_FALSE(listener->seen.empty());
    EXPECT_EQ(listener->seen.back(), 4);
    EXPECT_FALSE(bar->isTimerRunning());

    // Play twice: one timer, stepping every 1.2 s.
    bar->setCount(3);
    listener->seen.clear();
    bar->play();
    bar->play();
    EXPECT_TRUE(bar->slider()->isEnabled());
    advance(1.19);
    EXPECT_TRUE(listener->seen.empty());
    advance(0.02);
    EXPECT_EQ(listener->seen, std::vector<int>{0});
    advance(1.2);
    EXPECT_EQ(listener->seen, std::vector<int>({0, 1}));
    bar->pause();
    advance(5);
    EXPECT_EQ(listener->seen.size(), 2u);
    EXPECT_FALSE(bar->isPlaying()) << "the owner keeps isPlaying";
}
