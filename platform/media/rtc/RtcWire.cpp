/*
 * Encodes and decodes the payloads of the call protocol and wraps them in length-prefixed frames.
 * Big-endian integer writers and readers sit under every builder and parser. Each builder appends
 * its fields in a fixed order, and the matching parser checks the payload's exact or minimum size
 * before reading the same offsets back. Parsers return nullopt for malformed input rather than
 * reading past the end.
 */
#include "media/rtc/RtcWire.h"

namespace media::rtcwire {

void putU32(std::string& out, uint32_t v) {
    // Most significant byte first: 0x01020304 appends the bytes 01 02 03 04.
    for (int i = 3; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xff));
}

void putU64(std::string& out, uint64_t v) {
    for (int i = 7; i >= 0; --i) out.push_back(char((v >> (8 * i)) & 0xff));
}

uint32_t getU32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }

uint64_t getU64(const uint8_t* p) { return uint64_t(getU32(p)) << 32 | getU32(p + 4); }

std::string frame(Type type, std::string_view payload) {
    std::string out;
    out.reserve(kHeader + payload.size());
    // The length counts the type byte as well, so an empty payload announces 1. bodyLength()
    // subtracts that byte again.
    putU32(out, uint32_t(payload.size() + 1));
    out.push_back(char(type));
    out.append(payload);
    return out;
}

std::optional<uint32_t> bodyLength(const uint8_t* header) {
    uint32_t n = getU32(header);
    // A length of 0 would leave no room for the type byte, so it is refused along with anything
    // above kMaxFrame.
    if (n < 1 || n > kMaxFrame) return std::nullopt;
    return n - 1;
}

std::string joinPayload(uint64_t uid, int32_t room, std::string_view secret) {
    std::string out;
    putU64(out, uid);
    putU32(out, uint32_t(room));
    // A longer secret is cut to kMaxSecret bytes, so a Join built here always passes parseJoin's
    // upper bound.
    out.append(secret.substr(0, kMaxSecret));
    return out;
}

std::string i32Payload(int32_t v) {
    std::string out;
    putU32(out, uint32_t(v));
    return out;
}

std::string mediaPayload(MediaKind kind, bool keyframe, uint32_t sequence, std::string_view data) {
    std::string out;
    out.reserve(6 + data.size());
    out.push_back(char(kind));
    out.push_back(char(keyframe ? 1 : 0));
    putU32(out, sequence);
    out.append(data);
    return out;
}

std::string mediaStatePayload(MediaKind kind, bool on) {
    std::string out;
    out.push_back(char(kind));
    out.push_back(char(on ? 1 : 0));
    return out;
}

namespace {
const uint8_t* bytes(std::string_view s) { return reinterpret_cast<const uint8_t*>(s.data()); }
bool validKind(uint8_t k) { return k == uint8_t(MediaKind::Audio) || k == uint8_t(MediaKind::Video); }
}  // namespace

std::optional<JoinRequest> parseJoin(std::string_view p) {
    // An empty secret parses (the relay turns it away like a wrong one).
    if (p.size() < 12 || p.size() > 12 + kMaxSecret) return std::nullopt;
    // The uid is at offset 0, the room at 8 and the secret is the rest. The room is cast back to
    // signed, so a negative room survives the round trip.
    return JoinRequest{getU64(bytes(p)), int32_t(getU32(bytes(p) + 8)), std::string(p.substr(12))};
}

std::optional<int32_t> parseI32(std::string_view p) {
    if (p.size() != 4) return std::nullopt;
    return int32_t(getU32(bytes(p)));
}

std::optional<uint64_t> parseU64(std::string_view p) {
    if (p.size() != 8) return std::nullopt;
    return getU64(bytes(p));
}

std::optional<MediaPacket> parseMedia(std::string_view p) {
    if (p.size() < 6 || !validKind(bytes(p)[0])) return std::nullopt;
    // Only the low bit of the flags byte is read. The data is a view into p and is valid only
    // while the payload's buffer lives.
    return MediaPacket{MediaKind(bytes(p)[0]), (bytes(p)[1] & 1) != 0, getU32(bytes(p) + 2), p.substr(6)};
}

std::optional<MediaState> parseMediaState(std::string_view p) {
    // Here the second byte must be exactly 0 or 1, unlike Media's flags, whose other bits are
    // ignored.
    if (p.size() != 2 || !validKind(bytes(p)[0]) || bytes(p)[1] > 1) return std::nullopt;
    return MediaState{MediaKind(bytes(p)[0]), bytes(p)[1] == 1};
}

}  // namespace media::rtcwire
