#pragma once
// The object of a browser asset's progress notification: the fraction loaded (0...1) and
// the asset it belongs to. Observers compare `asset` with their own asset by address; the
// record holds the asset weakly, since it is posted from download threads.
#include <memory>

class DVAsset;

struct DVAssetLoadingProgress {
    double progress = 0;
    const DVAsset* asset = nullptr;
    std::weak_ptr<DVAsset> weakAsset;
};
