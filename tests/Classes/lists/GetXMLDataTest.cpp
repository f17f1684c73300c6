// Reads of the packaged lists: off the main thread, delivered on the main run loop with the
// caller's flag, a missing list as no root, overlapping reads each with a tree of its own.
#include "GetXMLData.h"
#include "NSPaths.h"
#include "NSThread.h"
#include "RunLoop.h"
#include "XMLParser.h"

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <set>
#include <thread>

namespace {

// Keyed by flag in a multimap, so a second delivery for the same flag adds an entry and the size
// checks notice it instead of it replacing the first.
struct Receiver : NSObject, GetXMLDelegate {
    struct Delivery {
        Ref<TreeNode> root;
        bool onMainThread = false;
    };
    std::multimap<int, Delivery> got;
    // The thread has to be asked for here, inside the callback; by the time a test looks at the
    // entry it is on the main thread anyway.
    void readFinish_withFlag(Ref<TreeNode> root, int flag) override {
        got.emplace(flag, Delivery{std::move(root), NSThread::isMainThread()});
    }
};

class GetXMLDataTest : public ::testing::Test {
protected:
    void SetUp() override { RunLoop::main().reset(); }
    // The reading threads are awaited first because one still at work could post to the loop after
    // it was drained. What they posted is then run, and the reset leaves an empty loop for the
    // next test.
    void TearDown() override {
        NSThread::waitForDetachedThreads(10);
        RunLoop::main().runUntilIdle();
        RunLoop::main().reset();
    }
    // Deliveries are made only while the main loop runs, so a test has to wait through this call;
    // sleeping would never let one through.
    static bool waitFor(const std::function<bool()>& pred) { return RunLoop::main().runUntil(pred, 20); }
    static std::string field(const Ref<TreeNode>& list, std::size_t row, std::size_t col) {
        auto r = list ? list->objectAtIndex(row) : nullptr;
        auto f = r ? r->objectAtIndex(col) : nullptr;
        return f && f->leafvalue ? *f->leafvalue : "<none>";
    }
};

TEST_F(GetXMLDataTest, PackagedListsArriveOnTheMainThreadWithTheirFlags) {
    auto receiver = make<Receiver>();
    make<GetXMLData>()->startRead_withObject_withFlag("provinceList", receiver, 0);
    make<GetXMLData>()->startRead_withObject_withFlag("cityList", receiver, 1);
    make<GetXMLData>()->startRead_withObject_withFlag("landscapeList", receiver, 2);
    make<GetXMLData>()->startRead_withObject_withFlag("noSuchList", receiver, 7);
    // Nothing is delivered from the reading threads themselves.
    NSThread::waitForDetachedThreads(20);
    // The reads are over but the main loop has not run yet, so whatever they produced can only be
    // queued there.
    EXPECT_TRUE(receiver->got.empty());

    ASSERT_TRUE(waitFor([&] { return receiver->got.size() == 4; }));
    for (const auto& [flag, d] : receiver->got) EXPECT_TRUE(d.onMainThread) << flag;

    auto provinces = receiver->got.find(0)->second.root;
    auto cities = receiver->got.find(1)->second.root;
    auto spots = receiver->got.find(2)->second.root;
    ASSERT_TRUE(provinces && cities && spots);
    // The missing list is one of the four deliveries awaited above: its flag arrives with a null
    // root.
    EXPECT_EQ(receiver->got.find(7)->second.root, nullptr);

    // The positions the start screen and the pickers read.
    EXPECT_EQ(field(provinces, 0, 2), "自动定位");
    EXPECT_EQ(field(provinces, 10, 2), "国际城市");
    EXPECT_EQ(field(provinces, provinces->count() - 1, 2), "钓鱼岛");
    EXPECT_EQ(field(cities, 0, 2), "北京");
    EXPECT_EQ(field(cities, 0, 1), "11");
    EXPECT_EQ(field(cities, 0, 3), "beijing");
    EXPECT_GT(cities->count(), 2000u);
    EXPECT_NE(field(spots, 0, 2), "<none>");
    EXPECT_NE(field(spots, 0, 5), "<none>");
}

TEST_F(GetXMLDataTest, OverlappingReadsEachGetACompleteTreeOfTheirOwn) {
    auto receiver = make<Receiver>();
    for (int flag = 10; flag < 14; ++flag) make<GetXMLData>()->startRead_withObject_withFlag("cityList", receiver, flag);
    ASSERT_TRUE(waitFor([&] { return receiver->got.size() == 4; }));

    // Parsed directly on this thread as the yardstick; comparing dumps covers the keys, texts and
    // nesting of the whole tree.
    auto reference = XMLParser::sharedInstance()->parseXMLFromURL(NSBundleResourcePath("cityList", "xml"));
    ASSERT_TRUE(reference);
    const std::string expected = reference->dump();
    std::set<TreeNode*> distinct;
    for (const auto& [flag, d] : receiver->got) {
        ASSERT_TRUE(d.root) << flag;
        // Raw addresses are enough to tell the trees apart, because the receiver still holds every
        // root and no address can be reused.
        distinct.insert(d.root.get());
        EXPECT_EQ(d.root->dump(), expected) << flag;
    }
    EXPECT_EQ(distinct.size(), 4u);
}

TEST_F(GetXMLDataTest, SharedParserIsSafeFromManyThreadsAtOnce) {
    const std::string doc = *readFileContents(NSBundleResourcePath("landscapeList", "xml"));
    const std::string expected = XMLParser::sharedInstance()->parseXMLFromData(doc)->dump();
    std::atomic<int> same{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 6; ++i)
        threads.emplace_back([&] {
            auto root = XMLParser::sharedInstance()->parseXMLFromData(doc);
            // A null or differing tree leaves the count short, which the check after the joins
            // reports from the main thread.
            if (root && root->dump() == expected) ++same;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(same.load(), 6);
}

TEST_F(GetXMLDataTest, ReaderLivesUntilItDeliversAndSkipsAReceiverThatIsGone) {
    auto receiver = make<Receiver>();
    auto reader = make<GetXMLData>();
    Weak<GetXMLData> weakReader = reader;
    reader->startRead_withObject_withFlag("provinceList", receiver, 3);
    // This drops the test's only strong reference, so from here the started read itself has to
    // keep the reader alive.
    reader.reset();
    EXPECT_FALSE(weakReader.expired());
    ASSERT_TRUE(waitFor([&] { return receiver->got.size() == 1; }));
    EXPECT_TRUE(weakReader.expired());

    auto gone = make<Receiver>();
    auto second = make<GetXMLData>();
    Weak<GetXMLData> weakSecond = second;
    second->startRead_withObject_withFlag("provinceList", gone, 4);
    second.reset();
    // The receiver goes before the main loop has had a chance to deliver. The reader must still
    // finish and be released.
    gone.reset();
    NSThread::waitForDetachedThreads(20);
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(weakSecond.expired());
    EXPECT_EQ(receiver->got.size(), 1u);
}

} // namespace
