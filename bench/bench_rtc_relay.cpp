// A call's pictures end to end: 30 camera pictures (320 × 240, the stand-in camera's
// pattern) encoded to VP8, framed, sent through the local service's relay to a second
// connection and decoded there, beside the same encode and decode with nothing between
// (the codec wrappers over libavcodec alone). A call needs 15 pictures a second; the
// ratio is what the relay and the sockets cost on top of the codec.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <vector>

#include "BenchRatio.h"
#include "media/CameraSource.h"
#include "media/CodecBaselines.h"
#include "media/rtc/RtcCodecs.h"
#include "media/rtc/RtcSocket.h"
#include "media/rtc/RtcWire.h"
#include "service/RtcRelay.h"
#include "foundation/ProgramEnd.h"


namespace {

namespace wire = media::rtcwire;
// Each round sends 30 pictures of 320 × 240; both connections join room 7, which the relay opens
// and guards with the secret it returns.
constexpr int kFrames = 30, kW = 320, kH = 240, kRoom = 7;

// The 30 camera pictures are made once, on the first call, and shared by both benchmarks; picture
// i is also the encoder's and decoder's sequence number i.
const std::vector<std::vector<uint8_t>>& pictures() {
    static std::vector<std::vector<uint8_t>> all = [] {
        std::vector<std::vector<uint8_t>> out;
        auto source = media::makeCameraSource("front", kW, kH);
        for (int i = 0; i < kFrames; ++i) out.push_back(source->frame(i));
        return out;
    }();
    return all;
}

// A counter bumped from the socket handlers. waitFor blocks until it reaches n or 10 seconds pass,
// so a lost picture stalls a round instead of hanging the run.
struct Waiter {
    std::mutex m;
    std::condition_variable cv;
    int count = 0;
    bool open = false;
    void bump() {
        std::lock_guard<std::mutex> lock(m);
        ++count;
        cv.notify_all();
    }
    void waitFor(int n) {
        std::unique_lock<std::mutex> lock(m);
        cv.wait_for(lock, std::chrono::seconds(10), [&] { return count >= n; });
    }
};

void BM_RelayedPictures(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    svc::RtcRelay relay;
    relay.start();
    const std::string secret = relay.openRoom(kRoom);
    auto decoder = media::RtcVideoDecoder::make();
    Waiter joined, decoded;
    // Both connections count ChatStart toward the joins. Only the receiving one decodes Media
    // frames, and a picture counts only when the decoder accepts it.
    auto handlers = [&](bool receiver) {
        media::RtcSocket::Handlers h;
        h.onFrame = [&, receiver](wire::Type type, std::string payload) {
            if (type == wire::Type::ChatStart) joined.bump();
            if (receiver && type == wire::Type::Media) {
                auto packet = wire::parseMedia(payload);
                if (packet && decoder->decode(std::string(packet->data), packet->sequence)) decoded.bump();
            }
        };
        return h;
    };
    auto sender = media::RtcSocket::open("127.0.0.1", relay.port(), handlers(false));
    auto receiver = media::RtcSocket::open("127.0.0.1", relay.port(), handlers(true));
    sender->send(wire::Type::Join, wire::joinPayload(1, kRoom, secret));
    receiver->send(wire::Type::Join, wire::joinPayload(2, kRoom, secret));
    // Waits for two ChatStart frames, so no round starts before both connections are in the room.
    joined.waitFor(2);
    // The decoded counter is never reset, so expected grows by 30 each round: the third round
    // waits for 90 decoded pictures in all.
    int expected = 0;
    for (auto _ : state) {
        // A fresh encoder each round, with the first picture forced as a key picture, so every
        // round encodes the same stream.
        auto encoder = media::RtcVideoEncoder::make(kW, kH, 15);
        for (int i = 0; i < kFrames; ++i) {
            bool key = false;
            std::string packet = encoder->encode(pictures()[size_t(i)], i, i == 0, &key);
            sender->send(wire::Type::Media, wire::mediaPayload(wire::MediaKind::Video, key, uint32_t(i), packet));
        }
        expected += kFrames;
        decoded.waitFor(expected);
    }
    // The sockets close before the relay stops.
    sender->close();
    receiver->close();
    relay.stop();
}

// The same encode and decode on one thread, the packet passed straight to the decoder.
void BM_CodecOnly(benchmark::State& state) {
    media::baseline::quietCodecLogs();
    auto decoder = media::RtcVideoDecoder::make();
    for (auto _ : state) {
        auto encoder = media::RtcVideoEncoder::make(kW, kH, 15);
        for (int i = 0; i < kFrames; ++i) {
            bool key = false;
            std::string packet = encoder->encode(pictures()[size_t(i)], i, i == 0, &key);
            benchmark::DoNotOptimize(decoder->decode(packet, i));
        }
    }
}

// Wall-clock time, because the relayed round mostly waits for another thread to decode; the
// codec-only side uses it too so the ratio compares like with like.
BENCHMARK(BM_RelayedPictures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CodecOnly)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    bench::initializeWithFairDefaults(argc, argv);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.printRatio("call pictures", "relayed / codec only", "BM_RelayedPictures", "BM_CodecOnly");
    for (const char* name : {"BM_RelayedPictures", "BM_CodecOnly"})
        if (double ns = reporter.nanos(name); ns > 0)
            std::printf("%-24s pictures per second = %.1f (a call sends 15)\n", name, kFrames / (ns / 1e9));
    benchmark::Shutdown();
    return 0;
}
