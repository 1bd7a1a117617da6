// The chat's phone and e-mail links are found in one pass each rather than by their
// patterns, whose search is quadratic on some runs: on any text of a bubble's length both
// must find exactly the pattern's matches.
#include <cstdlib>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "MLEmojiLabel.h"
#include "foundation/Regex.h"
#include "graphics/AttributedString.h"

namespace {

std::vector<gfx::TextRange> byPattern(const fnd::Regex& pattern, const std::u16string& text) {
    std::vector<gfx::TextRange> out;
    for (const auto& m : pattern.findAll(text)) out.push_back({m.start, m.length});
    return out;
}

const fnd::Regex& pattern(MLEmojiLinkKind kind) {
    static const auto phone = fnd::Regex::compile(MLEmojiLabel::linkPattern(MLEmojiLinkKindPhoneNumber), true);
    static const auto email = fnd::Regex::compile(MLEmojiLabel::linkPattern(MLEmojiLinkKindEmail), true);
    const auto& p = kind == MLEmojiLinkKindEmail ? email : phone;
    if (!p) std::abort();
    return *p;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    vsfuzz::setUpProcess("chat_links");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A bubble shows at most a thousand characters; the pattern's own search past that
    // only costs the fuzzer time.
    std::u16string text = gfx::utf8ToUtf16(std::string(reinterpret_cast<const char*>(data), size));
    if (text.size() > 1000) text.resize(1000);
    if (MLEmojiLabel::emailMatches(text) != byPattern(pattern(MLEmojiLinkKindEmail), text)) std::abort();
    if (MLEmojiLabel::phoneNumberMatches(text) != byPattern(pattern(MLEmojiLinkKindPhoneNumber), text)) std::abort();
    return 0;
}
