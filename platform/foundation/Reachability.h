#pragma once
// Network reachability from this machine's own interfaces; nothing is sent to any host.
// A non-loopback interface that is up with an address counts as Wi-Fi, one named wwan* or
// ppp* as the mobile network; a host on loopback (127.0.0.0/8, localhost, ::1) is always
// reachable. Tests can override the answer for the whole process.
#include "NSObject.h"

#include <optional>
#include <string>
#include <vector>

enum NetworkStatus { NotReachable = 0, ReachableViaWiFi = 1, ReachableViaWWAN = 2 };

// Posted on the main thread's default notification center when the override changes;
// userInfo is {"status": <NetworkStatus>}.
extern const char* const kNetworkReachabilityChangedNotification;

class Reachability : public NSObject {
public:
    // Reachability of a named host (its name is only checked for loopback, never resolved).
    static Ref<Reachability> reachabilityWithHostName(const std::string& hostName);
    static Ref<Reachability> reachabilityForInternetConnection();

    NetworkStatus currentReachabilityStatus() const;
    bool isReachable() const { return currentReachabilityStatus() != NotReachable; }
    const std::string& hostName() const { return m_host; }

    // Tests: every Reachability answers `status` until the override is cleared (nullopt).
    // A change posts kNetworkReachabilityChangedNotification.
    static void setOverrideStatus(std::optional<NetworkStatus> status);
    static std::optional<NetworkStatus> overrideStatus();

    // The status the machine's interfaces give, ignoring any override and the host.
    static NetworkStatus interfaceStatus();
    // Whether the host name or address is on loopback (127.0.0.0/8, localhost, ::1).
    static bool isLoopbackHost(const std::string& hostName);

    // The classification itself, for tests: one interface as getifaddrs reports it.
    struct Interface {
        std::string name;
        bool up = false;
        bool loopback = false;
        bool hasAddress = false;
    };
    static NetworkStatus statusFromInterfaces(const std::vector<Interface>& interfaces);

    std::string description() const override { return "<Reachability " + m_host + ">"; }

private:
    std::string m_host;
};
