// The browser engine on the service's own pages: the first load (engine thread, web
// process, page) against later loads of a page in a warm engine, and the web process's
// memory once a page is shown.
//   bench_web_page [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "foundation/AppHome.h"
#include "foundation/RunLoop.h"
#include "service/LocalService.h"
#include "ui/WebView.h"
#include "ui/web/WebKitEngine.h"

namespace {

class Finish : public ui::WebNavigationDelegate {
public:
    int finished = 0, failed = 0;
    void didFinishNavigation(ui::WebView&, uint64_t) override { ++finished; }
    void didFailProvisionalNavigation(ui::WebView&, uint64_t, const ui::WebError&) override { ++failed; }
    void didFailNavigation(ui::WebView&, uint64_t, const ui::WebError&) override { ++failed; }
};

struct Fixture {
    svc::LocalService service;
    std::shared_ptr<ui::WebView> web;
    std::shared_ptr<Finish> delegate = std::make_shared<Finish>();
    Fixture() {
        fnd::RunLoop::main().bindToCurrentThread();
        std::string dir = "/tmp/vs-bench-web-XXXXXX";
        if (mkdtemp(dir.data())) fnd::AppHome::setRoot(dir);
        service.start();
        ui::web::installWebKitEngine({{"zh-CN"}});
    }
    // Seconds until the page has finished loading.
    double load(const std::string& url) {
        if (!web) {
            web = std::make_shared<ui::WebView>(gfx::Rect{0, 0, 375, 667});
            web->layoutIfNeeded();
            web->setNavigationDelegate(delegate);
        }
        const int before = delegate->finished + delegate->failed;
        auto start = std::chrono::steady_clock::now();
        net::HttpRequest r;
        r.url = url;
        web->load(r);
        fnd::RunLoop::main().runUntil([&] { return delegate->finished + delegate->failed > before; }, 30);
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

Fixture& fixture() {
    static Fixture* f = new Fixture();
    return *f;
}

// The first page of a run: the engine's thread and its web process start with it.
void BM_FirstLoad(benchmark::State& state) {
    for (auto _ : state) {
        if (fixture().web) {
            state.SkipWithError("the first load happens once per process; run this benchmark first");
            break;
        }
        double s = fixture().load(fixture().service.httpBase() + "/mobile/H5/index.html#/pages/other/agreement");
        state.SetIterationTime(s);
    }
}
BENCHMARK(BM_FirstLoad)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_LaterLoad(benchmark::State& state) {
    auto& f = fixture();
    f.load(f.service.httpBase() + "/mobile/H5/index.html?lang=en#/pages/other/privacy");
    int i = 0;
    for (auto _ : state) {
        const char* langs[] = {"zh", "en", "th"};
        double s = f.load(f.service.httpBase() + "/mobile/H5/index.html?lang=" + langs[i++ % 3] + "#/pages/other/privacy");
        state.SetIterationTime(s);
    }
    state.counters["webProcessPssMiB"] = static_cast<double>(ui::web::webProcessMemoryKiB()) / 1024.0;
}
BENCHMARK(BM_LaterLoad)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
