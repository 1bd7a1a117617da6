// Reachability: monitor reports to status, log line and notification on the main thread;
// the interface rule of the host monitor.
#include <mutex>
#include <thread>

#include "KLNetworkReachabilityManager.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"

namespace {

// Collects log messages under a mutex so lines written from any thread can be read by the test.
// take() calls flush on the shared logger before reading, then hands back what was collected.
class CollectingOutput : public fnd::LogOutput {
public:
    void write(const fnd::LogEntry& e) override {
        std::lock_guard<std::mutex> lock(m);
        lines.push_back(e.message);
    }
    std::vector<std::string> take() {
        fnd::Logger::shared().flush();
        std::lock_guard<std::mutex> lock(m);
        // std::exchange returns the collected lines and leaves the list empty, so each take()
        // yields only the lines written since the previous call.
        return std::exchange(lines, {});
    }
    std::mutex m;
    std::vector<std::string> lines;
};

// Each test gets a fresh fake monitor wired into a new manager through createWithMonitor, a
// collecting log output, and an observer that records every reachability notification.
class ReachabilityTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        output = std::make_shared<CollectingOutput>();
        fnd::Logger::shared().addOutput(output, 31);
        monitor = std::make_shared<net::FakeReachabilityMonitor>();
        manager = KLNetworkReachabilityManager::createWithMonitor(monitor);
        token = fnd::NotificationCenter::defaultCenter().addObserver(
            KLNetworkingReachabilityDidChangeNotification, [this](const fnd::Notification& n) {
                // The notification object holds an int64_t status; posted keeps these in arrival
                // order, and postedOnMain keeps, at the same index, whether that post ran on the
                // main thread.
                posted.push_back(*std::static_pointer_cast<int64_t>(n.object));
                postedOnMain.push_back(fnd::isMainThread());
            });
    }
    void TearDown() override {
        // Detaches the collecting output from the process-wide logger so later tests do not write
        // into this fixture's vector.
        fnd::Logger::shared().removeAllOutputs();
        vs::TestCase::TearDown();
    }

    std::shared_ptr<CollectingOutput> output;
    std::shared_ptr<net::FakeReachabilityMonitor> monitor;
    std::shared_ptr<KLNetworkReachabilityManager> manager;
    fnd::ObserverToken token;
    std::vector<int64_t> posted;
    std::vector<bool> postedOnMain;
};

TEST_F(ReachabilityTest, StartsMonitoringAndIsUnreachableBeforeFirstReport) {
    // Creating the manager starts its monitor, and the status reads 0 until the first report
    // arrives.
    EXPECT_TRUE(monitor->started());
    EXPECT_EQ(manager->networkStatus(), 0);
}

TEST_F(ReachabilityTest, ReportsBecomeStatusLogLineAndNotification) {
    // Each report maps to a status and one log line: NotReachable gives 0 and WiFi gives 1, while
    // plain Cellular and Cellular4G both give 4.
    struct Row { int report; int64_t status; const char* line; } rows[] = {
        {net::kReachabilityWiFi, 1, "网络通过WIFI连接.."},
        {net::kReachabilityNotReachable, 0, "网络不通.."},
        {net::kReachabilityCellular, 4, "网络通过流量连接.."},
        {net::kReachabilityCellular2G, 2, "网络通过流量2G连接.."},
        {net::kReachabilityCellular3G, 3, "网络通过流量3G连接.."},
        {net::kReachabilityCellular4G, 4, "网络通过流量4G连接.."},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.line);
        // Clearing posted per row, together with take() emptying the log, makes each row check
        // only its own report.
        posted.clear();
        monitor->simulate(r.report);
        EXPECT_EQ(manager->networkStatus(), r.status);
        // simulate runs on the main thread here, so the post is expected synchronously, before any
        // run loop is drained.
        EXPECT_EQ(posted, std::vector<int64_t>{r.status});  // posted at once on the main thread
        EXPECT_EQ(output->take(), std::vector<std::string>{r.line});
    }
}

TEST_F(ReachabilityTest, UnknownReportChangesNothing) {
    monitor->simulate(net::kReachabilityWiFi);
    posted.clear();
    output->take();
    // Unknown, 6 and 100 are all ignored: the status stays 1 from the earlier WiFi report.
    // Draining the main loop makes a queued post visible if one had been made.
    for (int report : {static_cast<int>(net::kReachabilityUnknown), 6, 100}) monitor->simulate(report);
    fnd::RunLoop::main().drain();
    EXPECT_EQ(manager->networkStatus(), 1);
    EXPECT_TRUE(posted.empty());
    EXPECT_TRUE(output->take().empty());
}

TEST_F(ReachabilityTest, RepeatedReportPostsAgain) {
    monitor->simulate(net::kReachabilityWiFi);
    monitor->simulate(net::kReachabilityWiFi);
    // Reports are not deduplicated: two identical WiFi reports post twice.
    EXPECT_EQ(posted, (std::vector<int64_t>{1, 1}));
}

TEST_F(ReachabilityTest, ReportFromOtherThreadPostsLaterOnMain) {
    std::thread t([&] { monitor->simulate(net::kReachabilityCellular3G); });
    t.join();
    // The status changes at once on the reporting thread, but the notification only appears later,
    // delivered on the main thread.
    EXPECT_EQ(manager->networkStatus(), 3);  // written on the reporting thread
    EXPECT_TRUE(posted.empty());
    ASSERT_TRUE(waitFor([&] { return !posted.empty(); }));
    EXPECT_EQ(posted, std::vector<int64_t>{3});
    EXPECT_EQ(postedOnMain, std::vector<bool>{true});
}

TEST_F(ReachabilityTest, ManagerGoneReportsAreDropped) {
    // Once the manager is released, reports from the monitor it held post nothing, even after the
    // main loop drains.
    manager.reset();
    monitor->simulate(net::kReachabilityWiFi);
    fnd::RunLoop::main().drain();
    EXPECT_TRUE(posted.empty());
}

TEST(ReachabilityShared, UsesTheProcessMonitor) {
    auto fake = std::make_shared<net::FakeReachabilityMonitor>();
    net::ReachabilityMonitor::setShared(fake);
    auto& manager = KLNetworkReachabilityManager::sharedNetManager();
    // Another test in this process may have created the shared manager first.
    if (!fake->started()) GTEST_SKIP() << "shared manager created earlier in this process";
    EXPECT_FALSE(KLNetworkReachabilityManager::isReachable());
    fake->simulate(net::kReachabilityCellular4G);
    EXPECT_TRUE(KLNetworkReachabilityManager::isReachable());
    EXPECT_EQ(KLNetworkReachabilityManager::currentNetworkStatus(), 4);
    // Every call returns the same instance.
    EXPECT_EQ(&manager, &KLNetworkReachabilityManager::sharedNetManager());
    fnd::RunLoop::main().drain();
}

TEST(ReachabilityInterfaces, Rule) {
    using net::InterfaceInfo;
    // The five flags are positional; the rows below show what each one does. An interface with the
    // first or the third flag false counts for nothing, and one with the second flag true (lo)
    // counts for nothing either.
    InterfaceInfo lo{"lo", true, true, true, false, false};
    InterfaceInfo eth{"eth0", true, false, true, false, false};
    InterfaceInfo ethDown{"eth0", false, false, true, false, false};
    InterfaceInfo ethNoAddr{"eth0", true, false, false, false, false};
    InterfaceInfo wlan{"wlan0", true, false, true, true, false};
    InterfaceInfo wwan{"wwan0", true, false, true, false, true};
    // In these rows any counted interface gives WiFi. wwan, whose last flag is set, gives Cellular
    // alone but loses to wlan when both are present.
    struct Row { std::vector<InterfaceInfo> ifs; int status; } rows[] = {
        {{}, net::kReachabilityNotReachable},
        {{lo}, net::kReachabilityNotReachable},
        {{lo, ethDown, ethNoAddr}, net::kReachabilityNotReachable},
        {{lo, eth}, net::kReachabilityWiFi},
        {{wlan}, net::kReachabilityWiFi},
        {{wwan}, net::kReachabilityCellular},
        {{wwan, wlan}, net::kReachabilityWiFi},
    };
    for (size_t i = 0; i < std::size(rows); ++i) {
        // Streaming the row index names the failing row.
        EXPECT_EQ(net::statusForInterfaces(rows[i].ifs), rows[i].status) << i;
    }
}

TEST(ReachabilityInterfaces, HostMonitorReportsOnceAtStart) {
    net::InterfaceReachabilityMonitor monitor(0.05);
    std::mutex m;
    std::vector<int> reports;
    // The mutex guards reports against the block being called from another thread while the main
    // loop polls it.
    monitor.setReachabilityStatusChangeBlock([&](int s) {
        std::lock_guard<std::mutex> lock(m);
        reports.push_back(s);
    });
    monitor.startMonitoring();
    ASSERT_TRUE(fnd::RunLoop::main().runUntil([&] {
        std::lock_guard<std::mutex> lock(m);
        return !reports.empty();
    }));
    monitor.stopMonitoring();
    std::lock_guard<std::mutex> lock(m);
    // The expected value reads the interfaces again after stopMonitoring, so this assumes they did
    // not change during the test.
    EXPECT_EQ(reports.front(), net::statusForInterfaces(net::InterfaceReachabilityMonitor::readInterfaces()));
}

}  // namespace
