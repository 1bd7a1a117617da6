#pragma once
// The media browser's page for an asset, by its type: a picture page (1), a GIF page (2),
// a video page (3), else the bare base page. Always a new page.
#include <memory>

class DVAsset;
class DVPreviewController;

class DVPreviewControllerFactory {
public:
    static std::shared_ptr<DVPreviewController> previewControllerWithAsset(const std::shared_ptr<DVAsset>& asset);
};
