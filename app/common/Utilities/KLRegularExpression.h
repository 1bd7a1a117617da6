#pragma once
// Text checks by regular expression (ICU syntax). Each check counts the pattern's matches in the
// whole text and answers yes on the first one, so an unanchored pattern (e-mail, IP address,
// web address, Chinese) accepts a text that merely contains a match, and each alternative
// of the identity-number pattern is anchored at one end only ("^\d{15}|\d{18}$": a text
// that begins with 15 digits or ends with 18 is accepted). An empty text is rejected by
// every check but detectionIsAllNumber; a pattern that does not compile gives no.
#include <string>
#include <utility>
#include <vector>

class KLRegularExpression {
public:
    static bool isPhoneNumber(const std::string& text);
    static bool detectionIsEmailQualified(const std::string& text);
    static bool detectionIsIdCardNumberQualified(const std::string& text);
    static bool detectionIsPasswordQualified(const std::string& text);
    static bool detectionIsIPAddress(const std::string& text);
    static bool detectionIsAllNumber(const std::string& text);
    static bool detectionIsEnglishAlphabet(const std::string& text);
    static bool detectionIsUrl(const std::string& text);
    static bool detectionIsChinese(const std::string& text);
    // The highlight text itself is the pattern (ICU syntax), searched in `text`.
    static bool detectionNormalTextWithHighLightText(const std::string& text, const std::string& highlight);

    // Whether `pattern` matches anywhere in `text`; false when it does not compile.
    static bool matches(const std::string& pattern, const std::string& text);
    // Every match of `pattern` in `text` as (start, length) in UTF-16 units, in order; empty
    // when the pattern does not compile.
    static std::vector<std::pair<size_t, size_t>> matchRanges(const std::string& pattern, const std::u16string& text,
                                                               bool caseInsensitive = false);
};
