/*
 * Holds the payload in a shared optional that the sign-in observer captures; the first sign-in
 * moves it out, waits settleSeconds, then tapWhenClear checks every kRecheckSeconds until the page
 * is clear and delivers it.
 */
#include "LaunchPushTap.h"

#include <memory>
#include <optional>

#include "KLControllerPushHelper.h"
#include "KLIMClientManager.h"
#include "foundation/Queue.h"
#include "ui/UserNotificationCenter.h"
#include "ui/ViewController.h"

namespace {

constexpr double kRecheckSeconds = 0.25;

void tapWhenClear(fnd::Json payload, std::function<bool()> pageIsClear) {
    // Running transitions are finished first, so the check sees where pages end up, not where they
    // are mid-animation.
    ui::ViewController::finishRunningTransitions();
    if (!pageIsClear()) {
        fnd::after(kRecheckSeconds, [payload = std::move(payload), pageIsClear = std::move(pageIsClear)]() mutable {
            tapWhenClear(std::move(payload), std::move(pageIsClear));
        });
        return;
    }
    ui::UserNotificationCenter::current().deliverTap({"vesparin-push", std::move(payload)});
}

}  // namespace

fnd::ObserverToken deliverPushTapAfterSignIn(fnd::Json payload, double settleSeconds,
                                             std::function<bool()> pageIsClear) {
    // An empty predicate is replaced by one that is clear when no controller is presented on top.
    if (!pageIsClear) pageIsClear = [] { return !KLControllerPushHelper::getTopPresentCtl(); };
    auto held = std::make_shared<std::optional<fnd::Json>>(std::move(payload));
    return fnd::NotificationCenter::defaultCenter().addObserver(
        KLUserDidUDPLoginSuccessNotification, [held, settleSeconds, pageIsClear](const fnd::Notification&) {
            if (!*held) return;
            // Moved out and reset, so any later sign-in finds the optional empty and delivers
            // nothing.
            fnd::Json tap = std::move(**held);
            held->reset();
            fnd::after(settleSeconds, [tap = std::move(tap), pageIsClear]() mutable {
                tapWhenClear(std::move(tap), pageIsClear);
            });
        });
}
