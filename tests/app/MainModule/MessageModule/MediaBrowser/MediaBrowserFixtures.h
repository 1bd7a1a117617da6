#pragma once
// Shared by the browser asset, zooming view and picture page tests: the signed-in
// interpreter with the local service (its file host), a clean image cache, counters of
// the asset's notifications, and pictures and messages of given sizes.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "DVAsset.h"
#include "DVMessageUtility.h"
#include "KLMessageItem.h"
#include "app/common/ShellTestSupport.h"
#include "foundation/AppHome.h"
#include "foundation/NotificationCenter.h"
#include "ui/ImageCache.h"
#include "ui/Screen.h"

namespace mediatest {

inline std::string pngBytes(int w, int h, gfx::Color c = gfx::Color::rgb(200, 40, 40)) {
    auto bytes = gfx::Image::solidColor(c, {double(w), double(h)})->pngData();
    return std::string(bytes.begin(), bytes.end());
}

// A short red clip made with the system's encoder; "" when ffmpeg is missing.
inline std::string makeClip(const std::string& path) {
    const std::string cmd = "ffmpeg -v error -y -f lavfi -i color=c=red:s=64x48:d=0.5 -pix_fmt yuv420p " + path;
    if (std::system(cmd.c_str()) != 0 || !std::filesystem::exists(path)) return "";
    return path;
}

class MediaBrowserTest : public shelltest::ShellServiceTest {
protected:
    void SetUp() override {
        ShellServiceTest::SetUp();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        ui::ImageCache::shared().clearMemory();
        auto& center = fnd::NotificationCenter::defaultCenter();
        endToken_ = center.addObserver(DVAssetLoadingDidEndNotification, [this](const fnd::Notification& n) {
            ends.push_back(static_cast<const DVAsset*>(n.object.get()));
        });
        progressToken_ = center.addObserver(DVAssetLoadingPregressNotification, [this](const fnd::Notification& n) {
            auto info = std::static_pointer_cast<DVAssetLoadingProgress>(n.object);
            std::lock_guard<std::mutex> lock(progressMutex_);
            progress.push_back(info->progress);
        });
        service->clearHttpRequests();
    }
    void TearDown() override {
        endToken_.remove();
        progressToken_.remove();
        ui::ImageCache::shared().waitForDiskQueue();
        ui::ImageCache::shared().clearMemory();
        ShellServiceTest::TearDown();
    }
    // An image (or video) message of the given picture size.
    static std::shared_ptr<KLMessageItem> message(const std::string& url, int w, int h,
                                                  KLMessageType type = KLMessageTypeImage) {
        auto m = std::make_shared<KLMessageItem>();
        m->setMsgType(type);
        m->setFileurl(url);
        if (w > 0 && h > 0) m->setContent(DVMessageUtility::imageJsonDataSizeWithWightImageHeight(w, h));
        m->setFilesize(1572864);
        return m;
    }
    size_t requestsFor(const std::string& path) const {
        size_t n = 0;
        for (auto& r : service->httpRequests())
            if (r.target == path) ++n;
        return n;
    }
    size_t endsFor(const std::shared_ptr<DVAsset>& a) const {
        size_t n = 0;
        for (auto* p : ends)
            if (p == a.get()) ++n;
        return n;
    }
    std::vector<double> progressValues() {
        std::lock_guard<std::mutex> lock(progressMutex_);
        return progress;
    }
    std::vector<const DVAsset*> ends;
    std::vector<double> progress;

private:
    std::mutex progressMutex_;
    fnd::ObserverToken endToken_, progressToken_;
};

}  // namespace mediatest
