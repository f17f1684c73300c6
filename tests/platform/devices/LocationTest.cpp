// Location fixes and failures on the run loop, and the offline reverse geocoder.
#include "HeapInUse.h"
#include "UIFixture.h"

namespace {

// Records the callbacks of both the manager and the geocoder. fixes and olds grow together, so
// olds[i] is the previous location handed over with fixes[i].
struct LocationLog : NSObject, CLLocationManagerDelegate, MKReverseGeocoderDelegate {
    std::vector<Ref<CLLocation>> fixes, olds;
    std::vector<NSError> failures;
    std::vector<Ref<MKPlacemark>> places;
    std::vector<NSError> geoFailures;
    std::function<void()> onFix;
    void locationManager_didUpdateToLocation_fromLocation(CLLocationManager*, const Ref<CLLocation>& n,
                                                          const Ref<CLLocation>& o) override {
        fixes.push_back(n);
        olds.push_back(o);
        if (onFix) onFix();
    }
    void locationManager_didFailWithError(CLLocationManager*, const NSError& e) override { failures.push_back(e); }
    void reverseGeocoder_didFindPlacemark(MKReverseGeocoder*, const Ref<MKPlacemark>& p) override { places.push_back(p); }
    void reverseGeocoder_didFailWithError(MKReverseGeocoder*, const NSError& e) override { geoFailures.push_back(e); }
};

class LocationTest : public UIFixture {
protected:
    // The delegate and filter are in place before updating starts, so the first callback already
    // goes to the log under the chosen filter.
    Ref<CLLocationManager> startManager(double filter = kCLDistanceFilterNone) {
        auto m = make<CLLocationManager>();
        m->setDelegate(log);
        m->setDesiredAccuracy(kCLLocationAccuracyBest);
        m->setDistanceFilter(filter);
        m->startUpdatingLocation();
        return m;
    }
    // The test holds the log itself, because the manager's weak reference would not keep it alive.
    Ref<LocationLog> log = make<LocationLog>();
};

TEST_F(LocationTest, FixArrivesOnTheRunLoopAfterStartAtTheDevicePosition) {
    // The position is static and is set before the start, so the first fix already has it.
    CLLocationManager::setDevicePosition({39.9, 116.4});
    auto m = startManager();
    // Runs what is due without moving the clock, so the delayed fix must not arrive yet.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->fixes.empty()) << "no fix inside startUpdatingLocation or before the delay";
    RunLoop::main().advance(0.6);
    ASSERT_EQ(log->fixes.size(), 1u);
    EXPECT_DOUBLE_EQ(log->fixes[0]->coordinate().latitude, 39.9);
    EXPECT_DOUBLE_EQ(log->fixes[0]->coordinate().longitude, 116.4);
    // The first fix has no predecessor, and the delegate gets null for it.
    EXPECT_EQ(log->olds[0], nullptr);
    EXPECT_NEAR(log->fixes[0]->timestamp().timeIntervalSinceNow(), 0, 1);
    EXPECT_EQ(m->location(), log->fixes[0]);
}

TEST_F(LocationTest, MovesPassTheDistanceFilterAndStopEndsUpdates) {
    auto m = startManager(1000);
    RunLoop::main().advance(1);
    ASSERT_EQ(log->fixes.size(), 1u);
    // Moves are made in latitude alone, where a degree is about 111 km everywhere: 0.001 gives
    // about 110 m and 0.05 about 5.5 km, on either side of the 1000 m filter.
    auto p = CLLocationManager::kDefaultPosition;
    CLLocationManager::setDevicePosition({p.latitude + 0.001, p.longitude}); // about 110 m: filtered
    EXPECT_EQ(log->fixes.size(), 1u);
    // The new fix is there without advancing the clock: a manager that is already updating
    // delivers a move inside setDevicePosition.
    CLLocationManager::setDevicePosition({p.latitude + 0.05, p.longitude}); // about 5.5 km
    ASSERT_EQ(log->fixes.size(), 2u);
    EXPECT_EQ(log->olds[1], log->fixes[0]);
    m->stopUpdatingLocation();
    // Half a degree is about 55 km and would pass the filter, so only the stop can hold this fix
    // back.
    CLLocationManager::setDevicePosition({p.latitude + 0.5, p.longitude});
    RunLoop::main().advance(1);
    EXPECT_EQ(log->fixes.size(), 2u);
}

TEST_F(LocationTest, StoppingBeforeTheFirstFixMeansNoCallbackAndAReleasedDelegateIsNotCalled) {
    auto m = startManager();
    m->stopUpdatingLocation();
    RunLoop::main().advance(1);
    EXPECT_TRUE(log->fixes.empty());
    auto m2 = startManager();
    log.reset(); // the manager holds its delegate weakly
    // The fix falls due with the delegate gone. There is nothing left to inspect, so the test
    // passes if the run loop gets through this without a crash.
    RunLoop::main().advance(1);
    SUCCEED();
}

TEST_F(LocationTest, RefusalsAndFailuresReachTheDelegate) {
    // setup brings about the condition, code is the error expected, and stillUpdating tells
    // whether the manager goes on afterwards: a refusal ends updating, a passing failure to find
    // the position does not.
    struct Case {
        const char* name;
        std::function<void()> setup;
        int code;
        bool stillUpdating;
    };
    const Case cases[] = {
        {"services off", [] { CLLocationManager::setLocationServicesEnabled(false); }, kCLErrorDenied, false},
        {"denied", [] { CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusDenied); }, kCLErrorDenied, false},
        {"restricted", [] { CLLocationManager::setAuthorizationStatus(kCLAuthorizationStatusRestricted); }, kCLErrorDenied,
         false},
        {"no fix", [] { CLLocationManager::setFailure(NSError{kCLErrorDomain, kCLErrorLocationUnknown, "无法获取位置"}); },
         kCLErrorLocationUnknown, true},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are static and would add up from case to case, so each case starts from the
        // defaults. The new log lets the failure count start at 0 again.
        CLLocationManager::resetForTests();
        log = make<LocationLog>();
        // The condition has to be in place before the manager starts.
        c.setup();
        auto m = startManager();
        RunLoop::main().advance(1);
        EXPECT_TRUE(log->fixes.empty());
        ASSERT_EQ(log->failures.size(), 1u);
        EXPECT_EQ(log->failures[0].domain, kCLErrorDomain);
        EXPECT_EQ(log->failures[0].code, c.code);
        EXPECT_FALSE(log->failures[0].localizedDescription().empty());
        EXPECT_EQ(m->isUpdatingLocation(), c.stillUpdating);
        m->stopUpdatingLocation();
    }
    // Checks the reset itself after the last case, as other tests depend on these defaults.
    CLLocationManager::resetForTests();
    EXPECT_TRUE(CLLocationManager::locationServicesEnabled());
    EXPECT_NE(CLLocationManager::authorizationStatus(), kCLAuthorizationStatusDenied);
}

TEST_F(LocationTest, TestsCanHandOverAFixWithAnOldTimeStamp) {
    auto m = startManager();
    RunLoop::main().advance(1);
    // A fix taken 31 s ago. In Core Location a negative vertical accuracy, here -1, marks the
    // altitude as invalid.
    auto old = make<CLLocation>(CLLocationCoordinate2D{30, 120}, 0, 10, -1, NSDate::dateWithTimeIntervalSinceNow(-31));
    CLLocationManager::deliverFix(old);
    // The ordinary first fix plus the one handed over, which arrives without advancing the clock.
    ASSERT_EQ(log->fixes.size(), 2u);
    EXPECT_NEAR(log->fixes[1]->timestamp().timeIntervalSinceNow(), -31, 0.01);
}

TEST_F(LocationTest, NearestListedCityGivesTheLocality) {
    struct Case {
        double lat, lon;
        const char* locality;
        const char* subLocality;
        const char* state;
    };
    // Near a county, the locality stays the city it belongs to and the county becomes the
    // sub-locality.
    const Case cases[] = {
        {26.08, 119.30, "福州市", "", "福建"},     // the city itself
        {25.9629, 119.5233, "福州市", "长乐", "福建"}, // a county of Fuzhou
        {39.9215, 116.4864, "北京市", "朝阳区", "北京"},
        {35.69, 139.69, "东京", "", ""},            // a world city: no "市", no province
    };
    // Taken before the first lookup, so that a place list kept by any of them counts in the
    // comparison at the end.
    const std::size_t before = heapInUseBytes();
    for (auto& c : cases) {
        SCOPED_TRACE(c.locality);
        auto p = MKReverseGeocoder::placemarkForCoordinate({c.lat, c.lon});
        ASSERT_TRUE(p);
        EXPECT_EQ(p->locality(), c.locality);
        EXPECT_EQ(p->subLocality(), c.subLocality);
        EXPECT_EQ(p->administrativeArea(), c.state);
    }
    // A nearest city always exists, so null here means that one too far away is not accepted.
    EXPECT_FALSE(MKReverseGeocoder::placemarkForCoordinate({-40, -120})) << "the middle of the Pacific";
    // Latitude ends at 90, so 91 is refused.
    EXPECT_FALSE(MKReverseGeocoder::placemarkForCoordinate({91, 0})) << "not a coordinate";
    // The place list (about half a megabyte read) is let go after each lookup.
    EXPECT_LT(heapInUseBytes(), before + (64u << 10));
}

TEST_F(LocationTest, GeocoderAnswersOnTheRunLoopFailsOrIsCancelled) {
    auto geo = make<MKReverseGeocoder>(CLLocationCoordinate2D{26.08, 119.30});
    geo->setDelegate(log);
    geo->start();
    // The request counts as running from start() until the answer, although nothing is delivered
    // before the clock moves.
    EXPECT_TRUE(geo->isQuerying());
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(log->places.empty());
    RunLoop::main().advance(0.5);
    ASSERT_EQ(log->places.size(), 1u);
    EXPECT_EQ(log->places[0]->locality(), "福州市");
    EXPECT_EQ(geo->placemark(), log->places[0]);
    EXPECT_FALSE(geo->isQuerying());

    auto far = make<MKReverseGeocoder>(CLLocationCoordinate2D{-40, -120});
    far->setDelegate(log);
    far->start();
    RunLoop::main().advance(0.5);
    ASSERT_EQ(log->geoFailures.size(), 1u);
    EXPECT_EQ(log->geoFailures[0].domain, MKErrorDomain);
    EXPECT_FALSE(log->geoFailures[0].localizedDescription().empty());

    // The failure is static and wins over a coordinate that was found a moment ago. It stays until
    // it is set to nullopt below, so later requests would fail as well.
    MKReverseGeocoder::setFailure(NSError{MKErrorDomain, MKErrorServerFailure, "服务不可用"});
    geo->start();
    RunLoop::main().advance(0.5);
    ASSERT_EQ(log->geoFailures.size(), 2u);
    EXPECT_EQ(log->geoFailures[1].code, MKErrorServerFailure);
    MKReverseGeocoder::setFailure(std::nullopt);

    // The geocoder has answered once and failed once, and can be started again. After cancel()
    // neither count may move, however long the loop runs.
    geo->start();
    geo->cancel();
    RunLoop::main().advance(1);
    EXPECT_EQ(log->places.size(), 1u);
    EXPECT_EQ(log->geoFailures.size(), 2u);
}

TEST_F(LocationTest, ARunningGeocoderLivesUntilItAnswersAndACancelledOneIsFreed) {
    // Watches the geocoder without keeping it alive.
    Weak<MKReverseGeocoder> weak;
    {
        auto geo = make<MKReverseGeocoder>(CLLocationCoordinate2D{26.08, 119.30});
        geo->setDelegate(log);
        geo->start();
        weak = geo;
    }
    // The test's own reference ended with the block, so the running request is what keeps the
    // object. It lets go once the answer is delivered.
    EXPECT_FALSE(weak.expired());
    RunLoop::main().advance(0.5);
    EXPECT_EQ(log->places.size(), 1u);
    EXPECT_TRUE(weak.expired());
    {
        auto geo = make<MKReverseGeocoder>(CLLocationCoordinate2D{26.08, 119.30});
        geo->start();
        weak = geo;
        // Cancelling has to drop that hold at once: the check below comes without another turn of
        // the run loop.
        geo->cancel();
    }
    EXPECT_TRUE(weak.expired());
}

} // namespace
