#pragma once
// What a link of the attributed label stands for: the platform's text checking result, as
// far as the labels use it (its kind, its range in the text and the kind's payload).
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "graphics/AttributedString.h"

enum DVTextCheckingType : uint64_t {
    DVTextCheckingTypeDate = 8,
    DVTextCheckingTypeAddress = 16,
    DVTextCheckingTypeLink = 32,
    DVTextCheckingTypeCorrection = 512,
    DVTextCheckingTypePhoneNumber = 2048,
    DVTextCheckingTypeTransitInformation = 4096,
};

struct DVTextCheckingResult {
    uint64_t resultType = DVTextCheckingTypeLink;
    gfx::TextRange range;
    std::string URL;                                     // link
    std::string phoneNumber;                             // phone number
    std::map<std::string, std::string> components;      // address, transit information
    std::optional<double> date;                          // date (Unix seconds)
    std::optional<std::string> timeZone;                 // date with a time zone
    double duration = 0;                                 // date
    std::string replacementString;                       // correction

    static DVTextCheckingResult linkCheckingResult(gfx::TextRange range, std::string url) {
        DVTextCheckingResult r;
        r.resultType = DVTextCheckingTypeLink;
        r.range = range;
        r.URL = std::move(url);
        return r;
    }
    static DVTextCheckingResult correctionCheckingResult(gfx::TextRange range, std::string replacement) {
        DVTextCheckingResult r;
        r.resultType = DVTextCheckingTypeCorrection;
        r.range = range;
        r.replacementString = std::move(replacement);
        return r;
    }
    bool operator==(const DVTextCheckingResult&) const = default;
};
