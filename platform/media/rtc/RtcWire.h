#pragma once
// The frames a call client and the relay exchange over one TCP connection: a 4-byte
// big-endian length (of what follows), a type byte, then the type's payload. Numbers in
// payloads are big-endian. Anything longer than kMaxFrame, or a payload of the wrong size,
// is a broken peer: the reader drops the connection.
//
//   Join          client → relay   u64 uid, i32 room, the room's secret (up to kMaxSecret bytes)
//   JoinResult    relay → client   i32 result (0 joined, 2 no such room, 3 closed by the peer)
//   ChatStart     relay → client   u64 peer uid (both sides are in the room)
//   PeerLeft      relay → client   (empty)
//   Media         both ways        u8 kind (0 audio, 1 video), u8 flags (1 keyframe), u32 sequence, bytes
//   MediaState    both ways        u8 kind, u8 on
//   Notify        both ways        UTF-8 text
//   KeyframeAsk   relay → client   (empty): a peer arrived, send a picture it can start from
//   NetStat       relay → client   i32 state
//   Leave         client → relay   (empty): the client ends its part of the call
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace media::rtcwire {

enum class Type : uint8_t {
    Join = 1,
    JoinResult = 2,
    ChatStart = 3,
    PeerLeft = 4,
    Media = 5,
    MediaState = 6,
    Notify = 7,
    KeyframeAsk = 8,
    NetStat = 9,
    Leave = 10,
};

inline constexpr size_t kHeader = 5;
inline constexpr uint32_t kMaxFrame = 1u << 20;
// The longest room secret a Join may carry.
inline constexpr size_t kMaxSecret = 64;

enum class MediaKind : uint8_t { Audio = 0, Video = 1 };

// A whole frame (header included).
std::string frame(Type type, std::string_view payload = {});

// The payload length announced by a 5-byte header, or none when it is out of bounds
// (zero-length bodies cannot carry a type, longer than kMaxFrame is refused).
std::optional<uint32_t> bodyLength(const uint8_t* header);

void putU32(std::string& out, uint32_t v);
void putU64(std::string& out, uint64_t v);
uint32_t getU32(const uint8_t* p);
uint64_t getU64(const uint8_t* p);

std::string joinPayload(uint64_t uid, int32_t room, std::string_view secret);
std::string i32Payload(int32_t v);
std::string mediaPayload(MediaKind kind, bool keyframe, uint32_t sequence, std::string_view data);
std::string mediaStatePayload(MediaKind kind, bool on);

struct JoinRequest {
    uint64_t uid = 0;
    int32_t room = 0;
    std::string secret;
};
struct MediaPacket {
    MediaKind kind = MediaKind::Audio;
    bool keyframe = false;
    uint32_t sequence = 0;
    std::string_view data;
};
struct MediaState {
    MediaKind kind = MediaKind::Audio;
    bool on = false;
};

std::optional<JoinRequest> parseJoin(std::string_view payload);
std::optional<int32_t> parseI32(std::string_view payload);
std::optional<uint64_t> parseU64(std::string_view payload);
std::optional<MediaPacket> parseMedia(std::string_view payload);
std::optional<MediaState> parseMediaState(std::string_view payload);

}  // namespace media::rtcwire
