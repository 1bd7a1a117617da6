// A request through the request channel, beside a raw WebSocket echo round trip on loopback
// in the same program: a blocking Beast client sends a frame of the request's size to a
// Beast echo server and waits for it to come back. The channel talks to a peer built as
// cheaply as that echo server (one thread, blocking Beast reads and writes) that speaks
// only what the channel needs: it takes the link's opening frames and answers each
// request frame at once with a fixed reply of the size the service would send. So the
// ratio shows what the channel itself costs. Beside them, the floor for a client built
// like the channel: the caller writes the frame on the socket itself, a network thread
// reads the answer and posts it to the main loop, where the caller waits (three wake-ups
// per round trip, as the channel has). Each also reports the process's CPU time per round
// trip (all threads, the echo server's or the peer's included, the same on every side),
// since a ratio of wall times hides what a busy machine pays.
// Printed apart, for what a request costs in the app's own set-up: the channel and the IM
// library's request client through the in-process stand-in service (its JSON parsing,
// dispatch, session check and threads on top of the channel's own cost).
// Prints the ratios of the medians of the repetitions.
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
#include <string_view>
#include <thread>
#include <vector>

#include "BenchRatio.h"
#include "KLUdpConfig.h"
#include "KLUdpNetwork.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "imlink/ReqClient.h"
#include "service/LocalService.h"
#include "foundation/ProgramEnd.h"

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
        fnd::exitProgram(1);
    }
    gService->registerHandler("bench.echo", [](const svc::Request& r) { return svc::Reply::ok(r.params); });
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

// The peer the channel needs, and no more: a WebSocket server on 127.0.0.1 on its own
// thread, built like EchoServer, taking one link at a time (the link opens again when a
// benchmark moves it here from the service). The link's opening frames (its settings,
// presence) need no answer; a ping gets a pong; a request frame, which the link writes as
// {"t":"req","id":N,...}, gets {"t":"resp","id":N,"data":...} with the reply the service
// gives bench.echo, written straight.
class MinimalPeer {
public:
    MinimalPeer() : acceptor_(ioc_, tcp::endpoint(net::ip::make_address("127.0.0.1"), 0)) {
        port_ = acceptor_.local_endpoint().port();
        thread_ = std::thread([this] {
            for (;;) {
                beast::error_code ec;
                tcp::socket socket(ioc_);
                acceptor_.accept(socket, ec);
                if (ec) return;
                serve(std::move(socket));
            }
        });
    }
    std::string url() const { return "ws://127.0.0.1:" + std::to_string(port_) + "/im"; }
    // Lives until the process ends (the link may come back to it in any benchmark).

private:
    static void serve(tcp::socket socket) {
        beast::error_code ec;
        socket.set_option(tcp::no_delay(true), ec);
        ws::stream<tcp::socket> stream(std::move(socket));
        stream.accept(ec);
        beast::flat_buffer buffer;
        static constexpr std::string_view kReq = R"({"t":"req","id":)";
        static constexpr std::string_view kPing = R"({"t":"ping")";
        static constexpr std::string_view kReplyTail =
            R"(,"data":"{\"code\":0,\"data\":{\"app_type\":\"2\",\"k\":\"v\"},\"msg\":\"success\"}"})";
        std::string out;
        while (!ec) {
            stream.read(buffer, ec);
            if (ec) break;
            const std::string_view in(static_cast<const char*>(buffer.data().data()), buffer.size());
            out.clear();
            if (in.substr(0, kReq.size()) == kReq) {
                size_t end = kReq.size();
                while (end < in.size() && in[end] >= '0' && in[end] <= '9') ++end;
                out += R"({"t":"resp","id":)";
                out += in.substr(kReq.size(), end - kReq.size());
                out += kReplyTail;
            } else if (in.substr(0, kPing.size()) == kPing) {
                out = R"({"t":"pong"})";
            }
            buffer.consume(buffer.size());
            if (out.empty()) continue;
            stream.text(true);
            stream.write(net::buffer(out), ec);
        }
    }

    net::io_context ioc_;
    tcp::acceptor acceptor_;
    unsigned short port_ = 0;
    std::thread thread_;
};

MinimalPeer& minimalPeer() {
    static auto* peer = new MinimalPeer();
    return *peer;
}

// Points the process's one link at the minimal peer or at the stand-in service (it moves
// there with the next request, which each benchmark makes before it counts).
void useMinimalPeer() {
    ensureService();  // the same settings (and the same idle service threads) on both sides
    im::ConfigApi::setServiceUrl(minimalPeer().url());
}
void useLocalService() {
    ensureService();
    im::ConfigApi::setServiceUrl(gService->imUrl());
}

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

// Each pair below runs the same loop against the minimal peer and through the stand-in
// service.
void reqClientRoundTrips(benchmark::State& state, const char* cpuName) {
    static im::ReqClient client;
    static auto delegate = std::make_shared<RawDelegate>();
    client.setDelegate(delegate);
    static int32_t id = 1;
    const std::string params = "{\n  \"app_type\": \"2\",\n  \"k\": \"v\"\n}";
    client.requestWithIdCmdData(id++, "bench.echo", params);  // opens (or moves) the link
    if (delegate->wait() != im::kReqOk) {
        state.SkipWithError("request failed");
        return;
    }
    CpuMeter meter{state, cpuName};
    for (auto _ : state) {
        client.requestWithIdCmdData(id++, "bench.echo", params);
        if (delegate->wait() != im::kReqOk) state.SkipWithError("request failed");
    }
}

void BM_ReqClientRoundTrip(benchmark::State& state) {
    useMinimalPeer();
    reqClientRoundTrips(state, "reqclient");
}
BENCHMARK(BM_ReqClientRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ReqClientViaLocalService(benchmark::State& state) {
    useLocalService();
    reqClientRoundTrips(state, "reqclient via service");
}
BENCHMARK(BM_ReqClientViaLocalService)->UseRealTime()->Unit(benchmark::kMicrosecond);

class BenchDelegate : public KLUdpNetworkCallbackDelegate {
public:
    const fnd::Json& udpNetworkPreParamer() override { return pre; }
    const fnd::Json pre = {{"app_type", "2"}};
};

void channelRoundTrips(benchmark::State& state, const char* cpuName) {
    static auto channel = KLUdpNetwork::create();
    static auto delegate = std::make_shared<BenchDelegate>();
    channel->setCallbackDelegate(delegate);
    const fnd::Json params = {{"k", "v"}};
    auto once = [&]() -> bool {
        bool done = false;
        bool answered = false;
        channel->reqWithInterfaceParamerCompletionHandler(
            "bench.echo", params, [&](uint64_t s, int32_t, const std::string&, const fnd::Json& d) {
                answered = s == 0 && d.is_object() && d.value("k", "") == "v";
                done = true;
            });
        fnd::RunLoop::main().runUntil([&] { return done; }, 10.0);
        return answered;
    };
    if (!once()) {  // opens (or moves) the link
        state.SkipWithError("request failed (is the session accepted?)");
        return;
    }
    CpuMeter meter{state, cpuName};
    for (auto _ : state) {
        if (!once()) state.SkipWithError("request failed");
    }
}

void BM_ChannelRoundTrip(benchmark::State& state) {
    useMinimalPeer();
    channelRoundTrips(state, "channel");
}
BENCHMARK(BM_ChannelRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ChannelViaLocalService(benchmark::State& state) {
    useLocalService();
    channelRoundTrips(state, "channel via service");
}
BENCHMARK(BM_ChannelViaLocalService)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The targets: the channel against the minimal peer.
    reporter.printRatio("request round trip", "channel/raw echo", "BM_ChannelRoundTrip", "BM_RawWebSocketEcho");
    reporter.printRatio("request round trip", "request client/raw echo", "BM_ReqClientRoundTrip", "BM_RawWebSocketEcho");
    reporter.printRatio("request round trip", "raw three wake-ups/raw echo", "BM_RawThreeWakeUps", "BM_RawWebSocketEcho");
    reporter.printRatio("request round trip", "channel/raw three wake-ups", "BM_ChannelRoundTrip", "BM_RawThreeWakeUps");
    // Medians of the repetitions' CPU per round trip.
    std::map<std::string, double> cpu;
    for (const auto& [name, runs] : cpuPerTrip()) {
        cpu[name] = median(runs);
        std::printf("cpu per round trip %-22s %.1f us\n", name.c_str(), cpu[name]);
    }
    auto cpuRatio = [&](const char* what, const std::string& a, const std::string& b) {
        if (cpu.count(a) && cpu.count(b) && cpu[b] > 0)
            std::printf("%-24s %s = %.2fx\n", "cpu per round trip", what, cpu[a] / cpu[b]);
    };
    cpuRatio("channel/raw three wake-ups", "channel", "three");
    // Apart: through the stand-in service (its own parsing, dispatch and threads included).
    std::printf("-- through the in-process stand-in service (not the channel's own cost):\n");
    reporter.printRatio("via stand-in service", "channel/raw echo", "BM_ChannelViaLocalService", "BM_RawWebSocketEcho");
    reporter.printRatio("via stand-in service", "request client/raw echo", "BM_ReqClientViaLocalService",
                        "BM_RawWebSocketEcho");
    cpuRatio("channel via service/raw three wake-ups", "channel via service", "three");
    benchmark::Shutdown();
    if (gService) gService->stop();
    return 0;
}
