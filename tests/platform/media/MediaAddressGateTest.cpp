// Addresses a peer can put into a video message reach FFmpeg only as files: tcp, ftp, udp
// and rtmp fail at once, and so does a local playlist that names a network segment. A
// listener on loopback counts what arrives: nothing may connect or send.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "media/AudioFileInfo.h"
#include "media/LocalMediaInput.h"
#include "media/PcmAudio.h"
#include "media/Player.h"
#include "media/UrlAsset.h"
#include "media/VideoStillFrame.h"
#include "support/LoopbackListener.h"
#include "support/TestSupport.h"

namespace {

using vs::LoopbackCounter;

// The fixture adds nothing to vs::TestCase; the playlist test below relies on its home() directory
// for the files it writes.
class MediaAddressGateTest : public vs::TestCase {};

TEST_F(MediaAddressGateTest, AddressesAreSortedByScheme) {
    struct Case {
        const char* address;
        media::MediaAddressKind kind;
        const char* path;
    } cases[] = {
        {"/tmp/a.mp4", media::MediaAddressKind::Local, "/tmp/a.mp4"},
        {"/tmp/a:b.mp4", media::MediaAddressKind::Local, "/tmp/a:b.mp4"},
        {"file:///tmp/a.mp4", media::MediaAddressKind::Local, "/tmp/a.mp4"},
        {"FILE:///tmp/a.mp4", media::MediaAddressKind::Local, "/tmp/a.mp4"},
        {"https://host/a.mp4", media::MediaAddressKind::Remote, ""},
        {"HTTP://host/a.mp4", media::MediaAddressKind::Remote, ""},
        {"tcp://127.0.0.1:1", media::MediaAddressKind::Refused, ""},
        {"concat:/a.mp4|/b.mp4", media::MediaAddressKind::Refused, ""},
        {"data:video/mp4;base64,AAAA", media::MediaAddressKind::Refused, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(media::classifyMediaAddress(c.address), c.kind) << c.address;
        EXPECT_EQ(media::localPathOfMediaAddress(c.address), c.path) << c.address;
    }
}

TEST_F(MediaAddressGateTest, NetworkAddressesFailAtOnceWithoutOpeningAnything) {
    LoopbackCounter counter;
    const std::string hostPort = "127.0.0.1:" + std::to_string(counter.port());
    // Every address points at the counter's loopback port, so any entry point that tried to
    // connect or send would show up in arrivals().
    for (const std::string scheme : {"tcp", "ftp", "udp", "rtmp", "rtsp", "tls", "hls+tcp"}) {
        SCOPED_TRACE(scheme);
        const std::string address = scheme + "://" + hostPort + "/clip.mp4";
        // The two-second bound checks that each call refuses before opening anything, rather than
        // failing only after a connect or read timeout.
        const auto start = std::chrono::steady_clock::now();
        // Each call below is a separate way into the decoder: player item, asset tracks, audio
        // duration, PCM decode, still frame and frame reader; all must refuse the same address.
        auto item = media::PlayerItem::makeWithURL(address);
        EXPECT_EQ(item->status(), media::PlayerItemStatus::Failed);
        EXPECT_TRUE(media::UrlAsset::make(address)->tracks().empty());
        EXPECT_LT(media::audioFileSeconds(address), 0);
        media::PcmAudio pcm;
        EXPECT_FALSE(media::decodeAudioFile(address, pcm));
        EXPECT_FALSE(media::stillFrameOfVideo(address, 0));
        EXPECT_FALSE(media::VideoFrameReader::open(address));
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
        // The counter is shared by all schemes, so a connection made during an earlier scheme
        // would also fail every later iteration.
        EXPECT_EQ(counter.arrivals(), 0);
    }
}

// FFmpeg would follow a local playlist's segments to any protocol; only files may open.
TEST_F(MediaAddressGateTest, ALocalPlaylistCannotReachTheNetwork) {
    LoopbackCounter counter;
    const std::string port = std::to_string(counter.port());
    const std::string playlist = home() + "/list.m3u8";
    // Both segments of the HLS playlist target the counter's port, one over tcp and one over udp.
    std::ofstream(playlist) << "#EXTM3U\n#EXT-X-TARGETDURATION:1\n#EXTINF:1,\ntcp://127.0.0.1:" << port
                            << "/seg.ts\n#EXTINF:1,\nudp://127.0.0.1:" << port << "/seg.ts\n#EXT-X-ENDLIST\n";
    const std::string concat = home() + "/list.ffconcat";
    std::ofstream(concat) << "ffconcat version 1.0\nfile 'tcp://127.0.0.1:" << port << "/a.mp4'\n";
    for (const std::string& path : {playlist, concat}) {
        SCOPED_TRACE(path);
        auto item = media::PlayerItem::makeWithURL("file://" + path);
        EXPECT_EQ(item->status(), media::PlayerItemStatus::Failed);
        EXPECT_FALSE(media::UrlAsset::make(path)->isPlayable());
        EXPECT_EQ(counter.arrivals(), 0);
    }
}

}  // namespace
