// Drawing the home page at 375 × 812, 3 pixels per point: with the toolbar's blur computed
// afresh each frame, with a flat tint in place of the toolbar, and redrawn with nothing
// changed beneath the toolbar (its kept blur reused); prints the ratios against the flat
// tint.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

#include "BenchRatio.h"
#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLHomePageContainerController.h"
#include "KLNavigationConfig.h"
#include "KLNavigationController.h"
#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "graphics/Surface.h"
#include "ui/Animation.h"
#include "ui/ImageCache.h"
#include "ui/Screen.h"
#include "ui/Snapshot.h"
#include "ui/Testing.h"
#include "ui/Toolbar.h"
#include "ui/Window.h"
#include "foundation/ProgramEnd.h"

namespace {

// The same string is both the key the drawn avatar is stored under in the image cache and the
// account's avatar URL, which ties the two together.
constexpr const char* kAvatarUrl = "https://files.vesparin.com/avatar/bench.png";

// Built once by screen() and shared by all three benchmarks, so each one must set the toolbar or
// tint state it needs before timing.
struct HomeScreen {
    std::shared_ptr<ui::Window> window;
    std::shared_ptr<KLHomePageContainerController> home;
    // Found in the constructor among the blur image view's direct subviews; if several match, the
    // last one is kept. The benchmarks use it directly, so it must be present.
    std::shared_ptr<ui::Toolbar> toolbar;
    // A translucent view over the blur image view's whole bounds; it stays hidden except while
    // useFlatTint(true) is in effect.
    std::shared_ptr<ui::View> flatTint;

    HomeScreen() {
        // The global state is reset and the device profile set before any view is created, so the
        // window is built under that profile.
        ui::resetForTesting();
        KLNavigationConfig::shared().apply();
        ui::Screen::main().setProfile(ui::DeviceProfile::tall());
        // Draws a 200 by 200 avatar at scale 2, a rounded shape on a flat fill, and keeps it in
        // memory under kAvatarUrl.
        gfx::Surface s(200, 200, 2);
        s.canvas().fillRect({0, 0, 200, 200}, gfx::Color::rgb(0xf2, 0xb8, 0x6b));
        s.canvas().fillRoundedRect({50, 40, 100, 140}, 50, gfx::Color::rgb(0x2c, 0x3e, 0x50));
        ui::ImageCache::shared().storeImageInMemory(s.makeImage(), kAvatarUrl);
        auto account = std::make_shared<KLAccount>();
        account->setUid(4242);
        account->setNickname(std::string("林悦"));
        account->setAvatarUrl(std::string(kAvatarUrl));
        account->setServiceStatus(KLServiceStatusOpen);
        // The account is installed before the home controller is created and laid out.
        KLAccountManager::sharedAccountManager().setAccount(account);
        window = std::make_shared<ui::Window>();
        window->makeKeyAndVisible();
        home = std::make_shared<KLHomePageContainerController>();
        window->setRootViewController(std::make_shared<KLNavigationController>(home));
        // Draining the run loop runs the work queued while the root controller was installed.
        // Layout then gives the blur image view the bounds that the tint copies below.
        fnd::RunLoop::main().drain();
        window->layoutIfNeeded();
        for (const auto& v : home->blurImageView()->subviews())
            if (auto t = std::dynamic_pointer_cast<ui::Toolbar>(v)) toolbar = t;
        flatTint = std::make_shared<ui::View>(home->blurImageView()->bounds());
        flatTint->setBackgroundColor(gfx::Color::white(0.97, 0.82));
        flatTint->setHidden(true);
        home->blurImageView()->addSubview(flatTint);
    }
    // Keeps exactly one of the toolbar and the tint visible.
    void useFlatTint(bool flat) {
        toolbar->setHidden(flat);
        flatTint->setHidden(!flat);
    }
    // Snapshots the screen at the current media time at 3 pixels per point. A null image marks the
    // run as errored but does not stop the loop.
    void draw(benchmark::State& state) {
        auto image = gfx::snapshotScreenImage(ui::mediaTime(), 3);
        if (!image) state.SkipWithError("no image");
        benchmark::DoNotOptimize(image);
    }
};

HomeScreen& screen() {
    // Constructed on the first call, inside the first benchmark that runs, and never destroyed
    // before the program exits.
    static HomeScreen s;
    return s;
}

void BM_HomeWithBlur(benchmark::State& state) {
    auto& s = screen();
    s.useFlatTint(false);
    for (auto _ : state) {
        s.toolbar->setBarStyle(ui::BarStyle::Default);  // drops the kept blur: blurred afresh
        s.draw(state);
    }
}
BENCHMARK(BM_HomeWithBlur)->Unit(benchmark::kMillisecond);

void BM_HomeFlatTint(benchmark::State& state) {
    auto& s = screen();
    s.useFlatTint(true);
    for (auto _ : state) s.draw(state);
    // Puts the toolbar back for whichever benchmark runs next.
    s.useFlatTint(false);
}
BENCHMARK(BM_HomeFlatTint)->Unit(benchmark::kMillisecond);

void BM_HomeRedrawUnchanged(benchmark::State& state) {
    auto& s = screen();
    s.useFlatTint(false);
    // This untimed draw leaves a kept blur behind. The pass count is read after it, so any blur
    // pass during the timed loop changes the count and marks the run.
    s.draw(state);  // keeps a blur of what is beneath
    const uint64_t passes = s.toolbar->blurPasses();
    for (auto _ : state) s.draw(state);
    if (s.toolbar->blurPasses() != passes) state.SkipWithError("the kept blur was not reused");
}
BENCHMARK(BM_HomeRedrawUnchanged)->Unit(benchmark::kMillisecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    // The run loop is bound to this thread and the clock made virtual before any benchmark lazily
    // builds the window.
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useVirtual();
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Each label reads as the first named benchmark over the second.
    reporter.printRatio("home 375x812 @3x", "blur afresh / flat tint", "BM_HomeWithBlur", "BM_HomeFlatTint");
    reporter.printRatio("home 375x812 @3x", "kept blur / flat tint", "BM_HomeRedrawUnchanged", "BM_HomeFlatTint");
    reporter.printRatio("home 375x812 @3x", "kept blur / blur afresh", "BM_HomeRedrawUnchanged", "BM_HomeWithBlur");
    benchmark::Shutdown();
    return 0;
}
