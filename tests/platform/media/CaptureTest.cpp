// The capture stand-ins: the MPEG-4 writer as other tools read its files, the session's
// pace on the virtual clock, photos, the cameras' settings and the preview's geometry.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <thread>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/AssetWriter.h"
#include "media/CaptureDataOutput.h"
#include "media/CaptureDeviceInput.h"
#include "media/CaptureSession.h"
#include "media/CaptureStillImageOutput.h"
#include "media/MotionManager.h"
#include "media/UrlAsset.h"
#include "support/TestSupport.h"
#include "ui/CaptureVideoPreviewView.h"

namespace {

// A BGRA frame whose left quarter is red and the rest blue.
media::SampleBufferPtr frame(int w, int h, double seconds) {
    std::vector<uint8_t> px(size_t(w) * h * 4);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[(size_t(y) * w + x) * 4];
            p[0] = x < w / 4 ? 0 : 255;
            p[1] = 0;
            p[2] = x < w / 4 ? 255 : 0;
            p[3] = 255;
        }
    return media::SampleBuffer::makeVideo(w, h, std::move(px), w * 4, media::MediaTime::fromSeconds(seconds));
}

media::SampleBufferPtr tone(double start, int count) {
    std::vector<float> s(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) s[size_t(i)] = float(0.3 * std::sin(2 * M_PI * 440 * i / 44100.0));
    return media::SampleBuffer::makeAudio(std::move(s), 44100, media::MediaTime::fromSeconds(start));
}

class CaptureTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        useVirtualClock();
        media::CaptureDeviceSetup setup;
        setup.frameWidth = 64;
        setup.frameHeight = 48;
        media::CaptureDevice::configure(setup);
    }
    void TearDown() override {
        media::CaptureDevice::configure({});
        media::MotionManager::setGravity(media::Acceleration{0, -1, 0});  // upright, as at start
        vs::TestCase::TearDown();
    }

    // Writes 1 s of 32 × 32 frames at 30 fps from t = 10 s, with sound from 9.5 s.
    std::string writeClip(const media::AffineTransform& transform, const std::string& name = "clip.mp4") {
        std::string path = home() + "/" + name;
        auto writer = media::AssetWriter::make(path, media::kFileTypeMPEG4);
        EXPECT_TRUE(writer);
        media::VideoSettings vs;
        vs.width = 32;
        vs.height = 32;
        vs.scalingMode = media::kVideoScalingModeResizeAspectFill;
        vs.averageBitRate = 200000;
        vs.expectedSourceFrameRate = 30;
        vs.maxKeyFrameInterval = 30;
        vs.profileLevel = media::kVideoProfileLevelH264BaselineAutoLevel;
        auto video = media::AssetWriterInput::makeVideo(vs);
        video->setTransform(transform);
        auto audio = media::AssetWriterInput::makeAudio({media::kAudioFormatMPEG4AAC, 44100, 1, 64000});
        EXPECT_TRUE(writer->canAddInput(video));
        writer->addInput(video);
        writer->addInput(audio);
        EXPECT_FALSE(writer->canAddInput(media::AssetWriterInput::makeVideo(vs)));  // one track per kind
        EXPECT_TRUE(writer->startWriting());
        writer->startSessionAtSourceTime(media::MediaTime::fromSeconds(10));
        EXPECT_TRUE(audio->appendSampleBuffer(tone(9.5, 44100 / 2 + 441)));  // mostly before the session
        for (int i = 0; i < 30; ++i) {
            EXPECT_TRUE(video->appendSampleBuffer(frame(48, 32, 10 + i / 30.0)));
            EXPECT_TRUE(audio->appendSampleBuffer(tone(10.01 + i / 30.0, 1470)));
        }
        std::atomic<bool> done{false};
        writer->finishWriting([&] { done = true; });
        EXPECT_TRUE(waitFor([&] { return done.load(); }));
        EXPECT_EQ(writer->status(), media::AssetWriterStatus::Completed) << writer->error().localizedDescription;
        return path;
    }
};

TEST_F(CaptureTest, WriterMakesBaselineH264AndAacFromTheSessionStart) {
    std::string path = writeClip(media::AffineTransform::rotation(M_PI_2));
    std::string probe = vs::commandOutput("ffprobe -v error -show_entries stream=codec_name,profile,width,height,start_time "
                            "-of default=nw=1 '" + path + "'");
    EXPECT_NE(probe.find("codec_name=h264"), std::string::npos) << probe;
    EXPECT_NE(probe.find("profile=Constrained Baseline"), std::string::npos) << probe;
    EXPECT_NE(probe.find("width=32\nheight=32"), std::string::npos) << probe;
    EXPECT_NE(probe.find("codec_name=aac"), std::string::npos) << probe;
    // Neither track starts before the first frame.
    EXPECT_EQ(probe.find("start_time=-"), std::string::npos) << probe;
    EXPECT_NE(probe.find("start_time=0.000000"), std::string::npos) << probe;
    std::string packets = vs::commandOutput("ffprobe -v error -select_streams v -show_entries packet=pts_time -of csv=p=0 '" + path + "'");
    EXPECT_EQ(packets.substr(0, 8), "0.000000") << packets;

    auto asset = media::UrlAsset::make(path);
    auto videos = asset->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].preferredTransform, (media::AffineTransform{0, 1, -1, 0, 0, 0}));
    EXPECT_EQ(asset->tracksWithMediaType(media::MediaType::Audio).size(), 1u);
    EXPECT_NEAR(asset->duration().seconds(), 1.0, 0.1);
    std::atomic<bool> answered{false}, playable{false};
    asset->loadPlayable([&](bool p) { playable = p; answered = true; });
    EXPECT_TRUE(waitFor([&] { return answered.load(); }));
    EXPECT_TRUE(playable.load());
    // Aspect fill keeps the middle 32 × 32 of the 48 × 32 frame: only 4 columns of red are left
    // (a stretch would keep 8).
    std::string pixel = vs::commandOutput("ffmpeg -v error -noautorotate -i '" + path + "' -frames:v 1 -vf crop=2:2:6:16 -f rawvideo -pix_fmt rgb24 - | od -An -tu1");
    int r = 0, g = 0, b = 0;
    ASSERT_EQ(std::sscanf(pixel.c_str(), "%d %d %d", &r, &g, &b), 3) << pixel;
    EXPECT_LT(r, 100);
    EXPECT_GT(b, 150);
}

TEST_F(CaptureTest, WriterKeepsAMirrorAndReadsBackWithoutOne) {
    auto mirrored = media::AffineTransform::scale(-1, 1).rotated(M_PI_2);
    std::string path = writeClip(mirrored);
    auto videos = media::UrlAsset::make(path)->tracksWithMediaType(media::MediaType::Video);
    ASSERT_EQ(videos.size(), 1u);
    EXPECT_EQ(videos[0].preferredTransform, (media::AffineTransform{0, 1, 1, 0, 0, 0}));
    // The same file as what the camera sees: its pictures, scaled to the camera's frame.
    media::CaptureDeviceSetup setup = media::CaptureDevice::setup();
    setup.videoFile = path;
    media::CaptureDevice::configure(setup);
    auto session = media::CaptureSession::make();
    session->addInput(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video)));
    session->startRunning();
    fnd::Clock::advance(0.1);
    fnd::RunLoop::main().runUntilIdle();
    session->stopRunning();
    auto seen = session->latestVideoFrame();
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->formatDescription()->width, 64);
    const uint8_t* left = &seen->pixels()[size_t(24) * seen->stride()];  // BGRA, row 24, column 0
    EXPECT_GT(left[2], 150);  // red, where the pattern has grey bars
    EXPECT_LT(left[0], 100);

    auto none = media::UrlAsset::make(home() + "/missing.mp4");
    EXPECT_TRUE(none->tracks().empty());
    EXPECT_FALSE(none->isPlayable());
}

TEST_F(CaptureTest, WriterRefusesExistingFilesAndCancelDeletesTheFile) {
    std::string path = home() + "/taken.mp4";
    { std::FILE* f = std::fopen(path.c_str(), "w"); std::fclose(f); }
    media::Error error;
    EXPECT_FALSE(media::AssetWriter::make(path, media::kFileTypeMPEG4, &error));
    EXPECT_TRUE(error);
    EXPECT_FALSE(media::AssetWriter::make(home() + "/no/such/folder.mp4", media::kFileTypeMPEG4));
    EXPECT_FALSE(media::AssetWriter::make(home() + "/x.mov", "com.apple.quicktime-movie"));

    std::string partial = home() + "/partial.mp4";
    auto writer = media::AssetWriter::make(partial, media::kFileTypeMPEG4);
    media::VideoSettings vs;
    vs.width = 32;
    vs.height = 32;
    auto hevc = vs;
    hevc.codec = "hvc1";
    EXPECT_FALSE(writer->canApplyOutputSettings(hevc));
    ASSERT_TRUE(writer->canApplyOutputSettings(vs));
    auto video = media::AssetWriterInput::makeVideo(vs);
    writer->addInput(video);
    ASSERT_TRUE(writer->startWriting());
    EXPECT_FALSE(video->appendSampleBuffer(frame(32, 32, 0)));  // no session yet
    writer->startSessionAtSourceTime(media::MediaTime::fromSeconds(0));
    EXPECT_TRUE(video->appendSampleBuffer(frame(32, 32, 0)));
    EXPECT_TRUE(std::filesystem::exists(partial));
    writer->cancelWriting();
    EXPECT_EQ(writer->status(), media::AssetWriterStatus::Cancelled);
    EXPECT_FALSE(std::filesystem::exists(partial));
    EXPECT_FALSE(video->isReadyForMoreMediaData());
}

class Collector : public media::CaptureSampleBufferDelegate {
public:
    void captureOutputDidOutputSampleBuffer(media::CaptureOutput&, const media::SampleBufferPtr& buffer,
                                            const media::CaptureConnectionPtr&) override {
        std::lock_guard lock(m);
        (buffer->mediaType() == media::MediaType::Video ? frames : sounds).push_back(buffer);
    }
    size_t count(media::MediaType t) {
        std::lock_guard lock(m);
        return (t == media::MediaType::Video ? frames : sounds).size();
    }
    std::mutex m;
    std::vector<media::SampleBufferPtr> frames, sounds;
};

TEST_F(CaptureTest, SessionDeliversFramesAndSoundAtTheDeviceRateOnlyWhileRunning) {
    auto session = media::CaptureSession::make();
    auto camera = media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video));
    auto mic = media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Audio));
    ASSERT_TRUE(camera && mic);
    session->addInput(camera);
    session->addInput(mic);
    auto front = media::CaptureDeviceInput::make(media::CaptureDevice::devices(media::MediaType::Video).back());
    EXPECT_FALSE(session->canAddInput(front));  // one camera at a time
    auto collector = std::make_shared<Collector>();
    auto queue = std::make_shared<fnd::SerialQueue>("test.capture.video");
    auto video = media::CaptureDataOutput::makeVideo();
    video->setAlwaysDiscardsLateVideoFrames(false);
    video->setSampleBufferDelegate(collector, queue);
    auto audio = media::CaptureDataOutput::makeAudio();
    audio->setSampleBufferDelegate(collector, queue);
    session->addOutput(video);
    session->addOutput(audio);
    EXPECT_TRUE(session->canSetSessionPreset(media::kCaptureSessionPresetHigh));
    EXPECT_FALSE(session->canSetSessionPreset("AVCaptureSessionPreset3840x2160"));

    fnd::Clock::advance(1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(collector->count(media::MediaType::Video), 0u);

    session->startRunning();
    for (int i = 0; i < 30; ++i) fnd::Clock::advance(1.0 / 30);
    fnd::RunLoop::main().runUntilIdle();
    session->stopRunning();
    fnd::Clock::advance(1);
    fnd::RunLoop::main().runUntilIdle();

    std::lock_guard lock(collector->m);
    ASSERT_NEAR(double(collector->frames.size()), 30, 1);
    EXPECT_EQ(collector->frames[0]->formatDescription()->width, 64);
    EXPECT_EQ(collector->frames[0]->formatDescription()->height, 48);
    double span = collector->frames.back()->presentationTime().seconds() - collector->frames.front()->presentationTime().seconds();
    EXPECT_NEAR(span, 29.0 / 30, 0.01);
    size_t samples = 0;
    for (auto& s : collector->sounds) samples += s->samples().size();
    EXPECT_NEAR(double(samples), 44100, 44100 / 30.0 + 1);
    EXPECT_NE(collector->frames[0]->pixels(), collector->frames[15]->pixels());  // the marker moves
}

TEST_F(CaptureTest, PhotosAreTurnedAndMirroredAsTheConnectionSays) {
    auto session = media::CaptureSession::make();
    auto still = media::CaptureStillImageOutput::make();
    session->addOutput(still);
    EXPECT_FALSE(still->connectionWithMediaType(media::MediaType::Video));  // no camera yet
    session->addInput(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video)));
    auto connection = still->connectionWithMediaType(media::MediaType::Video);
    ASSERT_TRUE(connection);

    media::Error error;
    std::atomic<bool> answered{false};
    still->captureStillImageAsynchronouslyFromConnection(connection, [&](media::SampleBufferPtr b, media::Error e) {
        error = e;
        answered = !b;  // after the error: what the test reads once it sees the answer
    });
    EXPECT_TRUE(waitFor([&] { return answered.load(); }));
    EXPECT_TRUE(error);  // nothing seen yet

    session->startRunning();
    fnd::Clock::advance(0.1);
    fnd::RunLoop::main().runUntilIdle();
    connection->setVideoOrientation(media::CaptureVideoOrientation::Portrait);
    connection->setVideoMirrored(true);
    media::SampleBufferPtr photo;
    std::atomic<bool> taken{false};
    still->captureStillImageAsynchronouslyFromConnection(connection, [&](media::SampleBufferPtr b, media::Error) {
        photo = b;
        taken = true;
    });
    ASSERT_TRUE(waitFor([&] { return taken.load(); }));
    ASSERT_TRUE(photo);
    session->stopRunning();
    EXPECT_EQ(photo->formatDescription()->width, 48);
    EXPECT_EQ(photo->formatDescription()->height, 64);
    auto jpeg = media::CaptureStillImageOutput::jpegStillImageDataRepresentation(photo);
    auto image = gfx::Image::decode(jpeg);
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 48);

    // The turn and the mirror, pixel by pixel, on a 2 × 1 frame (red, blue).
    auto tiny = media::SampleBuffer::makeVideo(2, 1, {0, 0, 255, 255, 255, 0, 0, 255}, 8, {});
    struct Case { media::CaptureVideoOrientation o; bool mirror; int w; uint8_t firstRed; };
    for (auto c : {Case{media::CaptureVideoOrientation::LandscapeRight, false, 2, 255},
                   Case{media::CaptureVideoOrientation::LandscapeRight, true, 2, 0},
                   Case{media::CaptureVideoOrientation::LandscapeLeft, false, 2, 0},
                   Case{media::CaptureVideoOrientation::Portrait, false, 1, 255},
                   Case{media::CaptureVideoOrientation::PortraitUpsideDown, false, 1, 0}}) {
        auto out = media::CaptureStillImageOutput::orient(tiny, c.o, c.mirror);
        EXPECT_EQ(out->formatDescription()->width, c.w) << int(c.o);
        EXPECT_EQ(out->pixels()[2], c.firstRed) << int(c.o) << " mirror " << c.mirror;
    }
}

TEST_F(CaptureTest, DeviceSetupAccessAndConfigurationLock) {
    media::CaptureDeviceSetup setup;
    setup.frontCamera = false;
    setup.cameraAccess = false;
    media::CaptureDevice::configure(setup);
    EXPECT_EQ(media::CaptureDevice::devices(media::MediaType::Video).size(), 1u);
    media::Error error;
    EXPECT_FALSE(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video), &error));
    EXPECT_EQ(error.code, media::ErrorCode::NotAuthorized);
    EXPECT_TRUE(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Audio)));

    setup = {};
    setup.backCamera = false;
    media::CaptureDevice::configure(setup);
    auto front = media::CaptureDevice::defaultDevice(media::MediaType::Video);
    ASSERT_TRUE(front);
    EXPECT_EQ(front->position(), media::CaptureDevicePosition::Front);
    EXPECT_FALSE(front->isFocusPointOfInterestSupported());

    media::CaptureDevice::configure({});
    auto back = media::CaptureDevice::defaultDevice(media::MediaType::Video);
    EXPECT_FALSE(back->setFocusPointOfInterest({0.2, 0.2}));  // not locked
    back->setRefusesConfigurationLock(true);
    EXPECT_FALSE(back->lockForConfiguration(&error));
    back->setRefusesConfigurationLock(false);
    ASSERT_TRUE(back->lockForConfiguration());
    EXPECT_TRUE(back->setFocusPointOfInterest({0.2, 0.3}));
    EXPECT_EQ(back->focusPointOfInterest(), (gfx::Point{0.2, 0.3}));

    // The zoom ramp moves in powers of two per second on the clock.
    EXPECT_FALSE(back->rampToVideoZoomFactor(back->maxZoomFactor() * 2, 1));
    ASSERT_TRUE(back->rampToVideoZoomFactor(8, 1));
    back->unlockForConfiguration();
    fnd::Clock::advance(1);
    EXPECT_NEAR(back->videoZoomFactor(), 2, 1e-6);
    EXPECT_TRUE(back->isRampingVideoZoom());
    fnd::Clock::advance(5);
    EXPECT_DOUBLE_EQ(back->videoZoomFactor(), 8);
    EXPECT_FALSE(back->isRampingVideoZoom());
}

TEST_F(CaptureTest, AccelerometerDeliversGravityAtItsInterval) {
    // The stand-in phone stands upright until told otherwise.
    ASSERT_TRUE(media::MotionManager::gravity().has_value());
    EXPECT_EQ(media::MotionManager::gravity()->y, -1);
    media::MotionManager::setGravity(std::nullopt);
    auto motion = media::MotionManager::make();
    std::vector<double> ys;
    motion->setAccelerometerUpdateInterval(1);
    motion->startAccelerometerUpdates(fnd::mainQueue(), [&](media::Acceleration a) { ys.push_back(a.y); });
    fnd::Clock::advance(1);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_TRUE(ys.empty());  // no reading set
    media::MotionManager::setGravity(media::Acceleration{0, -1, 0});
    fnd::Clock::advance(2);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ys, (std::vector<double>{-1, -1}));
    motion->stopAccelerometerUpdates();
    fnd::Clock::advance(2);
    fnd::RunLoop::main().runUntilIdle();
    EXPECT_EQ(ys.size(), 2u);
}

TEST_F(CaptureTest, PreviewFillsTheViewAndConvertsPointsToTheSensor) {
    auto session = media::CaptureSession::make();
    session->addInput(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video)));
    ui::CaptureVideoPreviewView preview(session, {0, 0, 48, 48});
    EXPECT_FALSE(preview.currentImage());
    session->startRunning();
    fnd::Clock::advance(0.1);
    fnd::RunLoop::main().runUntilIdle();
    session->stopRunning();
    auto image = preview.currentImage();
    ASSERT_TRUE(image);
    EXPECT_EQ(image->pixelWidth(), 48);  // portrait: the 64 × 48 frame stands up
    EXPECT_EQ(image->pixelHeight(), 64);
    // The 48 × 64 picture fills the 48 × 48 view, cut at top and bottom.
    auto centre = preview.captureDevicePointOfInterestForPoint({24, 24});
    EXPECT_NEAR(centre.x, 0.5, 1e-9);
    EXPECT_NEAR(centre.y, 0.5, 1e-9);
    auto topLeft = preview.captureDevicePointOfInterestForPoint({0, 0});
    EXPECT_NEAR(topLeft.x, 8.0 / 64, 1e-9);  // the view's top is 8 px into the picture
    EXPECT_NEAR(topLeft.y, 1, 1e-9);
}

}  // namespace

namespace {

// Takes what the session captures on its capture queue, noting the clock at each buffer,
// and holds the queue once, as a loaded machine does, so that the ticks due meanwhile
// reach the session back to back.
class StallingOutput : public media::CaptureOutput {
public:
    StallingOutput() : CaptureOutput(true, true) {}
    struct Seen {
        media::MediaType type;
        double stamp, end, clock;
    };
    std::vector<Seen> seen() {
        std::lock_guard lock(m_);
        return seen_;
    }
    size_t framesAfterStall() {
        std::lock_guard lock(m_);
        return after_;
    }

protected:
    void sessionDidCapture(const media::SampleBufferPtr& buffer, const media::CaptureConnectionPtr&) override {
        double clock = fnd::Clock::monotonic();
        bool video = buffer->mediaType() == media::MediaType::Video;
        double stamp = buffer->presentationTime().seconds();
        double end = video ? stamp : stamp + double(buffer->samples().size()) / buffer->formatDescription()->sampleRate;
        bool stall = false;
        {
            std::lock_guard lock(m_);
            seen_.push_back({buffer->mediaType(), stamp, end, clock});
            if (video && ++frames_ == 10) stall = true;
            if (video && frames_ > 10) ++after_;
        }
        if (stall) std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }

private:
    std::mutex m_;
    std::vector<Seen> seen_;
    int frames_ = 0;
    size_t after_ = 0;
};

class CaptureRealClockSessionTest : public vs::TestCase {
protected:
    void SetUp() override {
        vs::TestCase::SetUp();
        media::CaptureDeviceSetup setup;
        setup.frameWidth = 64;
        setup.frameHeight = 48;
        media::CaptureDevice::configure(setup);
    }
    void TearDown() override {
        media::CaptureDevice::configure({});
        vs::TestCase::TearDown();
    }
};

// Frames carry the clock reading at which they were made: after the capture queue was held,
// the ticks it serves back to back make one frame, and the picture never runs ahead of the
// clock or of the sound heard with it (frames numbered on from the last one would put the
// picture a frame ahead for each tick caught up, to the end of the take). Only orderings
// are asserted, never how close two readings of the clock come: a loaded machine may hold
// the queue between the frame and its sound for any time. A tick makes at most one frame
// and one sound, so each stamp lies between the clock at which the previous one of its
// kind was taken in and the clock at which it is taken in itself.
TEST_F(CaptureRealClockSessionTest, AHeldCaptureQueueDropsFramesAndNeverStampsAhead) {
    auto session = media::CaptureSession::make();
    session->addInput(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Video)));
    session->addInput(media::CaptureDeviceInput::make(media::CaptureDevice::defaultDevice(media::MediaType::Audio)));
    auto output = std::make_shared<StallingOutput>();
    session->addOutput(output);
    session->startRunning();
    ASSERT_TRUE(waitFor([&] { return output->framesAfterStall() >= 20; }, 60));
    session->stopRunning();
    fnd::waitAllQueuesIdle();

    // The sound is counted in whole samples: its end may fall a sample or two short of the
    // reading it was taken at.
    const double samples = 2.0 / media::kCaptureMicrophoneSampleRate;
    double heard = NAN, lastFrame = -1, lastSound = -1, frameTaken = -1, soundTaken = -1;
    int frames = 0;
    for (const auto& s : output->seen()) {
        if (s.type == media::MediaType::Audio) {
            // Nothing heard is lost or heard twice, however late the queue ran.
            if (lastSound >= 0) EXPECT_NEAR(s.stamp, lastSound, samples) << "sound does not follow on";
            EXPECT_LE(s.end, s.clock + samples) << "sound is stamped ahead of the clock";
            EXPECT_GE(s.end, soundTaken - samples) << "sound is stamped behind the clock";
            heard = lastSound = s.end;
            soundTaken = s.clock;
            continue;
        }
        ++frames;
        EXPECT_LE(s.stamp, s.clock + 1e-6) << "frame " << frames << " is stamped ahead of the clock";
        EXPECT_GT(s.stamp, frameTaken) << "frame " << frames << " is stamped behind the clock";
        EXPECT_GT(s.stamp, lastFrame) << "frame " << frames;
        lastFrame = s.stamp;
        frameTaken = s.clock;
        // The sound delivered with this frame was heard up to where the frame was made, or
        // later: never a frame ahead of it.
        if (!std::isnan(heard)) EXPECT_LE(s.stamp, heard + samples) << "frame " << frames << " is ahead of its sound";
    }
    // The held third of a second was lost to the camera, and counted.
    EXPECT_GE(session->droppedFrameCount(), 5);
}

}  // namespace
