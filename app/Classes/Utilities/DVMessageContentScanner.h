#pragma once
// One pass over a text content (the format is described in DVMessageUtility.h). Every
// reader of the format goes through here, so no content, however shaped, costs more than
// a fixed amount of work per byte: contents come from peers, and a reader that parsed
// again from each "{" for each separator took a minute over 64 KB of "{"-laden text.
//
// Two readings:
// - `objectsBetweenSeparators`: the parts between "}.^|" separators, each read (with its
//   "}" put back) as a JSON object or nothing. Parts are disjoint, so each byte is read
//   once by the splitter and once by the JSON reader.
// - `displayText`: what a person reads. A separator ends a structured piece when the
//   text before it, back to the nearest "{" that can start one, is a flat JSON object
//   (string, number, true/false/null values; no nested objects or arrays, which no piece
//   of the format has); a separator that ends none is plain text. The nearest start is
//   found by running every open candidate through one small automaton side by side,
//   keeping only the nearest candidate per automaton state (two candidates in the same
//   state accept the same futures): a bounded number of candidates per byte.
//
// Contents longer than kMaxContentBytes (the service's limit for a message) are read only
// up to it: the display text then ends with "…".
//
// Any thread; no state but the per-thread work counter.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/Json.h"

class DVMessageContentScanner {
public:
    static constexpr size_t kMaxContentBytes = 64 * 1024;
    static constexpr std::string_view kSeparator = "}.^|";
    static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

    // At most `maxParts` parts (the image size reader needs two); a content over the
    // limit is split within its first kMaxContentBytes only.
    static std::vector<std::optional<fnd::Json>> objectsBetweenSeparators(std::string_view content,
                                                                          size_t maxParts = SIZE_MAX);
    // Reply pieces left out, faces as "[name]", mentions as "@name", plain text as it is.
    static std::string displayText(std::string_view content);
    // The whole content, or its first kMaxContentBytes cut back to a UTF-8 boundary.
    static std::string_view withinLimit(std::string_view content);

    // Work done by the readers on this thread so far: bytes stepped through the splitter
    // or the automaton (once per live candidate) and bytes handed to the JSON reader.
    // Tests read it before and after a call; nothing else needs it.
    static uint64_t& workUnits();
};
