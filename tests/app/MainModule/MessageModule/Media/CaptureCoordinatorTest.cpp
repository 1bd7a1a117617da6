// The camera page's coordinators: the writer's status machine and its files, recordings
// through the capture session on the virtual clock, photos, camera swap, zoom, and the
// orientation rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <filesystem>
#include <future>
#include <sstream>
#include <string>
#include <vector>

#include "DVAssetWriterCoordinator.h"
#include "DVCaptureSessionAssetWriterCoordinator.h"
#include "DVShortVideoController.h"
#include "KLLocalizedString.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/MotionManager.h"
#include "media/UrlAsset.h"
#include "support/TestSupport.h"
#include "ui/Screen.h"

namespace {

namespace fs = std::filesystem;

media::SampleBufferPtr frame(int w, int h, double seconds) {
    return media::SampleBuffer::makeVideo(w, h, std::vector<uint8_t>(size_t(w) * h * 4, 128), w * 4,
                                          media::MediaTime::fromSeconds(seconds));
}

media::SampleBufferPtr sound(double seconds, int count, int rate = 44100) {
    return media::SampleBuffer::makeAudio(std::vector<float>(size_t(count), 0.1f), rate, media::MediaTime::fromSeconds(seconds));
}

class WriterEvents : public DVAssetWriterCoordinatorDelegate {
public:
    void writerCoordinatorDidFinishPreparing(DVAssetWriterCoordinator&) override { add("prepared"); }
    void writerCoordinatorDidFailWithError(DVAssetWriterCoordinator&, const media::Error& e) override {
        add("failed:" + e.localizedDescription);
    }
    void writerCoordinatorDidFinishRecording(DVAssetWriterCoordinator&) override { add("finished"); }
    void add(const std::string& e) {
        std::lock_guard lock(m);
        events.push_back(e);
    }
    std::vector<std::string> all() {
        std::lock_guard lock(m);
        return events;
    }
    std::mutex m;
    std::vector<std::string> events;
};

class CaptureCoordinatorTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        media::CaptureDeviceSetup setup;
        setup.frameWidth = 64;
        setup.frameHeight = 48;
        media::CaptureDevice::configure(setup);
        media::MotionManager::setGravity(std::nullopt);
        profile_ = ui::Screen::main().profile();
        // A 40-point screen asks for an 80 × 80 recording: cheap to encode.
        auto small = profile_;
        small.size = {40, 40};
        ui::Screen::main().setProfile(small);
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        ui::Screen::main().setProfile(profile_);
        media::CaptureDevice::configure({});
        media::MotionManager::setGravity(std::nullopt);
        vs::TestCase::TearDown();
    }

    std::shared_ptr<DVAssetWriterCoordinator> writer(const std::string& name, const std::shared_ptr<WriterEvents>& events) {
        auto w = DVAssetWriterCoordinator::initWithURL(home() + "/" + name);
        auto format = frame(32, 32, 0)->formatDescription();
        media::VideoSettings settings;
        settings.width = 32;
        settings.height = 32;
        w->addVideoTrackWithSourceFormatDescriptionSettings(format, settings);
        w->setDelegateCallbackQueue(events, std::make_shared<fnd::SerialQueue>("test.writer.callback"));
        return w;
    }

    bool waitForStatus(const std::shared_ptr<DVAssetWriterCoordinator>& w, int64_t status) {
        return waitFor([&] { return w->status() == status; });
    }

    ui::DeviceProfile profile_;
};

TEST_F(CaptureCoordinatorTest, WriterFinishWhilePreparingFailsAndLeavesNoFile) {
    auto events = std::make_shared<WriterEvents>();
    auto w = writer("early.mp4", events);
    // Hold the writing queue so that the finish certainly comes while preparing.
    std::promise<void> release;
    auto held = release.get_future().share();
    w->writingQueue()->async([held] { held.wait(); });
    w->prepareToRecord();
    EXPECT_EQ(w->status(), DVAssetWriterCoordinatorStatusPreparingToRecord);
    w->finishRecording();
    EXPECT_EQ(w->status(), DVAssetWriterCoordinatorStatusFailed);
    release.set_value();
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(waitFor([&] { return events->all().size() == 1; }));
    fnd::waitAllQueuesIdle();
    EXPECT_EQ(events->all(), (std::vector<std::string>{"failed:" + KLLocalizedString("Recording finish abnormal")}));
    EXPECT_EQ(w->status(), DVAssetWriterCoordinatorStatusFailed);
    EXPECT_FALSE(fs::exists(w->URL()));
}

TEST_F(CaptureCoordinatorTest, WriterIgnoresLateTracksSecondPrepareAndRepeatedFinishes) {
    auto events = std::make_shared<WriterEvents>();
    auto w = writer("kept.mp4", events);
    w->prepareToRecord();
    w->addAudioTrackWithSourceFormatDescriptionSettings(sound(0, 1)->formatDescription(), std::nullopt);
    w->prepareToRecord();
    ASSERT_TRUE(waitForStatus(w, DVAssetWriterCoordinatorStatusRecording));
    w->appendAudioSampleBuffer(sound(0, 4410));  // no audio track, and ahead of the first frame
    for (int i = 0; i < 10; ++i) w->appendVideoSampleBuffer(frame(32, 32, 5 + i / 30.0));
    w->finishRecording();
    w->finishRecording();  // in 3 or 4
    ASSERT_TRUE(waitForStatus(w, DVAssetWriterCoordinatorStatusFinished));
    w->finishRecording();  // in 5
    fnd::waitAllQueuesIdle();
    EXPECT_TRUE(waitFor([&] { return events->all().size() == 2; }));
    EXPECT_EQ(events->all(), (std::vector<std::string>{"prepared", "finished"}));
    EXPECT_EQ(w->status(), DVAssetWriterCoordinatorStatusFinished);
    auto asset = media::UrlAsset::make(w->URL());
    EXPECT_EQ(asset->tracksWithMediaType(media::MediaType::Video).size(), 1u);
    EXPECT_TRUE(asset->tracksWithMediaType(media::MediaType::Audio).empty());
    EXPECT_TRUE(asset->isPlayable());
}

TEST_F(CaptureCoordinatorTest, WriterAppendFailureDeletesTheFile) {
    auto events = std::make_shared<WriterEvents>();
    auto w = writer("broken.mp4", events);
    w->addAudioTrackWithSourceFormatDescriptionSettings(sound(0, 1)->formatDescription(), std::nullopt);
    w->prepareToRecord();
    ASSERT_TRUE(waitForStatus(w, DVAssetWriterCoordinatorStatusRecording));
    w->appendVideoSampleBuffer(frame(32, 32, 0));
    w->appendAudioSampleBuffer(sound(0, 2048, 22050));  // not the track's rate
    ASSERT_TRUE(waitForStatus(w, DVAssetWriterCoordinatorStatusFailed));
    fnd::waitAllQueuesIdle();
    EXPECT_FALSE(fs::exists(w->URL()));
    EXPECT_TRUE(waitFor([&] { return events->all().size() == 2; }));
    EXPECT_EQ(events->all()[1].rfind("failed:", 0), 0u);
}

TEST_F(CaptureCoordinatorTest, WriterFallbackSettingsAndInputError) {
    struct Case { int w, h; int64_t rate; };
    for (auto c : {Case{1920, 1080, 20943360}, Case{639, 480, 1242216}, Case{640, 480, 3102720}}) {
        media::FormatDescription d;
        d.width = c.w;
        d.height = c.h;
        auto s = DVAssetWriterCoordinator::fallbackVideoSettingsForSourceFormatDescription(d);
        EXPECT_EQ(s.averageBitRate, c.rate) << c.w << "x" << c.h;
        EXPECT_EQ(s.width, c.w);
        EXPECT_EQ(s.expectedSourceFrameRate, 30);
        EXPECT_EQ(s.maxKeyFrameInterval, 30);
    }
    // Settings the writer cannot apply end the recording with the input set-up error.
    auto events = std::make_shared<WriterEvents>();
    auto w = DVAssetWriterCoordinator::initWithURL(home() + "/odd.mp4");
    media::VideoSettings bad;
    bad.codec = "hvc1";
    bad.width = 32;
    bad.height = 32;
    w->addVideoTrackWithSourceFormatDescriptionSettings(frame(32, 32, 0)->formatDescription(), bad);
    w->setDelegateCallbackQueue(events, std::make_shared<fnd::SerialQueue>("test.writer.callback"));
    w->prepareToRecord();
    ASSERT_TRUE(waitForStatus(w, DVAssetWriterCoordinatorStatusFailed));
    EXPECT_TRUE(waitFor([&] { return events->all().size() == 1; }));
    EXPECT_EQ(events->all()[0], "failed:" + KLLocalizedString("Recording cannot be started"));
    EXPECT_EQ(DVAssetWriterCoordinator::cannotSetupInputError().localizedFailureReason,
              KLLocalizedString("Cannot setup asset writer input."));
}

class RecordingEvents : public DVCaptureSessionCoordinatorDelegate {
public:
    void coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator&, const std::string& url,
                                                           const media::Error& error) override {
        std::lock_guard lock(m);
        finished.push_back({url, error});
    }
    void coordinatorDidBeginRecording(DVCaptureSessionCoordinator&) override { ++began; }
    size_t finishedCount() {
        std::lock_guard lock(m);
        return finished.size();
    }
    std::mutex m;
    std::vector<std::pair<std::string, media::Error>> finished;
    std::atomic<int> began{0};
};

class CaptureRecordingTest : public CaptureCoordinatorTest {
protected:
    void step(int frames) {
        for (int i = 0; i < frames; ++i) {
            fnd::Clock::advance(1.0 / 30);
            fnd::RunLoop::main().runUntilIdle();
        }
    }
    // Records `seconds` through the whole pipeline; the file, or "" on a failure.
    std::string record(const std::shared_ptr<DVCaptureSessionAssetWriterCoordinator>& c, const std::string& name,
                       double seconds, const std::shared_ptr<RecordingEvents>& events) {
        c->startRunning();
        step(3);
        c->startRecordingToOutputFileURL(home() + "/" + name);
        if (!waitFor([&] { return events->began > 0; })) return "";
        step(int(seconds * 30));
        c->stopRecording();
        c->stopRecording();  // a second stop while the writer finishes
        if (!waitFor([&] { return events->finishedCount() > 0; })) return "";
        c->stopRunning();
        fnd::waitAllQueuesIdle();
        std::lock_guard lock(events->m);
        EXPECT_EQ(events->finished.size(), 1u);
        return events->finished[0].second ? "" : events->finished[0].first;
    }
    std::shared_ptr<DVCaptureSessionAssetWriterCoordinator> coordinator(const std::shared_ptr<RecordingEvents>& events) {
        auto c = DVCaptureSessionAssetWriterCoordinator::make();
        c->setDelegateCallbackQueue(events, std::shared_ptr<fnd::DispatchQueue>(std::shared_ptr<void>(), &fnd::mainQueue()));
        return c;
    }
};

TEST_F(CaptureRecordingTest, RecordingStartsAtTheFirstFrameTurnedForPortrait) {
    auto events = std::make_shared<RecordingEvents>();
    auto c = coordinator(events);
    EXPECT_EQ(c->videoCompressionSettings()->width, 80);
    std::string path = record(c, "back.mp4", 1, events);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(events->began, 1);
    EXPECT_EQ(c->recordingStatus(), DVRecordingStatusIdle);
    EXPECT_TRUE(c->isAccelerometerUpdating());  // again after the stop
    auto asset = media::UrlAsset::make(path);
    auto video = asset->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].naturalWidth, 80);
    EXPECT_EQ(video[0].naturalHeight, 80);
    // No accelerometer reading: the portrait turn.
    EXPECT_EQ(video[0].preferredTransform, (media::AffineTransform{0, 1, -1, 0, 0, 0}));
    EXPECT_EQ(asset->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    EXPECT_NEAR(asset->duration().seconds(), 1, 0.15);
    std::string first = vs::commandOutput("ffprobe -v error -show_entries stream=codec_type,start_time -of csv=p=0 '" + path + "'");
    EXPECT_NE(first.find("video,0.000000"), std::string::npos) << first;
    EXPECT_EQ(first.find(",-"), std::string::npos) << first;
}

TEST_F(CaptureRecordingTest, FrontCameraRecordingIsMirroredAndLandscapeReadingTurnsIt) {
    auto events = std::make_shared<RecordingEvents>();
    auto c = coordinator(events);
    c->swapFrontAndBackCameras();
    ASSERT_EQ(c->cameraDeviceInput()->device()->position(), media::CaptureDevicePosition::Front);
    std::string path = record(c, "front.mp4", 0.5, events);
    ASSERT_FALSE(path.empty());
    auto video = media::UrlAsset::make(path)->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(video.size(), 1u);
    EXPECT_EQ(video[0].preferredTransform, (media::AffineTransform{0, 1, 1, 0, 0, 0}));
}

TEST_F(CaptureRecordingTest, StopBeforeTheWriterIsReadyReportsAnErrorAndNoFile) {
    auto events = std::make_shared<RecordingEvents>();
    auto c = coordinator(events);
    c->startRunning();
    step(2);
    std::string path = home() + "/stopped.mp4";
    c->startRecordingToOutputFileURL(path);
    c->startRecordingToOutputFileURL(home() + "/second.mp4");  // ignored while preparing
    EXPECT_EQ(c->recordingURL(), path);
    c->stopRecording();
    ASSERT_TRUE(waitFor([&] { return events->finishedCount() == 1; }));
    fnd::waitAllQueuesIdle();
    std::lock_guard lock(events->m);
    EXPECT_EQ(events->finished[0].first, path);
    // Either the finish came first ("Recording finish abnormal") or the writer was ready.
    if (events->finished[0].second) {
        EXPECT_FALSE(fs::exists(path));
    }
    EXPECT_FALSE(fs::exists(home() + "/second.mp4"));
    EXPECT_EQ(c->recordingStatus(), DVRecordingStatusIdle);
    c->stopRunning();
}

TEST_F(CaptureRecordingTest, FirstVideoBufferOnlyRecordsTheFormat) {
    auto events = std::make_shared<RecordingEvents>();
    auto c = coordinator(events);
    auto connection = c->videoDataOutput()->connectionWithMediaType(media::MediaType::Video);
    ASSERT_TRUE(connection);
    EXPECT_FALSE(c->outputVideoFormatDescription());
    auto first = frame(32, 32, 0);
    c->captureOutputDidOutputSampleBuffer(*c->videoDataOutput(), first, connection);
    EXPECT_EQ(c->outputVideoFormatDescription(), first->formatDescription());
    // A buffer from another connection is not the camera's.
    c->captureOutputDidOutputSampleBuffer(*c->videoDataOutput(), frame(16, 16, 0), std::make_shared<media::CaptureConnection>(media::MediaType::Video));
    EXPECT_EQ(c->outputVideoFormatDescription(), first->formatDescription());
    auto second = frame(48, 32, 1);
    c->captureOutputDidOutputSampleBuffer(*c->videoDataOutput(), second, connection);
    EXPECT_EQ(c->outputVideoFormatDescription(), second->formatDescription());
}

TEST_F(CaptureCoordinatorTest, DelegateWithoutAQueueKeepsThePreviousPair) {
    auto first = std::make_shared<RecordingEvents>();
    auto second = std::make_shared<RecordingEvents>();
    auto c = DVCaptureSessionAssetWriterCoordinator::make();
    c->setDelegateCallbackQueue(first, std::make_shared<fnd::SerialQueue>("test.delegate"));
    c->setDelegateCallbackQueue(second, nullptr);
    // A file that cannot be made ends the recording with an error at once.
    c->startRecordingToOutputFileURL(home() + "/no/such/folder/clip.mp4");
    ASSERT_TRUE(waitFor([&] { return first->finishedCount() == 1; }));
    EXPECT_EQ(second->finishedCount(), 0u);
    EXPECT_TRUE(first->finished[0].second);
}

TEST_F(CaptureCoordinatorTest, SwapZoomAndFocus) {
    auto c = DVCaptureSessionAssetWriterCoordinator::make();
    auto back = c->cameraDeviceInput();
    ASSERT_TRUE(back);
    EXPECT_EQ(back->device()->focusMode(), media::FocusMode::ContinuousAutoFocus);
    double max = back->device()->maxZoomFactor();
    EXPECT_FALSE(c->setScaleFactor(max));
    EXPECT_TRUE(c->setScaleFactor(2));
    fnd::Clock::advance(1);
    EXPECT_DOUBLE_EQ(back->device()->videoZoomFactor(), 2);
    back->device()->setRefusesConfigurationLock(true);
    EXPECT_FALSE(c->setScaleFactor(4));
    c->setFocusPoint({0.1, 0.9});
    EXPECT_EQ(back->device()->focusPointOfInterest(), (gfx::Point{0.5, 0.5}));
    back->device()->setRefusesConfigurationLock(false);
    c->setFocusPoint({0.1, 0.9});
    EXPECT_EQ(back->device()->focusPointOfInterest(), (gfx::Point{0.1, 0.9}));

    c->swapFrontAndBackCameras();
    EXPECT_EQ(c->cameraDeviceInput()->device()->position(), media::CaptureDevicePosition::Front);
    // A session that refuses the new camera keeps the old one.
    c->captureSession()->setRefusedDevice(back->device());
    c->swapFrontAndBackCameras();
    c->captureSession()->setRefusedDevice(nullptr);
    EXPECT_EQ(c->cameraDeviceInput()->device()->position(), media::CaptureDevicePosition::Front);
    auto inputs = c->captureSession()->inputs();
    EXPECT_TRUE(std::any_of(inputs.begin(), inputs.end(), [&](auto& i) { return i == c->cameraDeviceInput(); }));
    c->swapFrontAndBackCameras();
    EXPECT_EQ(c->cameraDeviceInput()->device()->position(), media::CaptureDevicePosition::Back);
}

TEST_F(CaptureCoordinatorTest, SwapWithoutAFrontCameraKeepsAWorkingCamera) {
    media::CaptureDeviceSetup setup = media::CaptureDevice::setup();
    setup.frontCamera = false;
    media::CaptureDevice::configure(setup);
    auto c = DVCaptureSessionAssetWriterCoordinator::make();
    auto before = c->cameraDeviceInput();
    c->swapFrontAndBackCameras();
    auto after = c->cameraDeviceInput();
    ASSERT_TRUE(after);
    EXPECT_NE(after, before);
    EXPECT_EQ(after->device()->position(), media::CaptureDevicePosition::Back);
    EXPECT_TRUE(c->stillImageOutput()->connectionWithMediaType(media::MediaType::Video));
}

TEST_F(CaptureCoordinatorTest, PhotosFollowTheAccelerometer) {
    struct Case { double x, y; int64_t orientation; };
    for (auto g : {Case{0, 0, 1}, Case{0.01, -0.02, 1}, Case{0, -1, 1}, Case{0, 0.3, 2}, Case{0.1, 0.29, 1},
                   Case{0.9, 0.2, 4}, Case{-0.9, 0.2, 3}})
        EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::orientationForGravity(g.x, g.y), g.orientation) << g.x << "," << g.y;

    using T = media::AffineTransform;
    auto back = media::CaptureDevicePosition::Back, front = media::CaptureDevicePosition::Front;
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(0, back), (T{0, 1, -1, 0, 0, 0}));
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(3, back), (T{1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(4, back), (T{-1, 0, 0, -1, 0, 0}));
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(2, back), (T{0, -1, 1, 0, 0, 0}));
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(4, front), (T{-1, 0, 0, 1, 0, 0}));
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoTransformForOrientation(3, front), (T{1, 0, 0, -1, 0, 0}));

    auto c = DVCaptureSessionAssetWriterCoordinator::make();
    c->startRunning();
    fnd::waitAllQueuesIdle();
    fnd::Clock::advance(0.1);
    fnd::RunLoop::main().runUntilIdle();
    auto photo = [&] {
        gfx::ImagePtr image;
        media::Error error;
        std::atomic<bool> done{false};
        c->capturePhoto([&](const media::Error& e, gfx::ImagePtr i) { error = e; image = i; done = true; });
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        EXPECT_FALSE(error) << error.localizedDescription;
        return image;
    };
    EXPECT_EQ(c->currentVideoOrientation(), 3);  // no reading yet
    EXPECT_EQ(photo()->pixelWidth(), 64);
    media::MotionManager::setGravity(media::Acceleration{0, -1, 0});
    fnd::Clock::advance(1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(c->startCaptureOrientation(), 1);
    auto portrait = photo();
    EXPECT_EQ(portrait->pixelWidth(), 48);
    EXPECT_EQ(portrait->pixelHeight(), 64);
    c->stopRunning();

    media::CaptureDeviceSetup none;
    none.backCamera = none.frontCamera = false;
    media::CaptureDevice::configure(none);
    auto blind = DVCaptureSessionAssetWriterCoordinator::make();
    media::Error error;
    bool done = false;
    blind->capturePhoto([&](const media::Error& e, gfx::ImagePtr image) { error = e; done = !image; });
    EXPECT_TRUE(done);
    EXPECT_EQ(error.domain, "DVShortRercoder");
    EXPECT_EQ(error.code, 200);
    EXPECT_EQ(error.localizedDescription, KLLocalizedString("Camera session not started or Photo disabled"));
}

TEST_F(CaptureCoordinatorTest, CompressionSettingsFollowTheScreenHeight) {
    auto s = DVCaptureSessionAssetWriterCoordinator::videoSettingsForScreenHeight(812);
    EXPECT_EQ(s.width, 1632);
    EXPECT_EQ(s.height, 1632);
    EXPECT_EQ(s.averageBitRate, 7912128);
    EXPECT_EQ(s.expectedSourceFrameRate, 15);
    EXPECT_EQ(s.maxKeyFrameInterval, 30);
    EXPECT_EQ(s.profileLevel, media::kVideoProfileLevelH264BaselineAutoLevel);
    EXPECT_EQ(DVCaptureSessionAssetWriterCoordinator::videoSettingsForScreenHeight(667).width, 1344);
}

}  // namespace

// The camera page's own recording path on the real clock, the camera at its full
// 1920 × 1080: the timeline of picture and sound that a person holding the button gets.
// The recording is encoded small (a 40-point screen asks for 80 × 80). What is asserted
// holds however slowly a loaded machine runs the camera and the writer: picture and sound
// on one timeline, the picture never past the sound, nothing from outside the hold. How
// many frames a second reach the file is a matter of speed: bench_capture_writer measures it.
class CaptureRealClockTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        profile_ = ui::Screen::main().profile();
        auto small = profile_;
        small.size = {40, 40};
        ui::Screen::main().setProfile(small);
    }
    void TearDown() override {
        fnd::RunLoop::main().runUntilIdle();
        ui::Screen::main().setProfile(profile_);
        vs::TestCase::TearDown();
    }
    ui::DeviceProfile profile_;
    struct Stream {
        double start = NAN, duration = NAN;
        int64_t frames = 0;
    };
    // start_time, duration and nb_frames of the file's video or audio stream, as ffprobe reads them.
    static Stream probe(const std::string& path, const char* type) {
        std::string out = vs::commandOutput(std::string("ffprobe -v error -select_streams ") + type +
                                            " -show_entries stream=start_time,duration,nb_frames -of default=nw=1 '" + path + "'");
        return {vs::numberAfter(out, "start_time="), vs::numberAfter(out, "duration="),
                int64_t(vs::numberAfter(out, "nb_frames="))};
    }
    // The presentation times of the file's video frames, in the order they are stored. All of
    // them: a frame the camera made at the very moment of the release lasts no time, and the
    // file's edit list, which ends where the picture ends, would hide it from the listing.
    static std::vector<double> frameTimes(const std::string& path) {
        std::istringstream out(vs::commandOutput("ffprobe -v error -ignore_editlist 1 -select_streams v "
                                                 "-show_entries packet=pts_time -of csv=p=0 '" + path + "'"));
        std::vector<double> times;
        for (std::string line; std::getline(out, line);)
            if (!line.empty()) times.push_back(std::strtod(line.c_str(), nullptr));
        return times;
    }
};

TEST_F(CaptureRealClockTest, HeldRecordingHasPictureAndSoundTogether) {
    auto events = std::make_shared<RecordingEvents>();
    auto c = DVCaptureSessionAssetWriterCoordinator::make();
    c->setDelegateCallbackQueue(events, std::shared_ptr<fnd::DispatchQueue>(std::shared_ptr<void>(), &fnd::mainQueue()));
    c->startRunning();
    auto& loop = fnd::RunLoop::main();
    // Some time on the page before the hold, with the preview showing (a loaded machine
    // may take longer for the first frame): the camera's timeline must not fall behind.
    double opened = fnd::Clock::monotonic();
    ASSERT_TRUE(loop.runUntil([&] {
        return fnd::Clock::monotonic() - opened >= 1.0 && c->outputVideoFormatDescription() && c->outputAudioFormatDescription();
    }, 30));
    const std::string path = home() + "/held.mp4";
    const double pressed = fnd::Clock::monotonic();
    c->startRecordingToOutputFileURL(path);
    ASSERT_TRUE(loop.runUntil([&] { return events->began > 0 || events->finishedCount() > 0; }, 60));
    ASSERT_GT(events->began, 0);
    double began = fnd::Clock::monotonic();
    ASSERT_TRUE(loop.runUntil([&] { return fnd::Clock::monotonic() - began >= 3.0; }, 20));
    auto writer = c->assetWriterCoordinator();
    c->stopRecording();
    // From the press to the release, however late the loop saw the recording begin or let
    // go of the button.
    const double hold = fnd::Clock::monotonic() - pressed;
    ASSERT_TRUE(loop.runUntil([&] { return events->finishedCount() > 0; }, 30));
    c->stopRunning();
    fnd::waitAllQueuesIdle();
    {
        std::lock_guard lock(events->m);
        ASSERT_FALSE(events->finished[0].second) << events->finished[0].second.localizedDescription;
    }
    Stream video = probe(path, "v"), audio = probe(path, "a");
    ASSERT_GT(video.frames, 0);
    ASSERT_GT(audio.duration, 0);
    const std::vector<double> times = frameTimes(path);
    ASSERT_EQ(int64_t(times.size()), video.frames);
    // Every frame is stamped after the one before it; the longest wait between two is how
    // far apart the camera or the writer let the picture's frames fall on this run.
    double longestGap = 0;
    for (size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << "frame " << i;
        longestGap = std::max(longestGap, times[i] - times[i - 1]);
    }
    const std::string counts = std::to_string(video.frames) + " frames in " + std::to_string(video.duration) +
                               " s, at most " + std::to_string(longestGap) + " s apart; the camera made " +
                               std::to_string(c->captureSession()->deliveredFrameCount()) + " and dropped " +
                               std::to_string(c->captureSession()->droppedFrameCount()) + ", the writer dropped " +
                               std::to_string(writer ? writer->droppedVideoFrameCount() : -1);
    // Picture and sound start together (the encoder's priming aside): the sound begins
    // where the first frame was made, within the time the camera took over it. A sound on
    // a timeline of its own would be apart by the second spent on the page before the hold.
    EXPECT_NEAR(video.start, audio.start, 0.1 + longestGap) << counts;
    // The picture never runs past the sound: its last frame lasts until the next would
    // have come, within the last sound heard with it. How close to the sound's end the
    // camera's last frame comes is up to the machine: a starved camera may make none for
    // the last second of the hold.
    // ThreadSanitizer slows every frame's encoding several times over, so the writer drops
    // the last frames it cannot take in time.
#if defined(__SANITIZE_THREAD__)
    const double endTolerance = 0.5;
#else
    const double endTolerance = 0.1;
#endif
    EXPECT_LE(video.start + video.duration, audio.start + audio.duration + endTolerance) << counts;
    // Nothing from outside the hold: neither runs longer than the button was held.
    EXPECT_LE(video.duration, hold + 0.5) << counts;
    EXPECT_LE(audio.duration, hold + 0.5) << counts;
    EXPECT_LE(double(DVShortVideoController::wholeSecondsOfVideo(path)), hold + 1.0);
}
