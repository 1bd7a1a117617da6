// A request through the request channel to the local service, beside a raw WebSocket echo
// round trip on loopback in the same program: a blocking Beast client sends a frame of
// the request's size to a Beast echo server and waits for it to come back. The channel's
// round trip adds what the work needs (the service's handling, the IM link's network
// thread, the hop to the main loop), so the ratio shows what the channel itself costs.
// Prints the channel/raw ratio of the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <memory>
#include <string>
#include <thread>

#include "BenchRatio.h"
#include "KLUdpConfig.h"
#include "KLUdpNetwork.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "imlink/ReqClient.h"
#include "service/LocalService.h"

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace ws = beast::websocket;
using tcp = net::ip::tcp;

svc::LocalService* gService = nullptr;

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
    // The service answers only a link that presents a signed-in session.
    const svc::User user = gService->users().front();
    im::ConfigApi::setUid(user.uid);
    im::ConfigApi::setCookie("session_id=" + user.session);
    KLUdpConfig::configAppEnvironmentType(10, 0);
}

// What the link puts on the wire for one request of the channel benchmark, and what the
// service answers: the raw echo carries a frame of this size both ways.
const std::string kFrame =
    R"({"cmd":"bench.echo","data":"{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}","id":12345,"t":"req"})";

// A WebSocket echo server on 127.0.0.1 (one connection, on its own thread).
class EchoServer {
public:
    EchoServer() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] {
            beast::error_code ec;
            tcp::socket socket(ioc_);
            acceptor_.accept(socket, ec);
            if (ec) return;
            socket.set_option(tcp::no_delay(true));
            ws::stream<tcp::socket> stream(std::move(socket));
            stream.accept(ec);
            beast::flat_buffer buffer;
            while (!ec) {
                stream.read(buffer, ec);
                if (ec) break;
                stream.text(true);
                stream.write(buffer.data(), ec);
                buffer.consume(buffer.size());
            }
        });
    }
    ~EchoServer() {
        if (thread_.joinable()) thread_.join();
    }
    unsigned short port() const { return port_; }

private:
    net::io_context ioc_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;
};

void BM_RawWebSocketEcho(benchmark::State& state) {
    EchoServer server;
    net::io_context ioc;
    ws::stream<tcp::socket> client(ioc);
    client.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
    client.next_layer().set_option(tcp::no_delay(true));
    client.handshake("127.0.0.1", "/");
    client.text(true);
    beast::flat_buffer buffer;
    for (auto _ : state) {
        client.write(net::buffer(kFrame));
        client.read(buffer);
        if (buffer.size() != kFrame.size()) state.SkipWithError("echo differs");
        buffer.consume(buffer.size());
    }
    beast::error_code ec;
    client.close(ws::close_code::normal, ec);
    // The server ends its loop when the close arrives.
    while (!ec) client.read(buffer, ec);
}
BENCHMARK(BM_RawWebSocketEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The IM library's request client alone (no channel): where the link and the service
// stand between the raw echo and the channel.
class RawDelegate : public im::ReqClientDelegate {
public:
    void onResponceCodeData(uint32_t, uint32_t code, const std::string&) override {
        std::lock_guard<std::mutex> lock(m);
        lastCode = code;
        done = true;
        cv.notify_one();
    }
    uint32_t wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return done; });
        done = false;
        return lastCode;
    }
    std::mutex m;
    std::condition_variable cv;
    bool done = false;
    uint32_t lastCode = 0;
};

void BM_ReqClientRoundTrip(benchmark::State& state) {
    ensureService();
    static im::ReqClient client;
    static auto delegate = std::make_shared<RawDelegate>();
    client.setDelegate(delegate);
    static int32_t id = 1;
    const std::string params = "{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}";
    client.requestWithIdCmdData(id++, "bench.echo", params);  // opens the link
    if (delegate->wait() != im::kReqOk) {
        state.SkipWithError("request failed");
        return;
    }
    for (auto _ : state) {
        client.requestWithIdCmdData(id++, "bench.echo", params);
        if (delegate->wait() != im::kReqOk) state.SkipWithError("request failed");
    }
}
BENCHMARK(BM_ReqClientRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

class BenchDelegate : public KLUdpNetworkCallbackDelegate {
public:
    fnd::Json udpNetworkPreParamer() override { return {{"app_type", "2"}}; }
};

void BM_ChannelRoundTrip(benchmark::State& state) {
    ensureService();
    static auto channel = KLUdpNetwork::create();
    static auto delegate = std::make_shared<BenchDelegate>();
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
    if (!once()) {  // opens the link
        state.SkipWithError("request failed (is the session accepted?)");
        return;
    }
    for (auto _ : state) {
        if (!once()) state.SkipWithError("request failed");
    }
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("request round trip", "channel/raw echo", "BM_ChannelRoundTrip", "BM_RawWebSocketEcho");
    reporter.printRatio("request round trip", "request client/raw echo", "BM_ReqClientRoundTrip", "BM_RawWebSocketEcho");
    benchmark::Shutdown();
    if (gService) gService->stop();
    return 0;
}
