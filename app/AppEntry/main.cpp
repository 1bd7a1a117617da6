// vesparin: the app. With a display it runs in a window (SDL2, phone size at 2x, smaller
// when that does not fit the screen, or at --scale S pixels per point); with
// --headless it runs without one, and --screenshot renders the screen once start-up and
// the first screen have settled; --first-frame renders, before that, the screen as a window
// would first show it (start-up done, nothing run from the main queue yet).
//   vesparin [--home DIR] [--service URL] [--profile 812|667] [--headless]
//            [--screenshot FILE] [--first-frame FILE] [--push FILE] [--mic FILE] [--geo FILE]
//            [--scale S]
// Without --service it starts the local stand-in service embedded on a free loopback port
// (the one of the last run when it is free), with its fixture users; the service keeps its
// users, sessions, conversations and files in <home>/service, so a relaunch stays signed in.
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "AppDelegate.h"
#include "DVMessageOfMapCell.h"
#include "KLAccountManager.h"
#include "KLIMClientManager.h"
#include "KLLoginAccountController.h"
#include "KLPageRegistry.h"
#include "KLUdpNetwork.h"
#include "LaunchPushTap.h"
#include "foundation/AppHome.h"
#include "foundation/Json.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "graphics/TextLayout.h"
#include "host/SdlAudioOutput.h"
#include "host/SdlWindowHost.h"
#include "imlink/ConfigApi.h"
#include "media/AudioOutput.h"
#include "media/Microphone.h"
#include "net/ReachabilityMonitor.h"
#include "foundation/Clock.h"
#include "kits/GeoFixture.h"
#include "kits/KLPhotoKit.h"
#include "service/CallHandlers.h"
#include "service/AccountHandlers.h"
#include "service/LocalService.h"
#include "service/ChatAllTypes.h"
#include "service/MessageHandlers.h"
#include "service/SendHandlers.h"
#include "ui/Application.h"
#include "ui/Screen.h"
#include "ui/ScreenUpdates.h"
#include "ui/Snapshot.h"
#include "ui/UserNotificationCenter.h"
#include "ui/ViewController.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"
#include "KLInterfaceConfig.h"
#include "kits/KLLocalizedHelper.h"
#include "foundation/ProgramEnd.h"

namespace {

struct Options {
    std::string home;
    std::string service;
    std::string profile = "812";
    bool headless = false;
    std::string screenshot;
    std::string firstFrame;
    std::string push;
    std::string mic;  // what the microphone hears: a WAV/AAC file, or "speech", "tone:HZ", "silence"
    std::string geo;
    double scale = 0;  // the window's pixels per point; 0: fit the screen
};

void usage(FILE* to) {
    std::fprintf(to,
                 "usage: vesparin [--home DIR] [--service URL] [--profile 812|667] [--headless]\n"
                 "                [--screenshot FILE] [--first-frame FILE] [--push FILE] [--mic FILE]\n"
                 "                [--geo FILE] [--scale S]\n");
}

std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) return false;
            into = argv[++i];
            return true;
        };
        bool ok = true;
        if (a == "--home") ok = value(o.home);
        else if (a == "--service") ok = value(o.service);
        else if (a == "--profile") ok = value(o.profile) && (o.profile == "812" || o.profile == "667");
        else if (a == "--headless") o.headless = true;
        else if (a == "--screenshot") ok = value(o.screenshot);
        else if (a == "--first-frame") ok = value(o.firstFrame);
        else if (a == "--push") ok = value(o.push);
        else if (a == "--mic") ok = value(o.mic);
        else if (a == "--geo") ok = value(o.geo);
        else if (a == "--scale") {
            std::string v;
            char* end = nullptr;
            ok = value(v);
            if (ok) o.scale = std::strtod(v.c_str(), &end);
            // The window's pixels per point: from a quarter to four times the phone's points.
            ok = ok && end && *end == '\0' && end != v.c_str() && o.scale >= 0.25 && o.scale <= 4;
        }
        else if (a == "--help" || a == "-h") { usage(stdout); fnd::exitProgram(0); }
        else ok = false;
        if (!ok) {
            std::fprintf(stderr, "vesparin: bad argument '%s'\n", a.c_str());
            return std::nullopt;
        }
    }
    return o;
}

// "ws://127.0.0.1:8765/im" or "http://127.0.0.1:8765/" -> "http://127.0.0.1:8765": where the
// service's static map pictures are.
std::string httpBaseFor(const std::string& service) {
    std::string base = service;
    if (base.rfind("ws://", 0) == 0) base = "http://" + base.substr(5);
    else if (base.rfind("wss://", 0) == 0) base = "https://" + base.substr(6);
    const size_t scheme = base.find("://");
    if (scheme != std::string::npos) {
        const size_t path = base.find('/', scheme + 3);
        if (path != std::string::npos) base.erase(path);
    }
    return base;
}

// "http://127.0.0.1:8765" or "ws://127.0.0.1:8765/im" -> the IM link's address.
std::optional<std::string> imUrlFor(const std::string& service) {
    auto starts = [&](const char* p) { return service.rfind(p, 0) == 0; };
    std::string base;
    if (starts("ws://") || starts("wss://")) return service;
    if (starts("http://")) base = "ws://" + service.substr(7);
    else if (starts("https://")) base = "wss://" + service.substr(8);
    else return std::nullopt;
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/im";
}

std::optional<fnd::Json> readPayload(const std::string& path) {
    std::ifstream in(path);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    fnd::Json j = fnd::parseJson(ss.str());
    if (!j.is_object()) return std::nullopt;
    return j;
}

// How long after start-up a window run opens `startupShown`: past the launch guide's delay
// and the frame that shows it.
constexpr double kFixturesAfterStartup = AppDelegate::kLaunchGuideDelay + 0.4;

// Work that no first screen waits for (a fresh home's sample photos and fixture
// conversation: encoders busy for a good part of a second) must not take the processor from
// the start-up: the calling thread and the threads it starts from now on run at the lowest
// priority.
void yieldToTheStartUp() { (void)setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 19); }

// Opened once the start-up's screens are up; the fixture conversation and the sample photos
// wait for it. The fixtures' first steps load FFmpeg and its hundred libraries, and a thread
// at the lowest priority that holds the dynamic loader's lock meanwhile stalls the main
// thread whenever that needs the lock too: a first launch's first frame came tens of
// milliseconds later for it. The photos need the processor no sooner.
class Gate {
public:
    // Run once, by the first open, on the thread that opens it (set before anyone may open).
    void onOpen(std::function<void()> action) { onOpen_ = std::move(action); }
    void open() {
        bool was;
        {
            std::lock_guard lock(mutex_);
            was = open_;
            open_ = true;
        }
        if (!was && onOpen_) onOpen_();
        opened_.notify_all();
    }
    void wait() {
        std::unique_lock lock(mutex_);
        opened_.wait(lock, [this] { return open_; });
    }

private:
    std::mutex mutex_;
    std::condition_variable opened_;
    bool open_ = false;
    std::function<void()> onOpen_;
};

// Signed in: the first screen has settled once the IM link has signed in too (or given up).
// The outcome is kept: asked again (a tapped push waits for it, then the screenshot), it is
// not waited for a second time, as its notification has gone by.
void waitForSignIn() {
    static bool linked = false;  // main thread only
    if (linked) return;
    auto& center = fnd::NotificationCenter::defaultCenter();
    auto ok = center.addObserver(KLUserDidUDPLoginSuccessNotification, [&](const fnd::Notification&) { linked = true; });
    auto out = center.addObserver(KLUserDidExistForReqErrorNotification, [&](const fnd::Notification&) { linked = true; });
    fnd::RunLoop::main().runUntil([&] { return linked || !KLAccountManager::currentAccount(); }, 8.0);
}

// The screen has settled once nothing already under way would change it: nothing moves, no
// queued or background work, no image download, no delayed call due within kSoon (the
// start-up's own short delays, the launch guide's), the request channel waits for no reply,
// and the network monitor's first report has been handed on. That is all there is while no
// one has signed in: the IM link then brings nothing unasked (no push, no state report:
// those answer a sign-in or sign-out), only replies to requests, which are counted. Signed
// in (now, or at launch: a sign-out may still be on its way back), the link can deliver a
// push or a state change that nothing here announces before it is read: then `ready` (the
// embedded service's fixture conversation, pushed to a signed-in interpreter once made)
// must be done too, and the screen must also stay quiet for two frames (no main-queue task
// ran, no view asked to be laid out or drawn again). Bounded, so that something that keeps
// moving (a spinner) still gives its picture.
void settle(const std::atomic<bool>& ready, bool signedInAtLaunch) {
    using SteadyClock = std::chrono::steady_clock;
    constexpr double kSoon = 0.15;
    constexpr auto kQuiet = std::chrono::milliseconds(34);
    constexpr double kLongest = 3.0;
    waitForSignIn();
    const auto reachability = net::ReachabilityMonitor::shared();
    uint64_t tasks = fnd::mainQueueTasksRun(), generation = ui::ScreenUpdates::generation();
    auto quietSince = SteadyClock::now();
    fnd::RunLoop::main().runUntil([&] {
        const auto now = SteadyClock::now();
        const uint64_t t = fnd::mainQueueTasksRun(), g = ui::ScreenUpdates::generation();
        const bool linkClosed = !signedInAtLaunch && !KLAccountManager::currentAccount();
        const bool idle = (ready || linkClosed) && reachability->hasHandedOnAReport() &&
                          ui::ScreenUpdates::nothingPending(kSoon) && KLUdpNetwork::shared().pendingTaskCount() == 0;
        if (idle && linkClosed) return true;
        if (t != tasks || g != generation || !idle) {
            tasks = t;
            generation = g;
            quietSince = now;
            return false;
        }
        return now - quietSince >= kQuiet;
    }, kLongest);
    ui::ViewController::finishRunningTransitions();
    fnd::RunLoop::main().drain();
}

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    auto parsed = parse(argc, argv);
    if (!parsed) {
        usage(stderr);
        return 2;
    }
    const Options opt = *parsed;
    const bool headless = opt.headless || !opt.screenshot.empty() || !opt.firstFrame.empty();
    if (!headless && !host::displayAvailable()) {
        // Named by the path it was started with: the program is not on the PATH.
        std::fprintf(stderr,
                     "vesparin: no display; run headless: %s --headless --screenshot out.png "
                     "(or under Xvfb: xvfb-run -a -s \"-screen 0 800x1700x24\" %s)\n",
                     argv[0], argv[0]);
        return 1;
    }
    std::optional<fnd::Json> push;
    if (!opt.push.empty()) {
        push = readPayload(opt.push);
        if (!push) {
            std::fprintf(stderr, "vesparin: %s is not a JSON object\n", opt.push.c_str());
            return 2;
        }
    }

    if (!opt.mic.empty()) {
        // Checked here, so that a wrong path is said at once and not at the first recording.
        auto spec = media::AudioSourceSpec::parse(opt.mic);
        media::Error error;
        if (!media::makeAudioSource(spec, 16000, &error)) {
            std::fprintf(stderr, "vesparin: --mic: %s\n", error.localizedDescription.c_str());
            return 2;
        }
        media::Microphone::setDefaultSource(spec);
    }

    fnd::RunLoop::main().bindToCurrentThread();
    if (!opt.home.empty()) fnd::AppHome::setRoot(opt.home);
    (void)fnd::AppHome::root();
    fnd::UserDefaults::standard();
    ui::Screen::main().setProfile(opt.profile == "667" ? ui::DeviceProfile::classic() : ui::DeviceProfile::tall());
    // The fonts load on the second core while this thread sets the app up: those of the
    // sign-in page, the first screen of every start-up but a signed-in one (whose first
    // layout takes the engine early and loads its own fonts as before).
    gfx::prepareTextEngine([profile = ui::Screen::main().profile()] { return KLLoginAccountController::firstFrameTexts(profile); });

    std::unique_ptr<svc::LocalService> service;
    std::unique_ptr<svc::MessageHandlers> messages;
    std::unique_ptr<svc::CallHandlers> calls;
    // The embedded service comes up on a thread of its own, beside the app's start-up, as a
    // remote service would: the IM link waits for its address (the one step of the way to a
    // signed-in page that needs it), the service's pages and map pictures are pointed at it
    // before the link may connect, and the program joins the thread before its run loop
    // serves anything. Then, on the same thread and once the start-up's screens are up
    // (`startupShown`), a fresh home's fixture conversation (pictures, a voice clip, a video),
    // which takes a while; the service locks what it keeps, and stores or pushes it whenever
    // it is ready. No one can have signed in before then but a relaunch signed in, whose
    // settling waits for the fixtures and opens the gate first.
    std::thread serviceThread;
    std::promise<bool> serviceStarted;
    std::string serviceError;  // why it did not start, when it says
    std::atomic<bool> fixturesReady{true};
    Gate startupShown;
    if (opt.service.empty()) {
        im::ConfigApi::setServiceUrlPending();
        fixturesReady = false;
        serviceThread = std::thread([&, dataDir = fnd::AppHome::root() + "/service"] {
            svc::LocalService::Options serviceOptions;
            serviceOptions.dataDir = dataDir;
            service = std::make_unique<svc::LocalService>(serviceOptions);
            if (!service->start()) {
                serviceError = service->dataError();
                im::ConfigApi::setServiceUrl("");
                serviceStarted.set_value(false);
                fixturesReady = true;
                return;
            }
            messages = std::make_unique<svc::MessageHandlers>(*service);
            calls = std::make_unique<svc::CallHandlers>(*service, *messages);
            svc::registerSendHandlers(*service, messages->sentKeeper(std::stoull(svc::AccountHandlers::kServiceGid)));
            // The service's own pages (agreement, privacy, ...) come from the embedded service.
            KLInterfaceConfig::shared().setHostUrl(service->httpBase());
            DVMessageOfMapCell::setStaticMapHost(service->httpBase());
            im::ConfigApi::setServiceUrl(service->imUrl());
            serviceStarted.set_value(true);
            // The conversation with every kind of message, stored by the app at sign-in.
            startupShown.wait();
            yieldToTheStartUp();
            svc::keepChatAllTypes(*service, *messages);
            fixturesReady = true;
        });
    } else {
        auto url = imUrlFor(opt.service);
        if (!url) {
            std::fprintf(stderr, "vesparin: --service wants an http(s):// or ws(s):// address\n");
            return 2;
        }
        im::ConfigApi::setServiceUrl(*url);
        DVMessageOfMapCell::setStaticMapHost(httpBaseFor(opt.service));
    }

    // The map kit's world: the bundle's unless a fixture is given. A bad fixture is named
    // and leaves the kit without places; the app still runs.
    if (!opt.geo.empty()) {
        auto loaded = kits::GeoFixture::load(opt.geo);
        if (!loaded.fixture) std::fprintf(stderr, "vesparin: %s\n", loaded.error.c_str());
        kits::GeoFixture::setCurrent(loaded.fixture.value_or(kits::GeoFixture{}));
    }

    // The photo album a phone would have: a few generated photos, the newest taken just now.
    // A fresh home writes them first (six JPEGs), which no first screen shows: made once the
    // start-up's screens are up, on a thread started then (starting it sooner cost the
    // start-up a thread's creation), joined before the program ends. The album is filled
    // long before anyone could open the picker.
    std::thread samplePhotos;
    startupShown.onOpen([&samplePhotos, folder = fnd::AppHome::root() + "/Library/SamplePhotos", now = fnd::Clock::now()] {
        samplePhotos = std::thread([folder, now] {
            yieldToTheStartUp();
            KLPhotoLibrary::shared().addGeneratedSamplePhotos(folder, now);
        });
    });

    // Real pages in the web views; without a display and Xvfb they stay blank stand-ins.
    ui::web::installWebKitEngine({{KLLocalizedHelper::shared().currentLanguage()},
                                  [] { return std::vector<std::string>{KLLocalizedHelper::shared().currentLanguage()}; }});
    KLRegisterAppPages();
    auto delegate = std::make_shared<AppDelegate>();
    auto& app = ui::Application::shared();
    int status = 0;
    app.setTerminateHook([&status](int s) {
        status = s;
        host::stopSdlWindowHost();
        fnd::RunLoop::main().stop();
    });
    app.launch(delegate);
    const bool signedInAtLaunch = KLAccountManager::currentAccount() != nullptr;
    bool serviceUp = true;
    if (serviceThread.joinable()) {
        serviceUp = serviceStarted.get_future().get();
        if (!serviceUp) {
            std::fprintf(stderr, "vesparin: cannot start the local service%s%s\n", serviceError.empty() ? "" : ": ",
                         serviceError.c_str());
            status = 1;
        } else {
            std::printf("local service: %s (control: %s/control/, token %s)\n", service->imUrl().c_str(),
                        service->httpBase().c_str(), service->controlToken().c_str());
            for (auto& u : service->users())
                std::printf("user:  uid %llu  mobile %s\n", static_cast<unsigned long long>(u.uid), u.mobile.c_str());
            std::fflush(stdout);
        }
    }

    // Without its service the app does not run: it ends at once, with the reason said.
    if (serviceUp) {
        // A tap on a notification while signed out is held until the interpreter has signed in
        // and the IM link is up, then delivered as if tapped then.
        fnd::ObserverToken pushAfterSignIn;
        if (push && !KLAccountManager::currentAccount()) {
            pushAfterSignIn = deliverPushTapAfterSignIn(*push);
        } else if (push) {
            waitForSignIn();
            fnd::RunLoop::main().runUntil([] { return false; }, 0.5);
            ui::ViewController::finishRunningTransitions();
            ui::UserNotificationCenter::current().deliverTap({"vesparin-push", *push});
        }

        if (headless) {
            // What a window shows first: the root as start-up left it (on a first launch the
            // launch guide comes over it later).
            if (!opt.firstFrame.empty() && !gfx::snapshotScreenFast(opt.firstFrame, NAN, 2.0)) {
                std::fprintf(stderr, "vesparin: cannot write %s\n", opt.firstFrame.c_str());
                status = 1;
            }
            // Signed in, the settled screen waits for the fixtures: they start now.
            if (signedInAtLaunch || opt.screenshot.empty()) startupShown.open();
            settle(fixturesReady, signedInAtLaunch);
            if (!opt.screenshot.empty()) {
                ui::WebView::settleAll(10.0);
                // Written for speed: the caller waits for the file, not for its size.
                if (!gfx::snapshotScreenFast(opt.screenshot, NAN, 2.0)) {
                    std::fprintf(stderr, "vesparin: cannot write %s\n", opt.screenshot.c_str());
                    status = 1;
                }
            } else {
                fnd::RunLoop::main().run();
            }
        } else {
            // The window shows the root at once and a first launch's guide 0.1 s later; the
            // fixtures wait until both are up, long before anyone could sign in.
            fnd::after(kFixturesAfterStartup, fnd::mainQueue(), [&startupShown] { startupShown.open(); });
            host::SdlWindowHostOptions hostOptions;
            hostOptions.scale = opt.scale;
            media::AudioOutput::install(host::makeSdlAudioOutput());
            status = host::runSdlWindowHost(hostOptions);
            media::AudioOutput::install(nullptr);
        }
    }
    // The link's thread tells the app delegate, which owns the window, of states, pushes and
    // log lines; once it can no longer, this thread's references are the last ones, and the
    // window goes down here when they go, whatever the link reports as the service stops.
    KLIMClientManager::shared().detachDelegate();
    // Refusing the privacy consent has already terminated the app through the delegate.
    app.finishRun();
    app.setDelegate(nullptr);
    startupShown.open();
    if (samplePhotos.joinable()) samplePhotos.join();
    if (serviceThread.joinable()) serviceThread.join();
    if (service) service->stop();
    return status;
}
