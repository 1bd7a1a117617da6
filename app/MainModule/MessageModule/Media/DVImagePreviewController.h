#pragma once
// The browser's page for a still picture: the zooming view with the placeholder and a
// progress spinner while the asset loads, then the loaded picture; a bottom menu (shown
// on every appearance, gone kMenuDuration seconds later) with view-original, save and
// more; a tap closes the page (not within the rotation guard), a long press opens the
// share sheet, a double tap zooms. The page turns with the device (not upside down) and
// closes an open share sheet when a turn has ended. Main thread only.
#include <memory>

#include "DVZoomingPreviewController.h"

// User-defaults flag: load originals without asking.
inline constexpr const char* DVuserDefaultsKeyOfReviewPicAutoLoadOriginState = "DVuserDefaultsKeyOfReviewPicAutoLoadOriginState";

class DVImagePreviewController : public DVZoomingPreviewController {
public:
    // The asset starts loading at once.
    explicit DVImagePreviewController(std::shared_ptr<DVAsset> asset = nullptr);

    bool autoLoadOriginPic() const { return autoLoadOriginPic_; }
    void setAutoLoadOriginPic(bool v) { autoLoadOriginPic_ = v; }

    void handleDVAssetLoadingDidEndNotification(const fnd::Notification& note) override;

    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    bool shouldAutorotate() const override { return true; }
    uint64_t supportedInterfaceOrientations() const override;
    void viewWillTransitionToSizeWithTransitionCoordinator(
        gfx::Size size, const std::shared_ptr<ui::TransitionCoordinator>& coordinator) override;

    void playMenuDidClickDownloadBtn() override;

    static void registerPage();

private:
    bool autoLoadOriginPic_ = false;
};
