#pragma once
// The base of every page of the media browser. It carries the page's asset and the
// context values the browser hands down; keeps the screen from locking while the page is
// looked at (kIdleTimeout seconds after it appeared or was last touched); offers the share
// sheet with its one action, saving to the photo album, and performs that save; blocks
// the tap-to-close for kRotationGuard seconds after the interface starts to rotate; and
// brings the page back to the orientation it was loaded in.
//
// Main thread only. Timers and delayed calls hold the page weakly; its observers end with
// it.
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "ui/DVShareSheetItem.h"
#include "ui/DelayedCalls.h"
#include "ui/ViewController.h"

class DVAsset;
class DVBrowserContainerDelegate;
class DVShareSheetView;
class KLSafeTimer;

class DVPreviewController : public ui::ViewController {
public:
    static constexpr double kIdleTimeout = 300;
    static constexpr double kRotationGuard = 0.3;
    static constexpr double kVideoToastDuration = 1.2;
    static constexpr double kImageToastDuration = 0.8;

    // initWithAsset
    explicit DVPreviewController(std::shared_ptr<DVAsset> asset = nullptr);
    ~DVPreviewController() override;

    const std::shared_ptr<DVAsset>& asset() const { return asset_; }
    virtual void setAsset(std::shared_ptr<DVAsset> asset) { asset_ = std::move(asset); }
    // YES for kRotationGuard seconds after the interface starts to rotate.
    bool disablePopGesture() const { return disablePopGesture_; }
    int32_t chatId() const { return chatId_; }
    void setChatId(int32_t v) { chatId_ = v; }
    int64_t fromType() const { return fromType_; }
    void setFromType(int64_t v) { fromType_ = v; }
    int64_t chatType() const { return chatType_; }
    void setChatType(int64_t v) { chatType_ = v; }
    std::shared_ptr<DVBrowserContainerDelegate> operateDelegate() const { return operateDelegate_.lock(); }
    void setOperateDelegate(const std::shared_ptr<DVBrowserContainerDelegate>& d) { operateDelegate_ = d; }
    std::shared_ptr<ui::ViewController> browserContainerCtl() const { return browserContainerCtl_.lock(); }
    void setBrowserContainerCtl(const std::shared_ptr<ui::ViewController>& v) { browserContainerCtl_ = v; }
    const std::shared_ptr<DVShareSheetView>& shareSheetView() const { return shareSheetView_; }
    const std::shared_ptr<KLSafeTimer>& idleTimer() const { return idleTimer_; }
    int64_t lastOrientation() const { return lastOrientation_; }

    // Asks the asset to load its content when it has none yet (every page shows loaded
    // content, and the browser loads neighbours once the page on screen has it).
    void loadAssetUnderlyingAssetIfNeeded();
    // Closes the browser the page is in: pops its navigation controller, or dismisses.
    void closeBrowserPage();
    // The long press of every page: the share sheet, unless the asset is still loading.
    void showShareSheetUnlessLoading();
    // Where a page's bottom strip of `height` sits in its view: 40 pt above the bottom on
    // a phone with a bottom safe area, else 6 pt.
    gfx::Rect bottomStripFrame(double height);
    // A not repeating hide timer of `seconds` on the common modes that calls `action` on
    // the page while it lives.
    std::shared_ptr<KLSafeTimer> scheduleHideTimer(double seconds, void (*action)(DVPreviewController& page));

    // The end of the asset's loading (observed from the view's loading on; see
    // observeAssetLoadingEnd).
    virtual void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) { (void)note; }

    // The view the browser's zoom transition ends on (none here).
    virtual std::shared_ptr<ui::View> assetPreviewView() { return nullptr; }
    virtual std::vector<DVShareSheetItemPtr> configTopActionList(const std::shared_ptr<DVAsset>& asset);
    virtual std::vector<DVShareSheetItemPtr> configBottomActionList(const std::shared_ptr<DVAsset>& asset);
    void showShareSheetHandle();
    void hideShareSheetHandle();
    void saveToAlbumHandle();
    void adjustOrientationBeforeDisappearTo(const ui::ViewController& controller);

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void touchesBegan(const ui::TouchSet& touches, const ui::Event& event) override;

    void finisheIdleHandle();
    void handleWillChangeStatusBarOrientationNoti();
    void delayEnabelPopGesture();

protected:
    // Starts delivering DVAssetLoadingDidEndNotification (any asset) to
    // handleDVAssetLoadingDidEndNotification while the page lives.
    void observeAssetLoadingEnd();

private:
    void startIdleTimer();

    bool disablePopGesture_ = false;
    int32_t chatId_ = 0;
    std::shared_ptr<DVAsset> asset_;
    int64_t fromType_ = 0;
    int64_t chatType_ = 0;
    std::weak_ptr<DVBrowserContainerDelegate> operateDelegate_;
    std::weak_ptr<ui::ViewController> browserContainerCtl_;
    std::shared_ptr<DVShareSheetView> shareSheetView_;
    std::shared_ptr<KLSafeTimer> idleTimer_;
    int64_t lastOrientation_ = 0;
    fnd::ObserverToken orientationObserver_;
    fnd::ObserverToken loadEndObserver_;
    ui::DelayedCalls delayed_;
};
