#pragma once
// The home page tests: the signed-in interpreter (uid 4242) with the IM link up, and a
// service that answers the profile from `profile` (its order state from what the switch
// stored, when it stored one).
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "KLAccount.h"
#include "KLAccountDBHelper.h"
#include "KLAccountManager.h"
#include "KLIMClientManager.h"
#include "KLUdpNetwork.h"
#include "app/common/ShellTestSupport.h"
#include "service/HomeHandlers.h"
#include "ui/Hud.h"

namespace hometest {

class HomeServiceTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        profile = {{"user_id", msgtest::kUid}, {"nickname", "林悦"}, {"balance", "1280.5"}, {"service_number", 36},
                   {"service_duration", "1520"}, {"service_income", "3260"}, {"order_state", 1}};
        service->registerHandler(kKLGetUserInfoInterface, [this](const svc::Request& r) -> svc::Reply {
            if (r.uid == 0) return svc::Reply::fail(401, "请先登录");
            fnd::Json p;
            {
                std::lock_guard<std::mutex> lk(profileMutex);
                p = profile;
            }
            if (auto stored = svc::storedOrderState(*service, r.uid); stored && reportStoredOrderState)
                p["order_state"] = *stored;
            return svc::Reply::ok(p);
        });
        account()->setIsLogin(1);
        KLAccountDBHelper::insertOrReplaceAccount(account());
        KLIMClientManager::shared().loginWithUidSessionId(msgtest::kUid, msgtest::kSession);
        ASSERT_TRUE(waitFor([&] { return service->isSignedIn(msgtest::kUid); }));
    }
    static std::shared_ptr<KLAccount> account() { return KLAccountManager::currentAccount(); }
    // Serves the main queue until the channel has no request waiting.
    bool settleRequests() {
        return runUntilWithClock([] { return KLUdpNetwork::shared().pendingTaskCount() == 0; }, 0.0);
    }
    static std::string hudText(const ui::View& host) {
        auto hud = ui::Hud::current(host);
        return hud ? hud->text() : "";
    }
    // A test changes the profile between requests while the service's thread reads it; the
    // socket orders the two, which the thread checker cannot see, so both sides lock.
    void setProfileField(const std::string& key, fnd::Json value) {
        std::lock_guard<std::mutex> lk(profileMutex);
        profile[key] = std::move(value);
    }
    std::mutex profileMutex;
    fnd::Json profile;
    std::atomic<bool> reportStoredOrderState{true};
};

}  // namespace hometest
