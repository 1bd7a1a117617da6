/*
 * Turns reports from a reachability monitor into a stored status number and a main-thread
 * notification. createWithMonitor registers a change block that holds the manager weakly, so a
 * released manager stops receiving reports, and only then starts the monitor. handleReport logs,
 * stores and posts each known report; it and statusForReport list the same six reports, so unknown
 * reports are dropped before a status is used.
 */
#include "KLNetworkReachabilityManager.h"

#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"

KLNetworkReachabilityManager& KLNetworkReachabilityManager::sharedNetManager() {
    // Lives until the process ends; never destroyed, so no exit-time teardown races the
    // library's threads.
    static auto* instance = new std::shared_ptr<KLNetworkReachabilityManager>(
        createWithMonitor(net::ReachabilityMonitor::shared()));
    return **instance;
}

int64_t KLNetworkReachabilityManager::currentNetworkStatus() { return sharedNetManager().networkStatus(); }

// Any status but None counts as reachable, cellular of unknown kind included.
bool KLNetworkReachabilityManager::isReachable() { return sharedNetManager().networkStatus() != KLNetworkStatusNone; }

std::shared_ptr<KLNetworkReachabilityManager> KLNetworkReachabilityManager::createWithMonitor(
    std::shared_ptr<net::ReachabilityMonitor> monitor) {
    // Built with new rather than make_shared because the constructor is private.
    std::shared_ptr<KLNetworkReachabilityManager> manager(new KLNetworkReachabilityManager());
    manager->monitor_ = monitor;
    if (monitor) {
        std::weak_ptr<KLNetworkReachabilityManager> weak = manager;
        monitor->setReachabilityStatusChangeBlock([weak](int report) {
            if (auto self = weak.lock()) self->handleReport(report);
        });
        monitor->startMonitoring();
    }
    return manager;
}

std::optional<int64_t> KLNetworkReachabilityManager::statusForReport(int report) {
    switch (report) {
        case net::kReachabilityNotReachable: return KLNetworkStatusNone;
        // Cellular of unknown generation is reported as 4G.
        case net::kReachabilityCellular: return KLNetworkStatus4G;
        case net::kReachabilityWiFi: return KLNetworkStatusWiFi;
        case net::kReachabilityCellular2G: return KLNetworkStatus2G;
        case net::kReachabilityCellular3G: return KLNetworkStatus3G;
        case net::kReachabilityCellular4G: return KLNetworkStatus4G;
        default: return std::nullopt;
    }
}

void KLNetworkReachabilityManager::handleReport(int report) {
    const char* line = nullptr;
    switch (report) {
        case net::kReachabilityNotReachable: line = "网络不通.."; break;
        case net::kReachabilityCellular: line = "网络通过流量连接.."; break;
        case net::kReachabilityWiFi: line = "网络通过WIFI连接.."; break;
        case net::kReachabilityCellular2G: line = "网络通过流量2G连接.."; break;
        case net::kReachabilityCellular3G: line = "网络通过流量3G连接.."; break;
        case net::kReachabilityCellular4G: line = "网络通过流量4G连接.."; break;
        default: return;  // an undetermined state changes nothing
    }
    // Never empty here, because the switch above returned for every report statusForReport does
    // not map.
    auto status = statusForReport(report);
    KLLogInfo("%s", line);
    // Stored before the post, so an observer that reads networkStatus in its handler sees this
    // value or a newer one.
    setNetworkStatus(*status);
    fnd::NotificationCenter::defaultCenter().postOnMain(KLNetworkingReachabilityDidChangeNotification,
                                                        std::make_shared<int64_t>(*status));
}
