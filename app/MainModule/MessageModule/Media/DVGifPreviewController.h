#pragma once
// The browser's page for a GIF: the image page less the original-picture function, its
// own rotation rules and the zoom reset. The zooming view is given the asset on every
// appearance, so a loaded GIF is rebuilt and shown at its minimum zoom again; the
// download button never shows. Main thread only.
#include <memory>

#include "DVZoomingPreviewController.h"

class DVGifPreviewController : public DVZoomingPreviewController {
public:
    explicit DVGifPreviewController(std::shared_ptr<DVAsset> asset = nullptr);

    void viewWillAppear(bool animated) override;

    static void registerPage();
};
