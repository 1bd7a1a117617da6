// Records a short video through the camera page's coordinator with the stand-in devices:
// the generated camera picture, a 440 Hz tone on the microphone, and the virtual clock,
// so N seconds of video take only as long as encoding them.
//
//   capture-demo --seconds N --camera back|front --gravity X,Y --out FILE
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "DVCaptureSessionAssetWriterCoordinator.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "media/Microphone.h"
#include "media/MotionManager.h"
#include "foundation/ProgramEnd.h"

namespace {

int usage() {
    std::fprintf(stderr, "usage: capture-demo [--seconds N] [--camera back|front] [--gravity X,Y] [--out FILE]\n");
    return 2;
}

class Reports : public DVCaptureSessionCoordinatorDelegate {
public:
    void coordinatorDidFinishRecordingToOutputFileURLError(DVCaptureSessionCoordinator&, const std::string& url,
                                                           const media::Error& e) override {
        finished = true;
        path = url;
        error = e;
    }
    void coordinatorDidBeginRecording(DVCaptureSessionCoordinator&) override { began = true; }
    bool began = false, finished = false;
    std::string path;
    media::Error error;
};

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    double seconds = 3;
    std::string camera = "back", out = "capture-demo.mp4";
    std::optional<media::Acceleration> gravity;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (i + 1 >= argc) return usage();
        std::string value = argv[++i];
        if (arg == "--seconds") {
            seconds = std::atof(value.c_str());
            if (!(seconds > 0) || seconds > 600) return usage();
        } else if (arg == "--camera") {
            if (value != "back" && value != "front") return usage();
            camera = value;
        } else if (arg == "--gravity") {
            double x = 0, y = 0;
            if (std::sscanf(value.c_str(), "%lf,%lf", &x, &y) != 2) return usage();
            gravity = media::Acceleration{x, y, 0};
        } else if (arg == "--out") {
            out = value;
        } else {
            return usage();
        }
    }
    // The writer never overwrites: a file from an earlier run is replaced here, on purpose.
    std::error_code ec;
    std::filesystem::remove(out, ec);

    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useVirtual();
    media::Microphone::setDefaultSource(media::AudioSourceSpec::tone(440));
    media::CaptureDevice::configure({});
    media::MotionManager::setGravity(gravity);

    auto coordinator = DVCaptureSessionAssetWriterCoordinator::make();
    auto reports = std::make_shared<Reports>();
    coordinator->setDelegateCallbackQueue(reports, std::shared_ptr<fnd::DispatchQueue>(std::shared_ptr<void>(), &fnd::mainQueue()));
    if (camera == "front") coordinator->swapFrontAndBackCameras();

    auto step = [](double span) {
        for (int i = 0, n = int(span * 30 + 0.5); i < n; ++i) {
            fnd::Clock::advance(1.0 / 30);
            fnd::RunLoop::main().runUntilIdle(60);
        }
    };
    coordinator->startRunning();
    step(1);  // a first accelerometer reading (once a second) and the camera's format
    coordinator->startRecordingToOutputFileURL(out);
    if (!fnd::RunLoop::main().runUntil([&] { return reports->began || reports->finished; }, 30) || !reports->began) {
        std::fprintf(stderr, "capture-demo: the recording did not start: %s\n", reports->error.localizedDescription.c_str());
        return 1;
    }
    step(seconds);
    coordinator->stopRecording();
    bool done = fnd::RunLoop::main().runUntil([&] { return reports->finished; }, 120);
    coordinator->stopRunning();
    fnd::RunLoop::main().runUntilIdle(30);
    if (!done || reports->error) {
        std::fprintf(stderr, "capture-demo: the recording failed: %s\n", reports->error.localizedDescription.c_str());
        return 1;
    }
    std::printf("%s\n", reports->path.c_str());
    return 0;
}
