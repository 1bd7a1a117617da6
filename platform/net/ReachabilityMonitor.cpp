/*
 * Decides the device's link kind by polling the host's interfaces and hands each change to a
 * status-change block. The shared slot lazily holds one monitor behind a mutex, and setShared may
 * swap it. report() stores the status, then calls the block outside the block lock, then marks the
 * hand-over. InterfaceReachabilityMonitor runs poll() on its own thread between startMonitoring
 * and stopMonitoring. Each round reads getifaddrs plus /sys/class/net, reduces the readings with
 * statusForInterfaces, and reports only when the status differs from the previous round.
 */
#include "net/ReachabilityMonitor.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

namespace net {

namespace {

// One mutex guards the slot in both shared() and setShared().
std::mutex& sharedMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<ReachabilityMonitor>& sharedSlot() {
    static std::shared_ptr<ReachabilityMonitor> slot;
    return slot;
}

// "DEVTYPE=wwan" / "DEVTYPE=wlan" in the interface's uevent file.
std::string devType(const std::filesystem::path& dir) {
    // A missing or unreadable uevent file gives an empty type, which the caller treats as neither
    // Wi-Fi nor cellular. rfind(..., 0) == 0 is a prefix test, and substr(8) drops the eight
    // characters of "DEVTYPE=".
    std::ifstream in(dir / "uevent");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("DEVTYPE=", 0) == 0) return line.substr(8);
    }
    return {};
}

}  // namespace

std::shared_ptr<ReachabilityMonitor> ReachabilityMonitor::shared() {
    std::lock_guard<std::mutex> lock(sharedMutex());
    auto& slot = sharedSlot();
    // The monitor made here is not started; callers still call startMonitoring.
    if (!slot) slot = std::make_shared<InterfaceReachabilityMonitor>();
    return slot;
}

void ReachabilityMonitor::setShared(std::shared_ptr<ReachabilityMonitor> monitor) {
    std::lock_guard<std::mutex> lock(sharedMutex());
    sharedSlot() = std::move(monitor);
}

void ReachabilityMonitor::setReachabilityStatusChangeBlock(StatusChangeBlock block) {
    std::lock_guard<std::mutex> lock(blockMutex_);
    block_ = std::move(block);
}

void ReachabilityMonitor::report(int status) {
    // The status is stored before the block runs, so a block that reads status() sees the new
    // value.
    status_.store(status);
    StatusChangeBlock block;
    {
        std::lock_guard<std::mutex> lock(blockMutex_);
        block = block_;
    }
    // Called outside the lock so that the block may replace itself.
    if (block) block(status);
    // Set only after the block returns, so anything the block queued is already queued when this
    // reads true.
    handedOn_.store(true);
}

// Example: wlan0 and wwan0 both up with addresses give kReachabilityWiFi (2); only wwan0 gives
// kReachabilityCellular (1); only lo gives kReachabilityNotReachable (0). An interface that is
// neither wireless nor cellular, such as wired eth0, counts as local. The result is never
// kReachabilityUnknown.
int statusForInterfaces(const std::vector<InterfaceInfo>& interfaces) {
    bool local = false;
    bool cellular = false;
    for (const auto& i : interfaces) {
        if (i.loopback || !i.up || !i.hasAddress) continue;
        if (i.cellular) {
            cellular = true;
        } else {
            local = true;
        }
    }
    if (local) return kReachabilityWiFi;
    if (cellular) return kReachabilityCellular;
    return kReachabilityNotReachable;
}

std::vector<InterfaceInfo> InterfaceReachabilityMonitor::readInterfaces(const std::string& sysClassNet) {
    std::map<std::string, InterfaceInfo> byName;
    struct ifaddrs* list = nullptr;
    // getifaddrs yields one entry per address, so entries are merged by name. hasAddress becomes
    // true if any entry carries IPv4 or IPv6. When getifaddrs fails, the list is empty and the
    // status is not reachable.
    if (getifaddrs(&list) == 0) {
        for (auto* a = list; a; a = a->ifa_next) {
            if (!a->ifa_name) continue;
            auto& info = byName[a->ifa_name];
            info.name = a->ifa_name;
            info.up = (a->ifa_flags & IFF_UP) && (a->ifa_flags & IFF_RUNNING);
            info.loopback = (a->ifa_flags & IFF_LOOPBACK) != 0;
            if (a->ifa_addr && (a->ifa_addr->sa_family == AF_INET || a->ifa_addr->sa_family == AF_INET6)) {
                info.hasAddress = true;
            }
        }
        freeifaddrs(list);
    }
    std::vector<InterfaceInfo> out;
    out.reserve(byName.size());
    for (auto& [name, info] : byName) {
        std::error_code ec;
        std::filesystem::path dir = std::filesystem::path(sysClassNet) / name;
        std::string type = devType(dir);
        // Wi-Fi signs take precedence, so an interface that is both wlan and wwan counts only as
        // wireless. ec swallows filesystem errors, and an error counts as "not present".
        info.wireless = type == "wlan" || std::filesystem::exists(dir / "wireless", ec) ||
                        std::filesystem::exists(dir / "phy80211", ec);
        info.cellular = !info.wireless && type == "wwan";
        out.push_back(info);
    }
    return out;
}

// Held through a shared_ptr. `running` and `thread` change only under `mutex`, and cv wakes the
// poll wait early when stopping.
struct InterfaceReachabilityMonitor::Impl {
    double interval;
    std::mutex mutex;
    std::condition_variable cv;
    bool running = false;
    std::thread thread;
};

InterfaceReachabilityMonitor::InterfaceReachabilityMonitor(double pollIntervalSeconds)
    : impl_(std::make_shared<Impl>()) {
    // A zero or negative interval falls back to 2 seconds.
    impl_->interval = pollIntervalSeconds > 0 ? pollIntervalSeconds : 2.0;
}

// Stopping here keeps the poll thread, which uses `this`, from outliving the object.
InterfaceReachabilityMonitor::~InterfaceReachabilityMonitor() { stopMonitoring(); }

void InterfaceReachabilityMonitor::startMonitoring() {
    std::lock_guard<std::mutex> lock(impl_->mutex);
    // A second start while running is ignored; after a stop, a start launches a new thread.
    if (impl_->running) return;
    impl_->running = true;
    impl_->thread = std::thread([this] { poll(); });
}

void InterfaceReachabilityMonitor::stopMonitoring() {
    std::thread t;
    {
        std::lock_guard<std::mutex> lock(impl_->mutex);
        if (!impl_->running) return;
        impl_->running = false;
        // The thread is moved out under the lock and joined outside it, because poll() must take
        // the same mutex to see running == false.
        t = std::move(impl_->thread);
    }
    impl_->cv.notify_all();
    if (!t.joinable()) return;
    // A report block that stops the monitor runs on the poll thread itself.
    if (t.get_id() == std::this_thread::get_id()) {
        // Joining from the thread itself would throw. Detached, the thread leaves its loop because
        // running is already false.
        t.detach();
    } else {
        t.join();
    }
}

void InterfaceReachabilityMonitor::poll() {
    // No reading equals kReachabilityUnknown, so the first round always reports.
    int last = kReachabilityUnknown;
    std::unique_lock<std::mutex> lock(impl_->mutex);
    while (impl_->running) {
        // The lock is released while reading and reporting, so a block may call stop or start
        // without deadlocking on this mutex.
        lock.unlock();
        int now = statusForInterfaces(readInterfaces());
        if (now != last) {
            last = now;
            report(now);
        }
        lock.lock();
        impl_->cv.wait_for(lock, std::chrono::duration<double>(impl_->interval),
                           [this] { return !impl_->running; });
    }
}

}  // namespace net
