/*
 * Stands in for positioning hardware with one process-wide Device that holds the position, the
 * switches and a weak list of started managers. Starting a manager puts it on that list and
 * schedules one callback on the main run loop, which brings the first fix or a failure. Later
 * fixes come from setDevicePosition and deliverFix, which walk the list. Fixes pass through
 * report, which applies the distance filter, and failures through fail; both do nothing once the
 * manager has stopped.
 */
#include "CLLocationManager.h"

#include "RunLoop.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

const char* const kCLErrorDomain = "kCLErrorDomain";
const CLLocationAccuracy kCLLocationAccuracyBestForNavigation = -2;
const CLLocationAccuracy kCLLocationAccuracyBest = -1;
const CLLocationAccuracy kCLLocationAccuracyNearestTenMeters = 10;
const CLLocationAccuracy kCLLocationAccuracyHundredMeters = 100;
const CLLocationAccuracy kCLLocationAccuracyKilometer = 1000;
const CLLocationAccuracy kCLLocationAccuracyThreeKilometers = 3000;
// Negative, so the m_filter > 0 test in report lets each fix through.
const CLLocationDistance kCLDistanceFilterNone = -1;

namespace {
// The status starts as authorised, so the permission branch of startUpdatingLocation runs only
// after setAuthorizationStatus has set it to undetermined.
struct Device {
    CLLocationCoordinate2D position = CLLocationManager::kDefaultPosition;
    bool enabled = true;
    CLAuthorizationStatus status = kCLAuthorizationStatusAuthorized;
    std::optional<NSError> failure;
    double delay = 0.5;
    // Weak, so being on the list does not keep a manager alive; prune drops the dead entries.
    std::vector<Weak<CLLocationManager>> running;
};
Device& device() {
    static Device d;
    return d;
}
void prune() {
    auto& r = device().running;
    r.erase(std::remove_if(r.begin(), r.end(), [](auto& w) { return w.expired(); }), r.end());
}
// The accuracy a fix reports for the accuracy asked for.
double fixAccuracy(double desired) { return desired <= 0 ? 5 : desired; }
} // namespace

CLLocationManager::~CLLocationManager() = default;

bool CLLocationManager::locationServicesEnabled() { return device().enabled; }
CLAuthorizationStatus CLLocationManager::authorizationStatus() { return device().status; }

void CLLocationManager::startUpdatingLocation() {
    auto& d = device();
    if (m_updating) return;
    m_updating = true;
    // Ties the callback below to this start. Start, stop, start makes the counter 1, 2, 3: the
    // first callback carries 1, no longer matches and does nothing.
    unsigned long long attempt = ++m_attempt;
    prune();
    d.running.push_back(selfWeak<CLLocationManager>());
    if (d.status == kCLAuthorizationStatusNotDetermined) {
        // The permission question is answered yes at once.
        d.status = kCLAuthorizationStatusAuthorized;
        Weak<CLLocationManager> w = selfWeak<CLLocationManager>();
        RunLoop::main().schedule(0, [w] {
            if (auto self = w.lock())
                if (auto del = self->delegate())
                    del->locationManager_didChangeAuthorizationStatus(self.get(), kCLAuthorizationStatusAuthorized);
        });
    }
    Weak<CLLocationManager> w = selfWeak<CLLocationManager>();
    // The delay is read now, but position, switches and failure are read when the callback runs,
    // so changes made in between count.
    RunLoop::main().schedule(d.delay, [w, attempt] {
        auto self = w.lock();
        if (!self || !self->m_updating || self->m_attempt != attempt) return;
        auto& dev = device();
        // Tested before the set failure, so a refusal wins when both apply.
        if (!dev.enabled || dev.status == kCLAuthorizationStatusDenied || dev.status == kCLAuthorizationStatusRestricted) {
            self->fail({kCLErrorDomain, kCLErrorDenied, "定位服务不可用（已关闭或未授权）"});
        } else if (dev.failure) {
            self->fail(*dev.failure);
        } else {
            self->report(make<CLLocation>(dev.position, 0, fixAccuracy(self->m_accuracy), -1, NSDate::date()));
        }
    });
}

void CLLocationManager::stopUpdatingLocation() {
    m_updating = false;
    ++m_attempt;
}

void CLLocationManager::report(const Ref<CLLocation>& loc) {
    if (!m_updating) return;
    // A dropped fix leaves m_last alone, so small moves add up: with a filter of 100, a move of 60
    // m is dropped, and 60 m more the same way measures 120 and is reported.
    if (m_last && m_filter > 0 && loc->distanceFromLocation(*m_last) < m_filter) return;
    Ref<CLLocation> old = m_last;
    m_last = loc;
    // Holds the manager through the call, as the delegate may drop the last other reference.
    auto keep = selfRef<CLLocationManager>();
    if (auto d = delegate()) d->locationManager_didUpdateToLocation_fromLocation(this, loc, old);
}

void CLLocationManager::fail(const NSError& e) {
    if (!m_updating) return;
    auto keep = selfRef<CLLocationManager>();
    // A refusal ends the updates; other failures leave the manager running, as on the device.
    if (e.code == kCLErrorDenied && e.domain == kCLErrorDomain) stopUpdatingLocation();
    // Comes after the stop, so a delegate that starts the manager again from here begins a new
    // attempt.
    if (auto d = delegate()) d->locationManager_didFailWithError(this, e);
}

void CLLocationManager::setDevicePosition(CLLocationCoordinate2D c) {
    device().position = c;
    prune();
    // A copy, because a delegate that starts a manager appends to the original list during the
    // loop.
    auto running = device().running;
    for (auto& w : running) {
        auto m = w.lock();
        // Managers still waiting for their first fix get the new position on their timer.
        if (m && m->m_updating && m->m_last)
            m->report(make<CLLocation>(c, 0, fixAccuracy(m->m_accuracy), -1, NSDate::date()));
    }
}

CLLocationCoordinate2D CLLocationManager::devicePosition() { return device().position; }
void CLLocationManager::setLocationServicesEnabled(bool e) { device().enabled = e; }
void CLLocationManager::setAuthorizationStatus(CLAuthorizationStatus s) { device().status = s; }
void CLLocationManager::setFailure(const std::optional<NSError>& e) { device().failure = e; }
void CLLocationManager::setFixDelay(double s) { device().delay = std::max(0.0, s); }

// Unlike setDevicePosition, this leaves the stored position alone and also reaches managers that
// have had no fix yet.
void CLLocationManager::deliverFix(const Ref<CLLocation>& location) {
    prune();
    auto running = device().running; // a delegate may start or stop managers
    for (auto& w : running) {
        auto m = w.lock();
        if (m && m->m_updating) m->report(location);
    }
}

void CLLocationManager::resetForTests() { device() = Device{}; }
