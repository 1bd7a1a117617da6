#pragma once
// Follows whether the device can reach the network and by which link, keeps the answer
// as one small number and broadcasts every change on the main thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "net/ReachabilityMonitor.h"

// Posted on the main thread; the object is the new status as a std::shared_ptr<int64_t>.
inline constexpr const char* KLNetworkingReachabilityDidChangeNotification =
    "KLNetworkingReachabilityDidChangeNotification";

// networkStatus values.
enum KLNetworkStatus : int64_t {
    KLNetworkStatusNone = 0,
    KLNetworkStatusWiFi = 1,
    KLNetworkStatus2G = 2,
    KLNetworkStatus3G = 3,
    KLNetworkStatus4G = 4,  // also cellular of unknown kind
};

class KLNetworkReachabilityManager : public std::enable_shared_from_this<KLNetworkReachabilityManager> {
public:
    // The one instance; the first call creates it and starts the process-wide monitor.
    static KLNetworkReachabilityManager& sharedNetManager();
    static int64_t currentNetworkStatus();
    static bool isReachable();

    // A manager over the given monitor, which it starts (sharedNetManager uses the
    // process-wide one).
    static std::shared_ptr<KLNetworkReachabilityManager> createWithMonitor(
        std::shared_ptr<net::ReachabilityMonitor> monitor);

    int64_t networkStatus() const { return networkStatus_.load(); }
    void setNetworkStatus(int64_t status) { networkStatus_.store(status); }

    // The status a monitor report stands for; nullopt for reports that change nothing.
    static std::optional<int64_t> statusForReport(int report);

private:
    KLNetworkReachabilityManager() = default;
    void handleReport(int report);

    std::shared_ptr<net::ReachabilityMonitor> monitor_;
    std::atomic<int64_t> networkStatus_{KLNetworkStatusNone};
};
