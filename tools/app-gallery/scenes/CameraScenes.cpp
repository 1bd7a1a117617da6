// Scenes of the camera page with the generated camera: capturing (the test pattern, the
// black mask faded), recording with the ring at half, and the two confirm screens (a photo
// taken by a tap, and a recorded video in its looping preview).
#include <cairo.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <memory>
#include <vector>

#include "AppGallery.h"
#include "DVShortVideoController.h"
#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "graphics/Image.h"
#include "media/AssetWriter.h"
#include "media/CameraSource.h"
#include "media/CaptureDevice.h"
#include "ui/Animation.h"
#include "ui/TouchDriver.h"

using appgallery::SceneContext;

namespace {

// The frame the camera shows: about two seconds in, when the scenes take their pictures.
constexpr int64_t kShownFrame = 60;

void step(double seconds) {
    for (double t = 0; t < seconds; t += 1.0 / 30) {
        fnd::Clock::advance(1.0 / 30);
        fnd::RunLoop::main().runUntilIdle();
    }
}

// One frame of the back camera's test pattern as a picture file. The camera makes its
// frames on its own queue, which runs behind the virtual clock by however much the machine
// is loaded: a camera that shows this one frame over and over looks the same in every
// picture taken of it.
std::string stillCameraFrame(const media::CaptureDeviceSetup& setup) {
    const std::string path = fnd::AppHome::tmp() + "/gallery-camera-frame.png";
    auto camera = media::CaptureDevice::defaultDevice(media::MediaType::Video);
    auto source = media::makeCameraSource(camera ? camera->localizedName() : "Back Camera", setup.frameWidth,
                                          setup.frameHeight);
    if (!source) return "";
    std::vector<uint8_t> pixels = source->frame(kShownFrame);
    cairo_surface_t* surface = cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, setup.frameWidth,
                                                                   setup.frameHeight, setup.frameWidth * 4);
    auto image = gfx::Image::fromSurface(surface);
    cairo_surface_destroy(surface);
    return image && image->writePng(path) ? path : "";
}

std::shared_ptr<DVShortVideoController> present(SceneContext& ctx) {
    media::CaptureDevice::configure({});
    media::CaptureDeviceSetup setup = media::CaptureDevice::setup();
    setup.videoFile = stillCameraFrame(setup);
    media::CaptureDevice::configure(setup);
    ctx.board("消息");
    auto page = std::make_shared<DVShortVideoController>();
    ctx.window->rootViewController()->present(page, false);
    fnd::RunLoop::main().drain();
    ctx.window->layoutIfNeeded();
    step(0.2);  // the camera's first frames
    return page;
}

// A short portrait clip as the writer makes one: a sky-to-dusk gradient with a sun.
std::string galleryClip() {
    const std::string path = fnd::AppHome::tmp() + "/gallery-camera-clip.mp4";
    std::error_code ec;
    std::filesystem::remove(path, ec);
    auto writer = media::AssetWriter::make(path, media::kFileTypeMPEG4);
    if (!writer) return "";
    media::VideoSettings vs;
    vs.width = 320;
    vs.height = 240;
    vs.averageBitRate = 600000;
    vs.expectedSourceFrameRate = 30;
    vs.maxKeyFrameInterval = 30;
    vs.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
    auto video = media::AssetWriterInput::makeVideo(vs);
    video->setTransform({0, 1, -1, 0, 0, 0});  // held upright
    writer->addInput(video);
    writer->startWriting();
    writer->startSessionAtSourceTime({0, 600});
    const int w = 320, h = 240;
    for (int i = 0; i < 45; ++i) {
        std::vector<uint8_t> px(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                uint8_t* p = &px[(size_t(y) * w + x) * 4];
                // The landscape frame is turned a quarter clockwise on screen: x runs down.
                double f = double(x) / w;
                double sun = std::hypot(x - (90 + i), y - 120.0);
                bool inSun = sun < 34;
                p[0] = inSun ? 120 : uint8_t(220 - 120 * f);
                p[1] = inSun ? 220 : uint8_t(170 - 80 * f);
                p[2] = inSun ? 255 : uint8_t(90 + 140 * f);
                p[3] = 255;
            }
        video->appendSampleBuffer(media::SampleBuffer::makeVideo(w, h, std::move(px), w * 4, media::MediaTime::fromSeconds(i / 30.0)));
    }
    std::atomic<bool> done{false};
    writer->finishWriting([&] { done = true; });
    fnd::RunLoop::main().runUntil([&] { return done.load(); }, 20);
    return writer->status() == media::AssetWriterStatus::Completed ? path : "";
}

APP_GALLERY_SCENE("camera-capture", [](SceneContext& ctx) {
    auto page = present(ctx);
    step(1.5);  // the mask has faded (by 1.65 s); the tip fades only from 1.8 s
    ctx.window->layoutIfNeeded();
});

APP_GALLERY_SCENE("camera-recording", [](SceneContext& ctx) {
    auto page = present(ctx);
    step(1.8);
    // Hold the record button: it grows, and the ring shows half of the limit.
    ui::drive::touchDown(ui::drive::centerOf(*page->shortVideoView()->controlView()));
    ui::drive::wait(0.6);
    page->shortVideoView()->setCurrentProgress(0.5);
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 0.5;
});

APP_GALLERY_SCENE("camera-confirm-photo", [](SceneContext& ctx) {
    auto page = present(ctx);
    step(1.8);
    ui::drive::tap(ui::drive::centerOf(*page->shortVideoView()->controlView()));
    fnd::RunLoop::main().runUntil([&] { return page->currentCaptureItem() != nullptr; }, 10);
    fnd::RunLoop::main().runUntilIdle();
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 0.5;
});

APP_GALLERY_SCENE("camera-confirm-video", [](SceneContext& ctx) {
    auto page = present(ctx);
    step(1.8);
    // A finished recording, handed over as the coordinator reports one; the hold that made
    // it would have hidden the back button.
    page->shortVideoView()->backBtn()->setHidden(true);
    std::string clip = galleryClip();
    page->coordinatorDidFinishRecordingToOutputFileURLError(*page->captureCoordinator(), clip, {});
    fnd::RunLoop::main().runUntil([&] { return page->currentCaptureItem() != nullptr; }, 10);
    fnd::Clock::advance(0.5);
    fnd::RunLoop::main().runUntilIdle();
    ctx.window->layoutIfNeeded();
    ctx.renderTime = ui::mediaTime() + 0.5;
});

}  // namespace
