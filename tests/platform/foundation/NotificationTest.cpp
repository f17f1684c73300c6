/*
 * Checks which handlers a posted notification reaches, in what order, and when an observation
 * ends. Handlers are registered for an observer, a name and optionally a sender, and they run
 * inside the post call, so the tests can look at their counters right after it. The center holds
 * neither observers nor senders alive: an observation ends on removal, with its observer or with
 * its token. Most tests make a center of their own, and the last one uses the shared one.
 */
#include "NSNotificationCenter.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {
struct Observer : NSObject {};
} // namespace

TEST(NotificationCenter, DeliversByNameAndSenderWithDetails) {
    auto center = make<NSNotificationCenter>();
    auto sender = make<NSObject>();
    auto other = make<NSObject>();
    auto o = make<Observer>();
    std::vector<std::string> got;
    // The second post passes no details, and value() then gives the empty string. nlohmann's
    // value() throws on a null, so userInfo must be an object even then.
    center->addObserver(o, "setBgImage", [&](const NSNotification& n) {
        got.push_back("any:" + n.name + ":" + n.userInfo.value("img", std::string()));
    });
    // The sender is given after the handler and limits it to posts from that object.
    center->addObserver(o, "setBgImage", [&](const NSNotification& n) {
        EXPECT_EQ(n.object, sender);
        got.push_back("fromSender");
    }, sender);
    // An empty name matches every notification.
    center->addObserver(o, "", [&](const NSNotification& n) { got.push_back("every:" + n.name); });

    center->postNotificationName("setBgImage", sender, Json{{"img", "rain"}});
    center->postNotificationName("setBgImage", other);
    center->postNotificationName("editCity");
    // Handlers run in the order they were added. The first post reaches all three, the second
    // comes from another sender and skips "fromSender", and "editCity" reaches only the one
    // without a name.
    EXPECT_EQ(got, (std::vector<std::string>{"any:setBgImage:rain", "fromSender", "every:setBgImage",
                                             "any:setBgImage:", "every:setBgImage", "every:editCity"}));
}

TEST(NotificationCenter, RemovedOrDestroyedObserverIsNeverCalled) {
    auto center = make<NSNotificationCenter>();
    auto a = make<Observer>();
    auto b = make<Observer>();
    auto c = make<Observer>();
    int aCalls = 0, bCalls = 0, cCalls = 0;
    center->addObserver(a, "x", [&](const NSNotification&) { ++aCalls; });
    center->addObserver(a, "y", [&](const NSNotification&) { ++aCalls; });
    center->addObserver(b, "x", [&](const NSNotification&) { ++bCalls; });
    center->addObserver(c, "x", [&](const NSNotification&) { ++cCalls; });

    // Removal with a name ends just that observation. Without a name, as further down, it ends all
    // that the observer has left.
    center->removeObserver(a, "x");
    b.reset();
    center->postNotificationName("x");
    center->postNotificationName("y");
    EXPECT_EQ(aCalls, 1); // still observes "y"
    EXPECT_EQ(bCalls, 0);
    EXPECT_EQ(cCalls, 1);

    center->removeObserver(a);
    center->postNotificationName("y");
    EXPECT_EQ(aCalls, 1);
    // Only c's observation is left: b's no longer counts, although it was never removed
    // explicitly.
    EXPECT_EQ(center->observationCount(), 1u);
}

TEST(NotificationCenter, ObserverRemovedOrDestroyedByAnEarlierHandlerOfThePostIsSkipped) {
    auto center = make<NSNotificationCenter>();
    auto first = make<Observer>();
    auto removed = make<Observer>();
    auto destroyed = make<Observer>();
    int late = 0;
    // The handler of the first observer changes the list of observations while the post is going
    // through it. The two observers taken out come later in that list and must be skipped.
    center->addObserver(first, "x", [&](const NSNotification&) {
        center->removeObserver(removed);
        destroyed.reset();
        // Added during the post: only later posts reach it.
        center->addObserver(first, "x", [&](const NSNotification&) { ++late; });
    });
    center->addObserver(removed, "x", [&](const NSNotification&) { ADD_FAILURE() << "removed observer called"; });
    center->addObserver(destroyed, "x", [&](const NSNotification&) { ADD_FAILURE() << "destroyed observer called"; });
    center->postNotificationName("x");
    EXPECT_EQ(late, 0);
}

TEST(NotificationCenter, ObserverMayRemoveItselfFromItsDestructor) {
    struct SelfRemoving : NSObject {
        Ref<NSNotificationCenter> center;
        // By now no reference to the object is left, so the center has to find the observation by
        // the bare pointer. The member center keeps the center alive until this call is over.
        ~SelfRemoving() override { center->removeObserver(this); }
    };
    auto center = make<NSNotificationCenter>();
    auto o = make<SelfRemoving>();
    o->center = center;
    center->addObserver(o, "x", [](const NSNotification&) {});
    o.reset();
    EXPECT_EQ(center->observationCount(), 0u);
    center->postNotificationName("x");
}

TEST(NotificationCenter, SenderFilterIsWeakAndTokenObservationsEndWithTheirToken) {
    auto center = make<NSNotificationCenter>();
    auto o = make<Observer>();
    auto sender = make<NSObject>();
    int filtered = 0, tokenCalls = 0;
    center->addObserver(o, "x", [&](const NSNotification&) { ++filtered; }, sender);
    Weak<NSObject> weakSender = sender;
    sender.reset();
    EXPECT_TRUE(weakSender.expired()); // the center does not keep the sender alive
    // This post has no sender. An expired filter must match nothing, for if it were taken as no
    // filter, the handler would run here.
    center->postNotificationName("x");
    EXPECT_EQ(filtered, 0);

    // The null sender accepts any post. The observation lives as long as the token, so only the
    // post before the reset is counted.
    auto token = center->addObserverForName("x", nullptr, [&](const NSNotification&) { ++tokenCalls; });
    center->postNotificationName("x");
    token.reset();
    center->postNotificationName("x");
    EXPECT_EQ(tokenCalls, 1);
}

TEST(NotificationCenter, DefaultCenterIsShared) {
    EXPECT_EQ(NSNotificationCenter::defaultCenter(), NSNotificationCenter::defaultCenter());
    auto o = make<Observer>();
    int calls = 0;
    NSNotificationCenter::defaultCenter()->addObserver(o, "applicationDidEnterBackground",
                                                       [&](const NSNotification&) { ++calls; });
    NSNotificationCenter::defaultCenter()->postNotificationName("applicationDidEnterBackground");
    // The shared center outlives this test, while the handler refers to a local counter.
    NSNotificationCenter::defaultCenter()->removeObserver(o);
    EXPECT_EQ(calls, 1);
}
