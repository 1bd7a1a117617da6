/*
 * Sets up a gtest fixture for the pending call request list page, run against the local home
 * service. SetUp resets the RTC client and the face-time manager, grants video and audio capture,
 * and builds call handlers over the service. A test seeds requests for the signed-in interpreter
 * through the service's control endpoint. It then opens the page in a window and pumps replies and
 * layout with serve. The query helpers read back the placeholder, the row nicknames, the cells,
 * the current page parameter and the list requests the service recorded. TearDown drains the main
 * run loop before releasing the page, window and handlers, and resets the shared singletons.
 */
#pragma once
// The pending call request list against the local service: the signed-in interpreter of
// the home tests, the service's call records, requests seeded for that interpreter, and
// the page shown in a window.
#include <memory>
#include <string>
#include <vector>

#include "HomeTestSupport.h"
#include "KLFaceTimeManager.h"
#include "KLHomePageCallListCell.h"
#include "KLHomePageCallListController.h"
#include "KLPlaceholderView.h"
#include "UIView+KLPlaceholderView.h"
#include "kits/CaptureAuthorization.h"
#include "media/rtc/RtcClient.h"
#include "service/CallHandlers.h"
#include "service/TestHttp.h"

namespace calllisttest {

// One request to seed; the helper turns ago into an absolute start time.
struct Seed {
    int64_t customer;
    double ago;        // seconds before now that the request started
    int64_t duration;  // seconds it stays open
};

class CallListTest : public hometest::HomeServiceTest {
protected:
    // The base SetUp must run first, because the call handlers are built on the service and
    // handlers it creates.
    void SetUp() override {
        HomeServiceTest::SetUp();
        media::RtcClient::resetForTesting();
        KLFaceTimeManager::sharedManager().resetForTesting();
        kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Video, kits::CaptureAuthorizationStatus::Authorized);
        kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Audio, kits::CaptureAuthorizationStatus::Authorized);
        calls = std::make_unique<svc::CallHandlers>(*service, *handlers);
    }
    // Pending main-loop work is drained while the page and window still exist. The call handlers
    // are released before the base TearDown, since they were built on its service.
    void TearDown() override {
        KLFaceTimeManager::sharedManager().resetForTesting();
        fnd::RunLoop::main().drain();
        page.reset();
        window_.reset();
        calls.reset();
        kits::CaptureAuthorization::resetForTesting();
        media::RtcClient::resetForTesting();
        HomeServiceTest::TearDown();
    }
    // Forgets every call record.
    void resetCalls() {
        // The old handlers are destroyed before the new ones are built on the same service, so the
        // two sets never coexist.
        calls.reset();
        calls = std::make_unique<svc::CallHandlers>(*service, *handlers);
    }
    // Each request starts at now minus ago, and its nickname is the customer id appended to a
    // fixed prefix, so customer 501 gets the prefix plus "501". A non-200 reply fails the test but
    // still gets parsed. If the reply has no record_ids, an empty list comes back.
    std::vector<std::string> seed(const std::vector<Seed>& seeds) {
        fnd::Json list = fnd::Json::array();
        const double now = fnd::Clock::now();
        for (const auto& s : seeds)
            list.push_back({{"customer", s.customer}, {"time", now - s.ago}, {"duration", s.duration},
                            {"nickname", "客户" + std::to_string(s.customer)}});
        auto res = vs::controlFetch(*service, "POST", "call-requests",
                                    fnd::Json{{"uid", msgtest::kUid}, {"requests", list}}.dump());
        EXPECT_EQ(res.status, 200) << res.body;
        std::vector<std::string> ids;
        for (const auto& id : fnd::parseJson(res.body).value("record_ids", fnd::Json::array())) ids.push_back(id);
        return ids;
    }
    // `n` requests, customer 501 the newest, each a second older than the one before.
    std::vector<std::string> seedMany(int n, int64_t duration = 600) {
        std::vector<Seed> seeds;
        // For n = 3: customer 501 starts 0 s ago, 502 starts 1 s ago and 503 starts 2 s ago.
        for (int i = 0; i < n; ++i) seeds.push_back({501 + i, static_cast<double>(i), duration});
        return seed(seeds);
    }
    // The first settle lets the page issue its list request, settleRequests answers it, and the
    // second settle applies the reply before layout.
    std::shared_ptr<KLHomePageCallListController> open() {
        page = std::make_shared<KLHomePageCallListController>();
        showWindow(page);
        settle();
        EXPECT_TRUE(settleRequests());
        settle();
        window_->layoutIfNeeded();
        return page;
    }
    // Serves replies and layout until the channel is idle.
    void serve() {
        EXPECT_TRUE(settleRequests());
        settle();
        if (window_) window_->layoutIfNeeded();
    }
    // Gives the current parameter of every list request in arrival order, with an empty string
    // where a request omitted it.
    std::vector<std::string> listPages() const {
        std::vector<std::string> out;
        for (const auto& r : service->requests())
            if (r.interface == KLHomePageCallListController::kListInterface) out.push_back(r.params.value("current", ""));
        return out;
    }
    // Returns null when there is no placeholder container, or when the container has been detached
    // from the view tree.
    std::shared_ptr<KLPlaceholderView> placeholder() const {
        auto c = yf_placeholderContainer(*page->view());
        if (!c || !c->superview()) return nullptr;
        return std::dynamic_pointer_cast<KLPlaceholderView>(c->placeHolderView());
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const auto& i : page->dataList()) out.push_back(i->nickname);
        return out;
    }
    // Looks up row 0 of the given section, so section indexes the request.
    std::shared_ptr<KLHomePageCallListCell> cell(int64_t section) const {
        return std::dynamic_pointer_cast<KLHomePageCallListCell>(
            page->listTableView()->cellForRow(ui::IndexPath::forRow(0, section)));
    }
    // Reads the controller's own current-page parameter, with an empty string when it is unset.
    std::string current() const { return page->mParamers().value("current", ""); }

    std::unique_ptr<svc::CallHandlers> calls;
    std::shared_ptr<KLHomePageCallListController> page;
};

}  // namespace calllisttest
