// A request through the request channel to the local service, beside a raw WebSocket echo
// round trip on loopback in the same program: a blocking Beast client sends a frame of
// the request's size to a Beast echo server and waits for it to come back. The channel's
// round trip adds what the work needs (the service's handling, the IM link's network
// thread, the hop to the main loop), so the ratio shows what the channel itself costs.
// Beside them, the floor for a client built like the channel: the caller writes the frame
// on the socket itself, a network thread reads the answer and posts it to the main loop,
// where the caller waits (three wake-ups per round trip, as the channel has). Each also
// reports the process's CPU time per round trip (all threads, the service's or echo
// server's included), since a ratio of wall times hides what a busy machine pays.
// Prints the channel/raw ratios of the medians of the repetitions.
#include <benchmark/benchmark.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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

double processCpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

// CPU microseconds per round trip of each benchmark's runs (all threads).
std::map<std::string, std::vector<double>>& cpuPerTrip() {
    static std::map<std::string, std::vector<double>> m;
    return m;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct CpuMeter {
    benchmark::State& state;
    std::string name;
    double start = processCpuSeconds();
    ~CpuMeter() {
        if (state.iterations() == 0) return;
        const double us = (processCpuSeconds() - start) * 1e6 / static_cast<double>(state.iterations());
        state.counters["cpu_us"] = us;
        cpuPerTrip()[name].push_back(us);
    }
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
    {
        CpuMeter meter{state, "echo"};
        for (auto _ : state) {
            client.write(net::buffer(kFrame));
            client.read(buffer);
            if (buffer.size() != kFrame.size()) state.SkipWithError("echo differs");
            buffer.consume(buffer.size());
        }
    }
    beast::error_code ec;
    client.close(ws::close_code::normal, ec);
    // The server ends its loop when the close arrives.
    while (!ec) client.read(buffer, ec);
}
BENCHMARK(BM_RawWebSocketEcho)->UseRealTime()->Unit(benchmark::kMicrosecond);

// The three wake-ups of a client like the channel, with nothing else: the caller writes
// the frame on the socket, a network thread (its own io_context) reads the echo and posts
// it to the main loop, which the caller runs until it arrives.
void BM_RawThreeWakeUps(benchmark::State& state) {
    fnd::RunLoop::main().bindToCurrentThread();
    EchoServer server;
    net::io_context ioc;
    ws::stream<tcp::socket> client(ioc);
    client.next_layer().connect(tcp::endpoint(net::ip::make_address("127.0.0.1"), server.port()));
    client.next_layer().set_option(tcp::no_delay(true));
    client.handshake("127.0.0.1", "/");
    client.text(true);
    // The writes go out on the caller's thread through a duplicate of the socket, framed
    // and masked as a client's must be; the reads are Beast's on the network thread.
    const int fd = ::dup(client.next_layer().native_handle());
    std::string frame;
    frame.push_back(static_cast<char>(0x81));
    if (kFrame.size() < 126) {
        frame.push_back(static_cast<char>(0x80 | kFrame.size()));
    } else {
        frame.push_back(static_cast<char>(0x80 | 126));
        frame.push_back(static_cast<char>(kFrame.size() >> 8));
        frame.push_back(static_cast<char>(kFrame.size() & 0xff));
    }
    const unsigned char key[4] = {0x12, 0x34, 0x56, 0x78};
    frame.append(reinterpret_cast<const char*>(key), 4);
    for (size_t i = 0; i < kFrame.size(); ++i) frame.push_back(static_cast<char>(kFrame[i] ^ key[i & 3]));
    beast::flat_buffer buffer;
    std::atomic<int> answered{0};
    int seen = 0;
    bool failed = false;
    std::function<void()> readNext = [&] {
        client.async_read(buffer, [&](beast::error_code ec, size_t n) {
            if (ec) return;
            buffer.consume(n);
            fnd::RunLoop::main().post([&, n] {
                if (n != kFrame.size()) failed = true;
                ++seen;
            });
            readNext();
        });
    };
    readNext();
    std::thread network([&] { ioc.run(); });
    {
        CpuMeter meter{state, "three"};
        for (auto _ : state) {
            const int before = seen;
            if (::send(fd, frame.data(), frame.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(frame.size())) failed = true;
            fnd::RunLoop::main().runUntil([&] { return seen != before; }, 10.0);
        }
    }
    if (failed) state.SkipWithError("echo differs");
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
    ioc.stop();
    network.join();
    (void)answered;
}
BENCHMARK(BM_RawThreeWakeUps)->UseRealTime()->Unit(benchmark::kMicrosecond);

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
    CpuMeter meter{state, "reqclient"};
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
    CpuMeter meter{state, "channel"};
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
    reporter.printRatio("request round trip", "raw three wake-ups/raw echo", "BM_RawThreeWakeUps", "BM_RawWebSocketEcho");
    reporter.printRatio("request round trip", "channel/raw three wake-ups", "BM_ChannelRoundTrip", "BM_RawThreeWakeUps");
    // Medians of the repetitions' CPU per round trip.
    std::map<std::string, double> cpu;
    for (const auto& [name, runs] : cpuPerTrip()) {
        cpu[name] = median(runs);
        std::printf("cpu per round trip %-10s %.1f us\n", name.c_str(), cpu[name]);
    }
    if (cpu.count("channel") && cpu.count("three") && cpu["three"] > 0)
        std::printf("%-24s %s = %.2fx\n", "cpu per round trip", "channel/raw three wake-ups", cpu["channel"] / cpu["three"]);
    benchmark::Shutdown();
    if (gService) gService->stop();
    return 0;
}
