/*
 * Answers whether the network is reachable from the local interface list alone; no host is
 * contacted or looked up. currentReachabilityStatus takes the first answer from three sources: the
 * process-wide override, a loopback host name, then the interfaces. setOverrideStatus changes the
 * override under gOverrideMutex and posts the change notification on the main run loop.
 */
#include "Reachability.h"

#include "NSNotificationCenter.h"
#include "NSString.h"
#include "RunLoop.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>

const char* const kNetworkReachabilityChangedNotification = "kNetworkReachabilityChangedNotification";

namespace {
std::mutex gOverrideMutex;
std::optional<NetworkStatus> gOverride;

bool startsWith(const std::string& s, const char* p) { return s.rfind(p, 0) == 0; }
} // namespace

Ref<Reachability> Reachability::reachabilityWithHostName(const std::string& hostName) {
    auto r = make<Reachability>();
    r->m_host = hostName;
    return r;
}

Ref<Reachability> Reachability::reachabilityForInternetConnection() { return make<Reachability>(); }

bool Reachability::isLoopbackHost(const std::string& hostName) {
    std::string h = lowercaseString(hostName);
    // An address in brackets as it appears in a URL, e.g. [::1].
    if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    if (h == "localhost" || h == "localhost." ) return true;
    // The size test keeps a bare ".localhost" out; "a.localhost" with 11 characters passes.
    if (h.size() > 10 && h.compare(h.size() - 10, 10, ".localhost") == 0) return true;
    in_addr a4{};
    if (inet_pton(AF_INET, h.c_str(), &a4) == 1) return (ntohl(a4.s_addr) >> 24) == 127;
    in6_addr a6{};
    if (inet_pton(AF_INET6, h.c_str(), &a6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&a6)) return true;
        if (IN6_IS_ADDR_V4MAPPED(&a6)) return a6.s6_addr[12] == 127;
    }
    return false;
}

NetworkStatus Reachability::statusFromInterfaces(const std::vector<Interface>& interfaces) {
    bool wifi = false, wwan = false;
    for (const auto& i : interfaces) {
        if (!i.up || i.loopback || !i.hasAddress) continue;
        // Names with other prefixes, such as eth0, count as Wi-Fi.
        if (startsWith(i.name, "wwan") || startsWith(i.name, "ppp")) wwan = true;
        else wifi = true;
    }
    // Like the phone, prefer Wi-Fi when both are there.
    if (wifi) return ReachableViaWiFi;
    if (wwan) return ReachableViaWWAN;
    return NotReachable;
}

NetworkStatus Reachability::interfaceStatus() {
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return NotReachable;
    std::map<std::string, Interface> byName;
    for (ifaddrs* a = list; a; a = a->ifa_next) {
        if (!a->ifa_name) continue;
        // getifaddrs lists one entry per address, so an interface can appear several times;
        // entries are merged by name before they are judged.
        Interface& i = byName[a->ifa_name];
        i.name = a->ifa_name;
        i.up = i.up || ((a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING));
        i.loopback = i.loopback || (a->ifa_flags & IFF_LOOPBACK);
        if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6))
            i.hasAddress = true;
    }
    freeifaddrs(list);
    std::vector<Interface> interfaces;
    for (auto& [name, i] : byName) interfaces.push_back(i);
    return statusFromInterfaces(interfaces);
}

NetworkStatus Reachability::currentReachabilityStatus() const {
    if (auto o = overrideStatus()) return *o;
    // Other host names get the same answer as an empty one.
    if (!m_host.empty() && isLoopbackHost(m_host)) return ReachableViaWiFi;
    return interfaceStatus();
}

std::optional<NetworkStatus> Reachability::overrideStatus() {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    return gOverride;
}

void Reachability::setOverrideStatus(std::optional<NetworkStatus> status) {
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        // Setting the same status again sends no notification.
        if (gOverride == status) return;
        gOverride = status;
    }
    // Runs after the lock is released, because overrideStatus locks the same mutex and would
    // deadlock. The status is read when the lambda runs, so a posted one reports the state of that
    // moment; with the override cleared it comes from the interfaces.
    auto post = [] {
        NetworkStatus now = Reachability::reachabilityForInternetConnection()->currentReachabilityStatus();
        NSNotificationCenter::defaultCenter()->postNotificationName(kNetworkReachabilityChangedNotification, nullptr,
                                                                   Json{{"status", int(now)}});
    };
    if (RunLoop::main().isLoopThread()) post();
    else RunLoop::main().post(post);
}
