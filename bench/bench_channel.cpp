// Request round trips through the request channel to the local service, beside raw
// request-client round trips in the same program; prints the ratio of the two rates.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>

#include "KLUdpConfig.h"
#include "KLUdpNetwork.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "imlink/ReqClient.h"
#include "service/LocalService.h"

namespace {

svc::LocalService* gService = nullptr;
double gRawRate = 0;
double gChannelRate = 0;

void ensureService() {
    if (gService) return;
    fnd::RunLoop::main().bindToCurrentThread();
    gService = new svc::LocalService();
    if (!gService->start()) {
        std::fprintf(stderr, "local service did not start\n");
        std::exit(1);
    }
    gService->registerHandler("bench.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
    im::ConfigApi::setServiceUrl(gService->imUrl());
    KLUdpConfig::configAppEnvironmentType(10, 0);
}

class RawDelegate : public im::ReqClientDelegate {
public:
    void onResponceCodeData(uint32_t, uint32_t code, const std::string&) override {
        std::lock_guard<std::mutex> lock(m);
        lastCode = code;
        done = true;
        cv.notify_one();
    }
    void wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
        done = false;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    uint32_t lastCode = 0;
};

const char* const kParams = "{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}";

void BM_RawReqClient(benchmark::State& state) {
    ensureService();
    im::ReqClient client;
    auto delegate = std::make_shared<RawDelegate>();
    client.setDelegate(delegate);
    int32_t id = 1;
    client.requestWithIdCmdData(id++, "bench.echo", kParams);  // opens the link
    delegate->wait();
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        client.requestWithIdCmdData(id++, "bench.echo", kParams);
        delegate->wait();
        if (delegate->lastCode != 0) state.SkipWithError("transport failure");
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gRawRate = secs > 0 ? static_cast<double>(state.iterations()) / secs : 0;
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawReqClient)->UseRealTime();

class BenchDelegate : public KLUdpNetworkCallbackDelegate {
public:
    fnd::Json udpNetworkPreParamer() override { return {{"app_type", "2"}}; }
};

void BM_ChannelRoundTrip(benchmark::State& state) {
    ensureService();
    auto channel = KLUdpNetwork::create();
    auto delegate = std::make_shared<BenchDelegate>();
    channel->setCallbackDelegate(delegate);
    const fnd::Json params = {{"k", "v"}};
    auto once = [&]() -> bool {
        bool done = false;
        uint64_t result = 3;
        channel->reqWithInterfaceParamerCompletionHandler(
            "bench.echo", params, [&](uint64_t s, int32_t, const std::string&, const fnd::Json&) {
                result = s;
                done = true;
            });
        fnd::RunLoop::main().runUntil([&] { return done; }, 10.0);
        return done && result == 0;
    };
    once();  // opens the link
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        if (!once()) state.SkipWithError("request failed");
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    gChannelRate = secs > 0 ? static_cast<double>(state.iterations()) / secs : 0;
    state.counters["round_trips_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                             benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (gRawRate > 0 && gChannelRate > 0) {
        std::printf("raw ReqClient: %.0f round trips/s, KLUdpNetwork: %.0f round trips/s, channel/raw = %.2f\n",
                    gRawRate, gChannelRate, gChannelRate / gRawRate);
    }
    if (gService) gService->stop();
    return 0;
}
