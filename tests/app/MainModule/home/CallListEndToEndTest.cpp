// The request list from end to end: calls placed with the service's control API reach the
// app as call signals, the parser's refresh brings them onto page 1, and accepting one
// from its row connects the call with the real engine through the service's relay.
#include <gtest/gtest.h>

#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLFaceTimeManager.h"
#include "KLHomePageCallListCell.h"
#include "KLHomePageCallListController.h"
#include "KLMessageParserManager.h"
#include "KLUdpNetwork.h"
#include "app/Classes/Network/Parser/MessageTestSupport.h"
#include "app/MainModule/calls/CallServiceTestSupport.h"
#include "foundation/Clock.h"
#include "kits/CaptureAuthorization.h"
#include "media/AudioPlayer.h"
#include "media/rtc/RtcClient.h"
#include "service/CallHandlers.h"
#include "service/HomeHandlers.h"
#include "service/TestHttp.h"
#include "ui/Testing.h"
#include "ui/Window.h"

namespace {

// Each test gets a reset call engine and call manager, an authorised camera and microphone, and
// three customers, 77 to 79, registered with the service before the call service starts; the page
// and window are created inside the test.
class CallListEndToEnd : public calltest::CallServiceTest {
protected:
    void SetUp() override {
        MessageServiceTest::SetUp();
        useVirtualClock();
        ui::resetForTesting();
        media::RtcClient::resetForTesting();
        KLFaceTimeManager::sharedManager().resetForTesting();
        kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Video, kits::CaptureAuthorizationStatus::Authorized);
        kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Audio, kits::CaptureAuthorizationStatus::Authorized);
        // Each customer gets a session, a phone number and the nickname "客户" plus its id, which
        // the list rows show.
        for (uint64_t c : {77, 78, 79}) service->addUser({c, "sess-" + std::to_string(c), "1390000" + std::to_string(c), "客户" + std::to_string(c), ""});
        startCallService();
    }
    void TearDown() override {
        KLFaceTimeManager::sharedManager().resetForTesting();
        // The main run loop is drained after the manager reset and before the page, window and
        // calls are released.
        fnd::RunLoop::main().drain();
        page_.reset();
        window_.reset();
        calls_.reset();
        kits::CaptureAuthorization::resetForTesting();
        ui::resetForTesting();
        media::RtcClient::resetForTesting();
        MessageServiceTest::TearDown();
    }

    std::shared_ptr<ui::Window> window_;
    std::shared_ptr<KLHomePageCallListController> page_;
};

TEST_F(CallListEndToEnd, PlacedCallsShowOnPageOneAndAcceptingOneConnectsIt) {
    page_ = std::make_shared<KLHomePageCallListController>();
    window_ = std::make_shared<ui::Window>();
    window_->setRootViewController(page_);
    window_->makeKeyAndVisible();
    // The page's first load must finish before any call is placed, and it finds nothing.
    ASSERT_TRUE(runUntilWithClock([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0));
    EXPECT_TRUE(page_->dataList().empty());

    std::vector<std::string> records;
    for (int customer : {77, 78, 79}) {
        // Places a 60-second call with media type 1 for the customer through the control API and
        // keeps the record id it returns.
        auto res = vs::controlFetch(*service, "POST", "calls",
                                    R"({"customer":)" + std::to_string(customer) + R"(,"mediaType":1,"duration":60})");
        ASSERT_EQ(res.status, 200) << res.body;
        records.push_back(fnd::parseJson(res.body).value("record_id", ""));
        fnd::Clock::advance(1.0);  // one second apart, so the newest is known
    }
    // Waits until all three placed calls have reached the page as rows.
    ASSERT_TRUE(runUntilWithClock([&] { return page_->dataList().size() == 3; }, 0.05, 10.0));
    // The last call placed, for customer 79, lists first.
    EXPECT_EQ(page_->dataList()[0]->record_id, records[2]) << "newest first";
    EXPECT_EQ(page_->dataList()[0]->nickname, "客户79");
    window_->layoutIfNeeded();

    // The list holds one row per section, so section 1 is the second row: customer 78, placed
    // second.
    auto row = std::dynamic_pointer_cast<KLHomePageCallListCell>(
        page_->listTableView()->cellForRow(ui::IndexPath::forRow(0, 1)));
    ASSERT_TRUE(row);
    ASSERT_EQ(row->item()->record_id, records[1]);
    row->acceptBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    auto& m = KLFaceTimeManager::sharedManager();
    std::shared_ptr<KLFaceTimeController> screen;
    // The call counts as connected once the manager's screen has status 2 and its chatting timer
    // runs.
    ASSERT_TRUE(runUntilWithClock([&] {
        screen = m.currentScreen();
        return screen && screen->callStatus() == 2 && screen->isChattingTimerRunning();
    }, 0.0, 10.0));
    EXPECT_EQ(screen->config()->recordId(), records[1]);
    EXPECT_EQ(screen->chatUser()->contactId(), 78);
    EXPECT_FALSE(m.isQuickEntryShowing()) << "accepting from the list puts the banner away";

    // The other two were offered to this interpreter only; taking one withdraws nothing
    // else, and the next reload no longer lists the accepted one.
    page_->refreshDataList();
    ASSERT_TRUE(runUntilWithClock([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0));
    // The accepted record is gone and the other two keep their newest-first order: 79, then 77.
    ASSERT_EQ(page_->dataList().size(), 2u);
    EXPECT_EQ(page_->dataList()[0]->record_id, records[2]);
    EXPECT_EQ(page_->dataList()[1]->record_id, records[0]);
}

}  // namespace
