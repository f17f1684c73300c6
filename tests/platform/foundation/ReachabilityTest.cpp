/*
 * Checks how a status is derived from a list of interfaces, which host names count as loopback,
 * and how a process-wide override changes the answers and notifies observers. The status rules run
 * on hand-written interface lists, so they do not depend on the machine's network. Tests that ask
 * for a live status use the ClearOverride fixture, because an override left behind would change
 * the answers of later tests.
 */
#include "NSNotificationCenter.h"
#include "Reachability.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <vector>

namespace {
// Clearing before the test as well as after it keeps the result independent of whatever ran
// earlier in the process.
struct ClearOverride : ::testing::Test {
    void SetUp() override { Reachability::setOverrideStatus(std::nullopt); }
    void TearDown() override { Reachability::setOverrideStatus(std::nullopt); }
};
using I = Reachability::Interface;
} // namespace

TEST(Reachability, StatusFromInterfaces) {
    // The flags are up, loopback and has an address, in that order. This one is up and has an
    // address, yet must not count as a connection.
    I lo{"lo", true, true, true};
    // An interface counts only when it is up, has an address and is not loopback. Wired eth0
    // reports as WiFi, ppp0 as WWAN, and WiFi wins when both are present, even if WWAN is listed
    // first.
    struct Case {
        std::vector<I> interfaces;
        NetworkStatus expected;
    } cases[] = {
        {{}, NotReachable},
        {{lo}, NotReachable},
        {{lo, {"eth0", true, false, true}}, ReachableViaWiFi},
        {{lo, {"wlan0", false, false, true}}, NotReachable}, // down
        {{lo, {"eth0", true, false, false}}, NotReachable},  // no address
        {{lo, {"wwan0", true, false, true}}, ReachableViaWWAN},
        {{{"ppp0", true, false, true}}, ReachableViaWWAN},
        {{{"wwan0", true, false, true}, {"wlan0", true, false, true}}, ReachableViaWiFi},
    };
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(Reachability::statusFromInterfaces(cases[i].interfaces), cases[i].expected) << "case " << i;
}

TEST(Reachability, LoopbackHosts) {
    for (const char* h : {"127.0.0.1", "127.3.2.1", "localhost", "LocalHost", "::1", "[::1]", "::ffff:127.0.0.1",
                          "api.localhost"})
        EXPECT_TRUE(Reachability::isLoopbackHost(h)) << h;
    // These are near misses: a loopback name or address used as the prefix of a longer domain must
    // not match.
    for (const char* h : {"", "128.0.0.1", "10.0.0.1", "www.apple.com", "localhost.example.com", "::2", "127.0.0.1.nip.io"})
        EXPECT_FALSE(Reachability::isLoopbackHost(h)) << h;
}

TEST_F(ClearOverride, LoopbackServiceIsReachableWithoutProbing) {
    EXPECT_EQ(Reachability::reachabilityWithHostName("127.0.0.1")->currentReachabilityStatus(), ReachableViaWiFi);
    // A public host is judged by this machine's interfaces only.
    EXPECT_EQ(Reachability::reachabilityWithHostName("www.baidu.com")->currentReachabilityStatus(),
              Reachability::interfaceStatus());
}

TEST_F(ClearOverride, OverrideAnswersForEveryHostAndNotifiesChanges) {
    auto observer = make<NSObject>();
    std::vector<int> statuses;
    NSNotificationCenter::defaultCenter()->addObserver(observer, kNetworkReachabilityChangedNotification,
                                                       [&](const NSNotification& n) {
                                                           // A notification without a status is recorded as -1,
                                                           // which makes the final comparison fail.
                                                           statuses.push_back(n.userInfo.value("status", -1));
                                                       });
    // Both objects exist before the override is set, which shows that it reaches objects already
    // handed out, loopback hosts included.
    auto local = Reachability::reachabilityWithHostName("localhost");
    auto internet = Reachability::reachabilityForInternetConnection();

    Reachability::setOverrideStatus(NotReachable);
    EXPECT_EQ(local->currentReachabilityStatus(), NotReachable);
    EXPECT_FALSE(internet->isReachable());
    Reachability::setOverrideStatus(NotReachable); // no change, no notification
    Reachability::setOverrideStatus(ReachableViaWWAN);
    EXPECT_EQ(internet->currentReachabilityStatus(), ReachableViaWWAN);
    Reachability::setOverrideStatus(std::nullopt);
    EXPECT_EQ(local->currentReachabilityStatus(), ReachableViaWiFi);

    // Four calls leave three entries: the repeated NotReachable adds none, and clearing the
    // override reports the status of the real interfaces.
    EXPECT_EQ(statuses, (std::vector<int>{NotReachable, ReachableViaWWAN, int(Reachability::interfaceStatus())}));
    // The callback holds a reference to the local vector, so it has to be gone before the test
    // returns.
    NSNotificationCenter::defaultCenter()->removeObserver(observer);
}
