#pragma once
// The four values the request channel's reply parser gives for a reply text, for the tests
// and the fuzz target that hold its straight road to its full parser.
#include <cstdint>
#include <string>

#include "KLUdpNetwork.h"
#include "foundation/Json.h"

namespace vstest {

struct ParsedReply {
    uint64_t state = 99;
    int32_t code = 99;
    fnd::Json data;
    std::string msg;
    bool operator==(const ParsedReply&) const = default;
};

inline ParsedReply parseReply(KLUdpNetwork& channel, const std::string& text) {
    ParsedReply p;
    channel.udpParserDataFinishParser(text, [&](uint64_t state, int32_t code, const fnd::Json& data,
                                                const std::string& msg) { p = ParsedReply{state, code, data, msg}; });
    return p;
}

// What a reply the JSON library refuses reads as.
inline ParsedReply badJsonReply() { return ParsedReply{3, -2, nullptr, kKLUdpMsgBadJson}; }

}  // namespace vstest
