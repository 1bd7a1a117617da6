// Round trips over the IM link: requests through ReqClient (library framing, request table,
// callback thread) beside raw WebSocket echoes to the same service (the transport alone).
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <memory>
#include <mutex>

#include "imlink/ConfigApi.h"
#include "imlink/ReqClient.h"
#include "imlink/WsTransport.h"
#include "service/LocalService.h"

namespace {

svc::LocalService& service() {
    // Allocated with new and never deleted, so the service stays up until the process ends. The
    // echo handler replies with the request's own params.
    static svc::LocalService* s = [] {
        auto* svc = new svc::LocalService();
        svc->start();
        svc->registerHandler("bench.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
        return svc;
    }();
    return *s;
}

// Counts replies and lets the benchmark thread wait for the next one.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    // A running total that is never reset, so callers wait for cumulative counts.
    uint64_t count = 0;
    void bump() {
        {
            std::lock_guard<std::mutex> lk(m);
            ++count;
        }
        cv.notify_one();
    }
    // Returns false if the count has not reached n within five seconds.
    bool waitFor(uint64_t n) {
        std::unique_lock<std::mutex> lk(m);
        return cv.wait_for(lk, std::chrono::seconds(5), [&] { return count >= n; });
    }
};

struct Delegate : im::ReqClientDelegate {
    Waiter w;
    // Counts every response, whatever its id or code.
    void onResponceCodeData(uint32_t, uint32_t, const std::string&) override { w.bump(); }
};

void BM_ReqClientRoundTrip(benchmark::State& state) {
    // The URL is set before the client is constructed.
    im::ConfigApi::setServiceUrl(service().imUrl());
    auto d = std::make_shared<Delegate>();
    im::ReqClient client;
    client.setDelegate(d);
    const std::string params = R"({"app_type":"2","content":"hello there"})";
    int32_t id = 0;
    for (auto _ : state) {
        // Ids start at 1 and rise by one, so waiting for id replies in total means waiting for
        // this request's reply; the third pass, for example, waits until the count reaches 3.
        client.requestWithIdCmdData(++id, "bench.echo", params);
        if (!d->w.waitFor(static_cast<uint64_t>(id))) {
            state.SkipWithError("no reply");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ReqClientRoundTrip)->UseRealTime();

void BM_RawWebSocketEcho(benchmark::State& state) {
    im::detail::Reactor reactor("bench.net");
    auto ep = im::detail::parseWsUrl(service().echoUrl());
    Waiter opened, echoed;
    bool ok = false;
    std::shared_ptr<im::detail::WsConnection> conn;
    reactor.post([&] {
        im::detail::WsConnection::Handlers h;
        // ok is written before bump takes the mutex and is read after waitFor returns, so the
        // mutex orders the write and the read.
        h.onOpen = [&](bool good, const std::string&) {
            ok = good;
            opened.bump();
        };
        h.onText = [&](std::string_view) { echoed.bump(); };
        conn = im::detail::WsConnection::create(reactor, *ep, 5, "bench", std::move(h));
    });
    if (!opened.waitFor(1) || !ok) {
        state.SkipWithError("no connection");
        return;
    }
    // Carries the same command and params as the ReqClient benchmark, written by hand, so only the
    // transport is measured.
    const std::string frame =
        R"({"t":"req","id":1,"cmd":"bench.echo","data":"{\"app_type\":\"2\",\"content\":\"hello there\"}"})";
    uint64_t n = 0;
    for (auto _ : state) {
        // The connection is used only on the reactor thread, so each send is posted there.
        reactor.post([&] { conn->send(frame); });
        if (!echoed.waitFor(++n)) {
            state.SkipWithError("no echo");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
    // The abort runs on the reactor before shutdown, while the connection and the captured locals
    // still exist.
    reactor.post([&] { conn->abort(); });
    reactor.shutdown();
}
BENCHMARK(BM_RawWebSocketEcho)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
