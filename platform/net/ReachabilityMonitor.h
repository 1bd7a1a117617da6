#pragma once
// Network reachability monitor: reports the kind of link the device has whenever it
// changes. The process-wide instance watches the host's network interfaces; tests
// install a FakeReachabilityMonitor before anything asks for the shared one.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace net {

// Report values handed to the status-change block.
enum ReachabilityStatus : int {
    kReachabilityUnknown = -1,
    kReachabilityNotReachable = 0,
    kReachabilityCellular = 1,       // cellular, kind not known
    kReachabilityWiFi = 2,           // also any wired local link
    kReachabilityCellular2G = 3,
    kReachabilityCellular3G = 4,
    kReachabilityCellular4G = 5,
};

class ReachabilityMonitor {
public:
    using StatusChangeBlock = std::function<void(int status)>;

    virtual ~ReachabilityMonitor() = default;

    // The process-wide monitor (created on first use: the interface watcher, unless a
    // test installed another one with setShared before).
    static std::shared_ptr<ReachabilityMonitor> shared();
    static void setShared(std::shared_ptr<ReachabilityMonitor> monitor);

    virtual void startMonitoring() = 0;
    virtual void stopMonitoring() = 0;

    // The block may be called on any thread.
    void setReachabilityStatusChangeBlock(StatusChangeBlock block);
    // The last status reported (kReachabilityUnknown before the first).
    int status() const { return status_.load(); }
    // True once the first report has returned from the status-change block: whatever the
    // block hands on (a notification posted to the main queue) is then already queued.
    bool hasHandedOnAReport() const { return handedOn_.load(); }

protected:
    // Records the status and calls the block on the calling thread.
    void report(int status);

private:
    mutable std::mutex blockMutex_;
    StatusChangeBlock block_;
    std::atomic<int> status_{kReachabilityUnknown};
    std::atomic<bool> handedOn_{false};
};

// One interface as the watcher sees it.
struct InterfaceInfo {
    std::string name;
    bool up = false;           // up and running
    bool loopback = false;
    bool hasAddress = false;   // an IPv4 or IPv6 address is assigned
    bool wireless = false;     // a Wi-Fi device
    bool cellular = false;     // a mobile broadband (WWAN) device
};

// Pure rule from the interfaces to a report: any usable Wi-Fi or wired link wins over a
// cellular one; only loopback or nothing usable means not reachable.
int statusForInterfaces(const std::vector<InterfaceInfo>& interfaces);

// Polls the host's interfaces (getifaddrs plus /sys/class/net for the device kind) on
// a background timer and reports the first reading and every change.
class InterfaceReachabilityMonitor : public ReachabilityMonitor {
public:
    explicit InterfaceReachabilityMonitor(double pollIntervalSeconds = 2.0);
    ~InterfaceReachabilityMonitor() override;
    void startMonitoring() override;
    void stopMonitoring() override;

    // Reads the interfaces now; `sysClassNet` is the folder that describes them.
    static std::vector<InterfaceInfo> readInterfaces(const std::string& sysClassNet = "/sys/class/net");

private:
    void poll();
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// For tests: reports exactly what the test tells it, on the test's chosen thread.
class FakeReachabilityMonitor : public ReachabilityMonitor {
public:
    void startMonitoring() override { started_ = true; }
    void stopMonitoring() override { started_ = false; }
    bool started() const { return started_.load(); }
    void simulate(int status) { report(status); }
private:
    std::atomic<bool> started_{false};
};

}  // namespace net
