// The request channel's reply reader: a reply in the service's compact shape is read
// straight, any other layout by the full parser. Each input is a reply text; the channel's
// four values for it must be those it gives for the same members laid out another way
// (always the full parser's road), and a text the library refuses must read as bad JSON.
#include <cstdlib>
#include <string>

#include "FuzzSupport.h"
#include "KLUdpNetwork.h"
#include "foundation/Json.h"
#include "support/ChannelReplies.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("channel-reply");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto channel = KLUdpNetwork::create();
    const std::string text(reinterpret_cast<const char*>(data), size);
    const vstest::ParsedReply straight = vstest::parseReply(*channel, text);
    if (text.empty()) return 0;
    // Past the depth limit the channel refuses what the library would read (and the
    // library's writer would recurse through).
    if (!fnd::jsonDepthWithin(text)) {
        if (!(straight == vstest::badJsonReply())) std::abort();
        return 0;
    }
    fnd::Json library;
    try {
        library = fnd::Json::parse(text);
    } catch (...) {
        if (!(straight == vstest::badJsonReply())) std::abort();
        return 0;
    }
    if (!library.is_object()) return 0;
    if (!(straight == vstest::parseReply(*channel, library.dump(1)))) std::abort();
    return 0;
}
