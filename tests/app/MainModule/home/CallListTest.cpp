// The home page's pending call requests: paging against the local service, the
// placeholders, pre-loading, the refresh notification, the rows' countdowns and accepting.
#include <gtest/gtest.h>

#include "CallListTestSupport.h"
#include "KLContactItem.h"
#include "KLFaceTimeConfig.h"
#include "KLFaceTimeController.h"
#include "KLMessageParserManager.h"
#include "ui/Alert.h"
#include "ui/Application.h"
#include "service/RtcRelay.h"
#include "ui/BackLoadMoreFooter.h"
#include "ui/Hud.h"
#include "ui/Screen.h"
#include "ui/ScrollDriver.h"
#include "ui/ShapeView.h"

namespace {

using calllisttest::CallListTest;
using calllisttest::Seed;

// Interface of the accept signal; tests count its requests to tell whether accepting sent
// anything.
constexpr const char* kSignal = "translate.Msg.sendRequestVideo";

// Pages hold 20 rows. Seeding 25, or exactly 20, fills page 1, moves current on to "2" and adds
// the load-more footer. Seeding 19 gives a short page that leaves current at "1" and shows no
// footer. rowCount is sent as the string "20".
TEST_F(CallListTest, FullPagesMoveCurrentOnAndShowTheFooter) {
    struct Case { int seeded; size_t rows; bool footer; const char* current; };
    for (auto c : {Case{25, 20, true, "2"}, Case{20, 20, true, "2"}, Case{19, 19, false, "1"}}) {
        SCOPED_TRACE(c.seeded);
        resetCalls();
        seedMany(c.seeded);
        open();
        EXPECT_EQ(page->dataList().size(), c.rows);
        // Each row is its own section.
        EXPECT_EQ(page->listTableView()->numberOfSections(), static_cast<int64_t>(c.rows));
        EXPECT_EQ(page->loadMoreFooter() != nullptr, c.footer);
        EXPECT_EQ(current(), c.current);
        EXPECT_EQ(page->mParamers().value("rowCount", ""), "20");
        EXPECT_FALSE(placeholder());
        EXPECT_EQ(names().front(), "客户501") << "newest first";
    }
}

// Pulling up loads page 2 with the last five rows, appended at indices 20 to 24; a page shorter
// than 20 takes the footer out of the table and leaves the bottom inset at 20.
TEST_F(CallListTest, NextPageIsAppendedAndTheShortPageRemovesTheFooter) {
    seedMany(25);
    open();
    auto footer = page->loadMoreFooter();
    ASSERT_TRUE(footer);
    ui::drive::pullUpToLoadMore(*page->listTableView(), 200);
    serve();
    ASSERT_EQ(page->dataList().size(), 25u);
    EXPECT_EQ(names()[20], "客户521");
    EXPECT_EQ(names()[24], "客户525");
    EXPECT_FALSE(page->loadMoreFooter());
    EXPECT_FALSE(footer->superview()) << "the footer left the table";
    EXPECT_EQ(page->listTableView()->contentInset().bottom, 20) << "its inset went with it";
    EXPECT_EQ(current(), "2") << "a short page leaves the next page as it was";
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "2"}));
}

// An empty first page shows placeholder type 5 with a reload button; once three requests are
// seeded, tapping it asks for page 1 again and the rows replace the placeholder.
TEST_F(CallListTest, EmptyListShowsPlaceholderFiveWhoseButtonReloadsPageOne) {
    open();
    auto p = placeholder();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type(), 5);
    EXPECT_EQ(p->expandBtn()->title(), "刷新列表");
    seedMany(3);
    p->expandBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    serve();
    EXPECT_EQ(page->dataList().size(), 3u);
    EXPECT_FALSE(placeholder());
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "1"}));
}

// The scripted 500 reply makes the first page fail: placeholder type 4 shows the service's message
// as its title, and its button retries page 1.
TEST_F(CallListTest, FailedFirstPageShowsTheServicesTextAndRetriesPageOne) {
    seedMany(2);
    service->answerInterface(KLHomePageCallListController::kListInterface, svc::Reply::fail(500, "服务器开小差了"));
    open();
    auto p = placeholder();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type(), 4);
    EXPECT_EQ(p->titleLabel()->text(), "服务器开小差了");
    EXPECT_EQ(p->expandBtn()->title(), "重新加载");
    // The script goes before the retry so the retry reaches the two seeded requests.
    service->clearScripts();
    p->expandBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    serve();
    EXPECT_EQ(page->dataList().size(), 2u);
    EXPECT_FALSE(placeholder());
}

// A failed load-more keeps the 20 rows and the footer, shows no placeholder, stops the footer
// refreshing and leaves current at "2", so the retry asks for page 2 again and gets all 30.
TEST_F(CallListTest, FailedLoadMoreShowsNothingAndAsksForTheSamePageAgain) {
    seedMany(30);
    open();
    service->answerInterface(KLHomePageCallListController::kListInterface, svc::Reply::fail(500, "超时"));
    page->loadMoreFooter()->beginRefreshing();
    serve();
    EXPECT_EQ(page->dataList().size(), 20u);
    EXPECT_FALSE(placeholder());
    ASSERT_TRUE(page->loadMoreFooter());
    EXPECT_FALSE(page->loadMoreFooter()->isRefreshing());
    EXPECT_EQ(current(), "2");
    service->clearScripts();
    page->loadMoreFooter()->beginRefreshing();
    serve();
    EXPECT_EQ(page->dataList().size(), 30u);
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "2", "2"}));
}

// Moving within 1.5 visible heights of the content's end starts a preload, and the
// isScrollPreloading latch turns further scroll events into nothing until the reply comes.
TEST_F(CallListTest, ScrollingNearTheEndLoadsTheNextPageOncePerTrigger) {
    seedMany(60);
    open();
    auto table = page->listTableView();
    const double visible = table->bounds().height();
    auto nearEnd = [&] { return table->contentSize().height - visible * 1.5; };
    // Many scroll events before the reply: one request.
    for (double dy : {0.0, 10.0, 20.0, 30.0}) table->setContentOffset({0, nearEnd() + dy}, false);
    // All four offsets came before any reply, yet only page 2 is asked for.
    EXPECT_TRUE(page->isScrollPreloading());
    serve();
    EXPECT_FALSE(page->isScrollPreloading()) << "the reply clears the latch";
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "2"}));
    EXPECT_EQ(page->dataList().size(), 40u);
    // Far from the end nothing loads; near the new end the third page does, once.
    table->setContentOffset({0, 0}, false);
    for (double dy : {0.0, 15.0}) table->setContentOffset({0, nearEnd() + dy}, false);
    serve();
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "2", "3"}));
    EXPECT_EQ(page->dataList().size(), 60u);
}

// Two load-mores of full pages bring 60 rows, and current has moved on to "4".
TEST_F(CallListTest, RefreshNotificationOnPageThreeReplacesTheListWithPageOne) {
    seedMany(60);
    open();
    page->loadMoreFooter()->beginRefreshing();
    serve();
    page->loadMoreFooter()->beginRefreshing();
    serve();
    ASSERT_EQ(page->dataList().size(), 60u);
    EXPECT_EQ(current(), "4");
    // An age of −1 puts the request a second after now, newer than every seeded one.
    seed({{900, -1, 600}});  // a newer request arrived
    // The refresh notification replaces all 60 rows with page 1: 20 rows led by the new request,
    // with current back at "2".
    fnd::NotificationCenter::defaultCenter().post(KLMessageCenterOfRefreshCallListNotification);
    serve();
    EXPECT_EQ(listPages().back(), "1");
    EXPECT_EQ(page->dataList().size(), 20u);
    EXPECT_EQ(names().front(), "客户900");
    EXPECT_EQ(current(), "2");
}

TEST_F(CallListTest, PullToRefreshReloadsPageOne) {
    seedMany(3);
    open();
    // The calls are reset and one request is seeded after the page opened, so the pulled refresh
    // must show exactly that one.
    resetCalls();
    seedMany(1);
    // The page is asked for when the finger lifts and the service answers in real time,
    // so the reply is served before the bounce back moves the virtual clock: moved first,
    // it would pass the request's time-out whenever the service is slow to answer.
    auto& table = *page->listTableView();
    ui::drive::dragScroll(table, {0, 200}, {.restBeforeLift = 0.1});
    serve();
    ui::drive::finishScrolling(table);
    EXPECT_EQ(page->dataList().size(), 1u);
    EXPECT_FALSE(page->refreshHeader()->isRefreshing());
    EXPECT_EQ(listPages(), (std::vector<std::string>{"1", "1"}));
}

// Seeds 501 with no age and 502 made 700 s ago for 600 s, and offers 503 to another user, uid
// 10002; valid paging lists only 501.
TEST_F(CallListTest, ServiceListsOnlyOpenRequestsOfThisInterpreterAndRefusesBadPaging) {
    seed({{501, 0, 600}, {502, 700, 600}});  // the second closed 100 s ago
    auto other = vs::controlFetch(*service, "POST", "call-requests",
                                  R"({"uid":10002,"requests":[{"customer":503,"duration":600}]})");
    ASSERT_EQ(other.status, 200) << other.body;
    struct Case { fnd::Json params; bool ok; const char* message; };
    // current may be a string or a number but must be a positive integer. 0, −1, text, 1.5 and a
    // missing value all fail with the same message. rowCount must lie in 1 to 100, so 0 and 101
    // fail.
    const Case cases[] = {
        {{{"current", "1"}, {"rowCount", "20"}}, true, ""},
        {{{"current", 1}, {"rowCount", 20}}, true, ""},
        {{{"current", "0"}, {"rowCount", "20"}}, false, "参数 current 须为正整数"},
        {{{"current", "-1"}, {"rowCount", "20"}}, false, "参数 current 须为正整数"},
        {{{"current", "abc"}, {"rowCount", "20"}}, false, "参数 current 须为正整数"},
        {{{"current", 1.5}, {"rowCount", "20"}}, false, "参数 current 须为正整数"},
        {{{"rowCount", "20"}}, false, "参数 current 须为正整数"},
        {{{"current", "1"}, {"rowCount", "0"}}, false, "参数 rowCount 须为 1 到 100 的整数"},
        {{{"current", "1"}, {"rowCount", "101"}}, false, "参数 rowCount 须为 1 到 100 的整数"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params.dump());
        bool done = false;
        // Starts at 99, not 0, so only a callback that reports success can pass the success check.
        uint64_t state = 99;
        std::string message;
        fnd::Json data;
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            KLHomePageCallListController::kListInterface, c.params,
            [&](uint64_t s, int32_t, const std::string& m, const fnd::Json& d) {
                done = true, state = s, message = m, data = d;
            });
        ASSERT_TRUE(runUntilWithClock([&] { return done; }, 0.0));
        EXPECT_EQ(state == 0, c.ok);
        if (!c.ok) {
            EXPECT_EQ(message, c.message);
            continue;
        }
        ASSERT_EQ(data["list"].size(), 1u);
        const auto& row = data["list"][0];
        EXPECT_EQ(row["user_id"], "501");
        EXPECT_EQ(row["nickname"], "客户501");
        EXPECT_EQ(row["duration"], 600);
        // The row's time is reported as whole seconds of the clock.
        EXPECT_EQ(row["time"], static_cast<int64_t>(fnd::Clock::now()));
    }
}

// ---------------------------------------------------------------- countdowns

TEST_F(CallListTest, RowCountsDownAndItsEndDropsItAndItsBanner) {
    // The first request lasts 13 s; 0.3 s later 12.7 s remain and the row shows "12". A banner for
    // that record is shown too.
    const auto ids = seed({{501, 0, 13}, {502, 1, 600}});
    fnd::Clock::advance(0.3);  // 12.7 s left for the first
    open();
    ASSERT_EQ(page->dataList().size(), 2u);
    auto first = cell(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->timeLabel()->text(), "12");
    EXPECT_EQ(first->unitLabel()->text(), "s");
    auto& m = KLFaceTimeManager::sharedManager();
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(ids[0]);
    m.displayCallMiniViewWithUserIsVideoConfig(std::make_shared<KLContactItem>(), false, config);
    settle();
    ASSERT_EQ(m.quickEntryRecordId(), ids[0]);
    // After 11 more seconds the row shows "01", zero-padded, and is still listed.
    advance(11);
    EXPECT_EQ(first->timeLabel()->text(), "01");
    EXPECT_EQ(page->dataList().size(), 2u);
    // One more second and the row goes, though 13 − 12.3 = 0.7 s remain by the clock: the count
    // ends when the shown seconds reach zero.
    advance(1);
    EXPECT_EQ(names(), (std::vector<std::string>{"客户502"}));
    // Once the banner's show duration passes, no banner record is left, and the remaining row
    // keeps the placeholder away.
    advance(KLFaceTimeManager::kQuickEntryShowDuration);
    EXPECT_EQ(m.quickEntryRecordId(), "") << "the banner of that record went";
    EXPECT_FALSE(placeholder());
}

// When the last row's three seconds run out, the list is empty and shows placeholder type 5, as an
// empty first page does.
TEST_F(CallListTest, LastRowEndingShowsPlaceholderFive) {
    seed({{501, 0, 3}});
    open();
    advance(3);
    EXPECT_TRUE(page->dataList().empty());
    auto p = placeholder();
    ASSERT_TRUE(p);
    EXPECT_EQ(p->type(), 5);
}

TEST_F(CallListTest, RequestAlreadyPastGoesAtOnce) {
    const double now = fnd::Clock::now();
    // Builds a list row as the service sends it, with the time as whole seconds.
    auto item = [&](const char* id, double time, int duration) {
        return fnd::Json{{"user_id", "7"}, {"nickname", id}, {"profile_photo", ""}, {"time", static_cast<int64_t>(time)},
                         {"duration", duration}, {"record_id", id}};
    };
    // The service's clock and the phone's may differ: what it lists may have closed already.
    service->answerInterface(KLHomePageCallListController::kListInterface,
                             svc::Reply::ok({{"list", {item("past", now - 100, 10), item("live", now, 60)}}}));
    // "past" began 100 s ago and lasted 10, so it ended 90 s ago and is dropped on load; "live"
    // shows its full 60 s.
    open();
    EXPECT_EQ(names(), (std::vector<std::string>{"live"}));
    EXPECT_EQ(cell(0)->timeLabel()->text(), "60");
}

TEST_F(CallListTest, CellShowsTotalSecondsAndReportsTheRequestItShowsWhenItEnds) {
    auto cell = std::make_shared<KLHomePageCallListCell>(ui::TableViewCellStyle::Default, "x");
    std::vector<std::string> done;
    cell->countDoneBlock = [&](const std::shared_ptr<KLHomePageCallListItem>& i) { done.push_back(i->record_id); };
    auto make = [](const char* id, int duration) {
        auto i = std::make_shared<KLHomePageCallListItem>();
        i->record_id = id;
        i->time = static_cast<int64_t>(fnd::Clock::now());
        i->duration = duration;
        return i;
    };
    // 75 shows as "75", not split into minutes and seconds.
    cell->configList(make("A", 75));
    EXPECT_EQ(cell->timeLabel()->text(), "75") << "the whole remainder, not the seconds of the minute";
    advance(2);
    // Reusing the cell replaces A's count with B's; B's 5 shows as "05".
    cell->configList(make("B", 5));  // reused for another request
    EXPECT_EQ(cell->timeLabel()->text(), "05");
    advance(5);
    // Only B's end is reported, five seconds after it was configured.
    EXPECT_EQ(done, (std::vector<std::string>{"B"}));
    advance(80);
    EXPECT_EQ(done.size(), 1u) << "the first request's count was replaced, not ended";
    cell->clickAcceptBtn();  // no accept callback: nothing happens

    // remainingSeconds counts to time + duration = 1020 and floors. At 1007.3, 12.7 remain and it
    // returns 12. At 1020 or later it returns 0, never negative. At 990.5, before the start, 29.5
    // floors to 29, so the result is not capped at the duration.
    KLHomePageCallListItem at;
    at.time = 1000;
    at.duration = 20;
    struct Case { double now; int32_t left; };
    for (auto c : {Case{1007.3, 12}, Case{1020, 0}, Case{1200, 0}, Case{990.5, 29}}) {
        SCOPED_TRACE(c.now);
        EXPECT_EQ(KLHomePageCallListCell::remainingSeconds(at, c.now), c.left);
    }
}

// On both a tall and a classic screen, the table is inset 20 points on each side over the full
// height. Each card is 98 high while its rounded mask's path is 99 high, and each section's footer
// adds 20.
TEST_F(CallListTest, CardIsMaskedToTheTableWidthWithRoundCorners) {
    seedMany(1);
    for (auto profile : {ui::DeviceProfile::tall(), ui::DeviceProfile::classic()}) {
        SCOPED_TRACE(profile.name);
        ui::Screen::main().setProfile(profile);
        open();
        auto c = cell(0);
        ASSERT_TRUE(c);
        EXPECT_EQ(c->frame().size, (gfx::Size{profile.size.width - 40, 98}));
        auto mask = std::dynamic_pointer_cast<ui::ShapeView>(c->maskView());
        ASSERT_TRUE(mask);
        EXPECT_EQ(mask->path().bounds(), (gfx::Rect{0, 0, profile.size.width - 40, 99}));
        EXPECT_EQ(page->listTableView()->frame(), (gfx::Rect{20, 0, profile.size.width - 40, profile.size.height}));
        EXPECT_EQ(page->listTableView()->rectForFooterInSection(0).height(), 20);
    }
}

// ---------------------------------------------------------------- accepting

TEST_F(CallListTest, AcceptWhileACallShowsSaysSoAndSendsNothing) {
    // A banner for the record is shown and a call is marked as displaying before the tap.
    const auto ids = seedMany(1);
    open();
    auto& m = KLFaceTimeManager::sharedManager();
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(ids[0]);
    m.displayCallMiniViewWithUserIsVideoConfig(std::make_shared<KLContactItem>(), false, config);
    settle();
    m.setFacetimeDisplaying(true);
    cell(0)->acceptBtn()->sendActionsForControlEvents(ui::TouchUpInside);
    EXPECT_EQ(m.quickEntryRecordId(), "") << "the banner goes at once";
    EXPECT_EQ(hudText(*page->view()), "通话中,请结束通话后再试!");
    serve();
    // Serving afterwards shows that no accept signal was queued.
    EXPECT_EQ(service->requestCount(kSignal), 0u);
    // Clears the displaying flag so it does not carry into teardown.
    m.setFacetimeDisplaying(false);
}

// For a denied and for a restricted camera, accepting shows the settings alert; its confirm action
// opens the settings URL and no accept signal is sent.
TEST_F(CallListTest, AcceptWithoutTheCameraAsksForTheSettingsAndSendsNothing) {
    seedMany(1);
    for (auto status : {kits::CaptureAuthorizationStatus::Denied, kits::CaptureAuthorizationStatus::Restricted}) {
        kits::CaptureAuthorization::setStatusForTesting(kits::CaptureKind::Video, status);
        // Cleared each round so the check sees only this round's opened URL.
        ui::Application::shared().clearOpenedURLs();
        open();
        cell(0)->clickAcceptBtn();
        settle();
        auto alert = std::dynamic_pointer_cast<ui::AlertController>(page->presentedViewController());
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->alertTitle(), "无法使用相机");
        EXPECT_EQ(alert->message(), "请在设备的 设置-隐私-相机 中允许访问相机");
        ASSERT_EQ(alert->actions().size(), 2u);
        EXPECT_EQ(alert->actions()[0]->title(), "取消");
        EXPECT_EQ(alert->actions()[1]->title(), "确定");
        EXPECT_TRUE(alert->tapActionWithTitle("确定"));
        settle();
        EXPECT_EQ(ui::Application::shared().openedURLs(), (std::vector<std::string>{ui::kOpenSettingsURLString}));
        serve();
        EXPECT_EQ(service->requestCount(kSignal), 0u);
    }
}

// waitForScreen polls the manager until a call screen exists; signalsOf reads the service's call
// records through the control API and returns the signals of the record with the given id, or null
// if none matches.
class CallListAccept : public CallListTest {
protected:
    std::shared_ptr<KLFaceTimeController> waitForScreen() {
        auto& m = KLFaceTimeManager::sharedManager();
        std::shared_ptr<KLFaceTimeController> screen;
        // The service's delay is real time: the request's virtual time-out must not pass.
        EXPECT_TRUE(runUntilWithClock([&] { return (screen = m.currentScreen()) != nullptr; }, 0.0));
        return screen;
    }
    fnd::Json signalsOf(const std::string& id) {
        for (const auto& r : fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body))
            if (r.value("record_id", "") == id) return r["signals"];
        return nullptr;
    }
};

// The request was made 5 s ago. Accepting sends one signal with this interpreter's uid as id, the
// customer as toid and handletype "2". It opens a type 1 screen on which this side is not the
// originator, and removes the row at once.
TEST_F(CallListAccept, AcceptSendsTheAnswerAndOpensTheVoiceCallAsTheCalledParty) {
    const auto ids = seed({{501, 5, 600}});
    open();
    cell(0)->clickAcceptBtn();
    auto screen = waitForScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(signalsOf(ids[0]), (fnd::Json::array({{{"record_id", ids[0]}, {"id", std::to_string(msgtest::kUid)},
                                                     {"toid", "501"}, {"handletype", "2"}, {"client_type", "2"},
                                                     {"mediaType", "1"}}})));
    EXPECT_EQ(screen->facetimeType(), 1);
    EXPECT_FALSE(screen->isOriginator());
    EXPECT_EQ(screen->config()->recordId(), ids[0]);
    // The screen's config gets a non-empty room id.
    EXPECT_TRUE(screen->config()->roomId().value_or("").size() > 0);
    // The relay's address with the room's secret in front of it.
    EXPECT_TRUE(screen->config()->service().value_or("").ends_with("@" + service->rtcRelay().address()));
    EXPECT_EQ(screen->chatUser()->contactId(), 501);
    EXPECT_EQ(screen->chatUser()->nickname(), "客户501");
    EXPECT_TRUE(page->dataList().empty()) << "an answered request leaves the list at once";
    EXPECT_FALSE(ui::Hud::current(*page->view()));
}

// Answering the first record from the manager's banner removes it from the list as well; the
// second stays.
TEST_F(CallListAccept, ARequestAnsweredFromTheBannerLeavesTheList) {
    const auto ids = seed({{501, 5, 600}, {502, 1, 600}});
    open();
    ASSERT_EQ(page->dataList().size(), 2u);
    auto banner = std::make_shared<KLContactItem>();
    banner->setContactId(501);
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(ids[0]);
    KLFaceTimeManager::sharedManager().answerQuickEntryCall(config, banner);
    ASSERT_TRUE(waitForScreen());
    ASSERT_TRUE(runUntilWithClock([&] { return page->dataList().size() == 1; }, 0.0));
    EXPECT_EQ(page->dataList().front()->record_id, ids[1]) << "the other request stays";
}

// The accept reply is delayed by a second. The page and window are released while it is
// outstanding, and the call screen for customer 501 still opens.
TEST_F(CallListAccept, AcceptReplyOpensTheCallAlsoWhenThePageHasGone) {
    seedMany(1);
    open();
    service->delayInterface(kSignal, 1.0);
    cell(0)->clickAcceptBtn();
    ASSERT_TRUE(runUntilWithClock([&] { return service->requestCount(kSignal) == 1; }, 0.0));
    std::weak_ptr<KLHomePageCallListController> weak = page;
    page.reset();
    window_.reset();
    settle();
    // Expired means nothing else kept the page alive, so the screen below opens without it.
    ASSERT_TRUE(weak.expired());
    auto screen = waitForScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->chatUser()->contactId(), 501);
}

// The first accept's reply is delayed while the banner answers the second request and its screen
// appears. The late reply then succeeds, both records end "taken", and the banner's screen remains
// the only one.
TEST_F(CallListAccept, LateReplyWhileAnotherCallShowsKeepsThatCall) {
    const auto ids = seed({{501, 0, 600}, {502, 1, 600}});
    open();
    service->delayInterface(kSignal, 1.0);
    cell(0)->clickAcceptBtn();
    ASSERT_TRUE(runUntilWithClock([&] { return service->requestCount(kSignal) == 1; }, 0.0));
    // Meanwhile the banner answered the other request, and its call shows.
    service->clearScripts();
    auto& m = KLFaceTimeManager::sharedManager();
    auto banner = std::make_shared<KLContactItem>();
    banner->setContactId(502);
    auto config = std::make_shared<KLFaceTimeConfig>();
    config->setRecordId(ids[1]);
    m.answerQuickEntryCall(config, banner);
    auto first = waitForScreen();
    ASSERT_TRUE(first);
    ASSERT_EQ(first->chatUser()->contactId(), 502);
    // Waits for every network task, the delayed reply included, to finish.
    ASSERT_TRUE(runUntilWithClock([&] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0));
    settle();
    EXPECT_EQ(hudText(*page->view()), "") << "the late answer succeeded";
    for (const auto& r : fnd::parseJson(vs::controlFetch(*service, "GET", "calls").body))
        EXPECT_EQ(r.value("state", ""), "taken") << "both answers succeeded";
    EXPECT_EQ(m.currentScreen(), first) << "no second call screen";
    EXPECT_TRUE(m.isFacetimeDisplaying());
}

// The control API takes the request for another interpreter before the tap. Accepting then fails
// with the service's message, opens no screen and keeps the row until the next refresh drops it.
TEST_F(CallListAccept, FailedAcceptShowsTheServicesMessageAndKeepsTheList) {
    const auto ids = seedMany(1);
    open();
    ASSERT_EQ(page->dataList().size(), 1u);
    // Another interpreter answers first.
    ASSERT_EQ(vs::controlFetch(*service, "POST", "call", R"({"record_id":")" + ids[0] + R"(","action":"take"})").status,
              200);
    cell(0)->clickAcceptBtn();
    ASSERT_TRUE(runUntilWithClock([&] { return hudText(*page->view()) == "该通话已被其他译员接听"; }));
    EXPECT_FALSE(KLFaceTimeManager::sharedManager().currentScreen());
    EXPECT_EQ(page->dataList().size(), 1u);
    page->refreshDataList();
    serve();
    EXPECT_TRUE(page->dataList().empty()) << "a taken request is no longer listed";
}

}  // namespace
