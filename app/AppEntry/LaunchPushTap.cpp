#include "LaunchPushTap.h"

#include <memory>
#include <optional>

#include "KLIMClientManager.h"
#include "foundation/Queue.h"
#include "ui/UserNotificationCenter.h"
#include "ui/ViewController.h"

fnd::ObserverToken deliverPushTapAfterSignIn(fnd::Json payload, double settleSeconds) {
    auto held = std::make_shared<std::optional<fnd::Json>>(std::move(payload));
    return fnd::NotificationCenter::defaultCenter().addObserver(
        KLUserDidUDPLoginSuccessNotification, [held, settleSeconds](const fnd::Notification&) {
            if (!*held) return;
            fnd::Json tap = std::move(**held);
            held->reset();
            fnd::after(settleSeconds, [tap] {
                ui::ViewController::finishRunningTransitions();
                ui::UserNotificationCenter::current().deliverTap({"vesparin-push", tap});
            });
        });
}
