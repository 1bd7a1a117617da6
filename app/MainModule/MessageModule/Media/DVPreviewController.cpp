/*
 * The base page of the media browser. viewDidLoad starts the status-bar orientation observer and
 * records the page's orientation, which viewWillAppear restores. From viewDidAppear the screen
 * stays awake until a 300-second idle timer, restarted by touches, or viewWillDisappear lets it
 * lock again. A rotation start sets disablePopGesture_ for kRotationGuard seconds. shareSheetView_
 * holds at most one share sheet, whose save action writes the asset to the photo album.
 */
#include "DVPreviewController.h"

#include "graphics/ImageLimits.h"

#include <fstream>
#include <iterator>

#include "DVAsset.h"
#include "KLLocalizedString.h"
#include "KLScreenMetrics.h"
#include "foundation/RunLoop.h"
#include "kits/KLFileManagerHelper.h"
#include "kits/KLPhotoKit.h"
#include "kits/KLSafeTimer.h"
#include "ui/Application.h"
#include "ui/DVShareSheetView.h"
#include "ui/Device.h"
#include "ui/InterfaceOrientation.h"
#include "ui/NavigationController.h"
#include "ui/View+KLProgressHUD.h"

namespace {
// Key shared by cancel and perform, so a new rotation start replaces the pending re-enable instead
// of adding a second one.
constexpr const char* kEnablePopGestureCall = "delayEnabelPopGesture";
// Run-loop mode name that both the idle timer and the hide timers are scheduled in.
constexpr const char* kCommonModes = "NSRunLoopCommonModes";
}  // namespace

DVPreviewController::DVPreviewController(std::shared_ptr<DVAsset> asset) : asset_(std::move(asset)) {}

// idleTimer_ is set from viewDidAppear, or a touch, until finisheIdleHandle clears it; a page
// destroyed in that span turns the screen lock back on.
DVPreviewController::~DVPreviewController() {
    // A page that goes while on screen must not leave the screen awake for good.
    if (idleTimer_) ui::Application::shared().setIdleTimerDisabled(false);
}

// ---------------------------------------------------------------- life cycle

void DVPreviewController::viewDidLoad() {
    ui::ViewController::viewDidLoad();
    std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
    orientationObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        ui::kApplicationWillChangeStatusBarOrientationNotification, [weak](const fnd::Notification&) {
            if (auto self = weak.lock()) self->handleWillChangeStatusBarOrientationNoti();
        });
    lastOrientation_ = preferredInterfaceOrientationForPresentation();
}

void DVPreviewController::viewWillAppear(bool animated) {
    ui::ViewController::viewWillAppear(animated);
    // Example: the page shows in landscape, adjustOrientationBeforeDisappearTo records landscape
    // and turns to a portrait controller; back here the status bar says portrait, so the device is
    // turned to landscape again.
    if (ui::Application::shared().statusBarOrientation() != lastOrientation_)
        ui::Device::currentDevice().changeInterfaceOrientationTo(lastOrientation_);
}

void DVPreviewController::viewDidAppear(bool animated) {
    ui::ViewController::viewDidAppear(animated);
    // The countdown starts before the lock is disabled; the timer's firing, a disappearance or the
    // destructor turn it back on.
    startIdleTimer();
    ui::Application::shared().setIdleTimerDisabled(true);
}

void DVPreviewController::viewWillDisappear(bool animated) {
    ui::ViewController::viewWillDisappear(animated);
    finisheIdleHandle();
}

void DVPreviewController::startIdleTimer() {
    // A single 300-second timer holding the page weakly; when it fires on a living page,
    // finisheIdleHandle lets the screen lock again.
    idleTimer_ = KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        kIdleTimeout, weak_from_this(),
        [](const std::shared_ptr<void>& target, KLSafeTimer&) {
            if (auto* page = dynamic_cast<DVPreviewController*>(static_cast<ui::Responder*>(target.get()))) page->finisheIdleHandle();
        },
        nullptr, false, kCommonModes);
}

void DVPreviewController::touchesBegan(const ui::TouchSet&, const ui::Event&) {
    // Restarts the countdown only; the screen-lock setting is left as it is.
    idleTimer_.reset();
    startIdleTimer();
}

void DVPreviewController::finisheIdleHandle() {
    idleTimer_.reset();
    ui::Application::shared().setIdleTimerDisabled(false);
}

// ---------------------------------------------------------------- shared by the pages

void DVPreviewController::loadAssetUnderlyingAssetIfNeeded() {
    if (asset_ && !asset_->underlyingAsset()) asset_->loadUnderlyingAssetAndNotify();
}

void DVPreviewController::closeBrowserPage() {
    if (auto nav = navigationController()) nav->popViewController(true);
    else dismiss(true);
}

void DVPreviewController::showShareSheetUnlessLoading() {
    if (asset_ && !asset_->loadingInProgress()) showShareSheetHandle();
}

gfx::Rect DVPreviewController::bottomStripFrame(double height) {
    const gfx::Rect b = view()->bounds();
    // Worked example: bounds 375 by 812 on a phone with a bottom safe area and height 50 give y =
    // 812 - 40 - 50 = 722, so the strip is {0, 722, 375, 50}.
    const double bottom = KLHasBottomSafeArea() ? 40 : 6;
    return {0, b.height() - bottom - height, b.width(), height};
}

std::shared_ptr<KLSafeTimer> DVPreviewController::scheduleHideTimer(double seconds,
                                                                    void (*action)(DVPreviewController& page)) {
    // Built like the idle timer: the page is held weakly, and `action`, a plain function pointer,
    // is copied into the callback, which skips it once the page is gone.
    return KLSafeTimer::kl_scheduledTimerWithTimeIntervalTargetSelectorUserInfoRepeatsMode(
        seconds, weak_from_this(),
        [action](const std::shared_ptr<void>& target, KLSafeTimer&) {
            if (auto* page = dynamic_cast<DVPreviewController*>(static_cast<ui::Responder*>(target.get()))) action(*page);
        },
        nullptr, false, kCommonModes);
}

void DVPreviewController::observeAssetLoadingEnd() {
    std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
    loadEndObserver_ = fnd::NotificationCenter::defaultCenter().addObserver(
        DVAssetLoadingDidEndNotification, [weak](const fnd::Notification& note) {
            if (auto self = weak.lock()) self->handleDVAssetLoadingDidEndNotification(note);
        });
}

// ---------------------------------------------------------------- orientation

void DVPreviewController::handleWillChangeStatusBarOrientationNoti() {
    // Cancelling first makes the guard run kRotationGuard from the latest rotation start: two
    // starts 0.2 s apart keep tap-to-close blocked until 0.5 s after the first.
    delayed_.cancel(kEnablePopGestureCall);
    disablePopGesture_ = true;
    std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
    delayed_.perform(kEnablePopGestureCall, kRotationGuard, [weak] {
        if (auto self = weak.lock()) self->delayEnabelPopGesture();
    });
}

void DVPreviewController::delayEnabelPopGesture() { disablePopGesture_ = false; }

void DVPreviewController::adjustOrientationBeforeDisappearTo(const ui::ViewController& controller) {
    lastOrientation_ = ui::Application::shared().statusBarOrientation();
    ui::Device::currentDevice().changeInterfaceOrientationTo(controller.preferredInterfaceOrientationForPresentation());
}

// ---------------------------------------------------------------- share sheet

std::vector<DVShareSheetItemPtr> DVPreviewController::configTopActionList(const std::shared_ptr<DVAsset>&) { return {}; }

// The one default action, which calls saveToAlbumHandle; it holds the page weakly because the
// sheet built from it is kept by the page.
std::vector<DVShareSheetItemPtr> DVPreviewController::configBottomActionList(const std::shared_ptr<DVAsset>&) {
    std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
    return {DVShareSheetItem::itemWithTitleIconIconHighHandler(KLLocalizedString("保存到\n手机"), "btn_share_save",
                                                               "btn_share_save_pressed", [weak] {
                                                                   if (auto self = weak.lock()) self->saveToAlbumHandle();
                                                               })};
}

void DVPreviewController::showShareSheetHandle() {
    // At most one sheet: a call while a sheet is held, or without an asset, does nothing.
    if (!asset_ || shareSheetView_) return;
    shareSheetView_ = DVShareSheetView::shareViewWithShareItemsFunctionItemsTitleS(configTopActionList(asset_),
                                                                                   configBottomActionList(asset_), "分享");
    shareSheetView_->setTranslucentEnable(false);
    std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
    std::weak_ptr<DVShareSheetView> sheet = shareSheetView_;
    // The block keeps the sheet weakly too, since the sheet stores the block and a strong capture
    // would make it hold itself.
    shareSheetView_->setDidShareSheetViewDisappearBlock([weak, sheet] {
        auto self = weak.lock();
        // Only the sheet this page still holds is let go.
        if (self && self->shareSheetView_ == sheet.lock()) self->shareSheetView_.reset();
    });
    shareSheetView_->show();
}

void DVPreviewController::hideShareSheetHandle() {
    if (!shareSheetView_) return;
    // Cleared before hide, so a disappear block raised by hide finds a different (null) member and
    // leaves it alone, and a new sheet can be shown at once.
    auto sheet = std::move(shareSheetView_);
    sheet->hide();
}

// ---------------------------------------------------------------- saving

void DVPreviewController::saveToAlbumHandle() {
    if (!asset_) return;
    auto view = this->view();
    if (asset_->type() == DVAssetTypeVideo) {
        const auto path = asset_->localFilePath();
        if (!path || path->empty()) {
            ui::kl_showMessageDuration(view, KLLocalizedString("请等待加载完成"), kVideoToastDuration);
            return;
        }
        std::weak_ptr<DVPreviewController> weak = sharedAs<DVPreviewController>();
        KLPhotoLibrary::shared().saveVideoAtPathToSavedPhotosAlbum(
            *path, [weak](const std::string&, const std::optional<std::string>& error) {
                const bool failed = error.has_value();
                // Only a flag crosses to the main run loop; a page gone by then shows no toast.
                fnd::RunLoop::main().post([weak, failed] {
                    auto self = weak.lock();
                    if (!self) return;
                    if (failed) ui::kl_showErrorDuration(self->view(), KLLocalizedString("保存失败"), kVideoToastDuration);
                    else ui::kl_showSuccessDuration(self->view(), KLLocalizedString("保存成功"), kVideoToastDuration);
                });
            });
        return;
    }
    // A picture still loading is not saved; the message uses the video toast duration, 1.2 s.
    if (asset_->loadingInProgress()) {
        ui::kl_showMessageDuration(view, KLLocalizedString("请等待加载完成"), kVideoToastDuration);
        return;
    }
    // Bytes come from the first source that gives any: the asset's own image data, then the local
    // file read under network decode limits (a failed read counts as none), then a PNG encoding of
    // the loaded image.
    std::vector<uint8_t> bytes = asset_->imageData();
    if (bytes.empty()) {
        if (auto path = asset_->localFilePath(); path && KLFileManagerHelper::existsItemAtPath(*path)) {
            // A picture a peer sent: bounded as every received picture is.
            bytes = gfx::readImageFile(*path, gfx::DecodeLimits::network()).value_or(std::vector<uint8_t>{});
        }
    }
    if (bytes.empty() && asset_->underlyingAsset().image) bytes = asset_->underlyingAsset().image->pngData();
    // Held strongly, unlike the video branch, so the toast still shows when the page closes during
    // the save.
    auto self = sharedAs<DVPreviewController>();
    KLPhotoLibrary::shared().saveImageDataToSavedPhotosAlbum(
        std::move(bytes), [self](const std::string&, const std::optional<std::string>& error) mutable {
            const bool failed = error.has_value();
            // The page owns views: its reference moves to the main queue, so that its last
            // release never happens on the kit's queue.
            fnd::RunLoop::main().post([self = std::move(self), failed] {
                if (failed) ui::kl_showErrorDuration(self->view(), KLLocalizedString("保存失败"), kImageToastDuration);
                else ui::kl_showSuccessDuration(self->view(), KLLocalizedString("保存成功"), kImageToastDuration);
            });
        });
}
