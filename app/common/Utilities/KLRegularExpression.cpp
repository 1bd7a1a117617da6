#include "KLRegularExpression.h"

#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

bool KLRegularExpression::matches(const std::string& pattern, const std::string& text) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return false;
    icu::UnicodeString input = icu::UnicodeString::fromUTF8(text);
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return false;
    bool found = matcher->find(status);
    return U_SUCCESS(status) && found;
}

std::vector<std::pair<size_t, size_t>> KLRegularExpression::matchRanges(const std::string& pattern,
                                                                        const std::u16string& text,
                                                                        bool caseInsensitive) {
    std::vector<std::pair<size_t, size_t>> out;
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(
        icu::UnicodeString::fromUTF8(pattern), caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, parseError, status));
    if (U_FAILURE(status) || !compiled) return out;
    icu::UnicodeString input(text.data(), static_cast<int32_t>(text.size()));
    std::unique_ptr<icu::RegexMatcher> matcher(compiled->matcher(input, status));
    if (U_FAILURE(status) || !matcher) return out;
    while (matcher->find(status) && U_SUCCESS(status)) {
        int32_t start = matcher->start(status), end = matcher->end(status);
        if (U_FAILURE(status)) break;
        out.emplace_back(static_cast<size_t>(start), static_cast<size_t>(end - start));
    }
    return out;
}

namespace {
bool check(const char* pattern, const std::string& text) {
    return !text.empty() && KLRegularExpression::matches(pattern, text);
}
}  // namespace

bool KLRegularExpression::isPhoneNumber(const std::string& t) { return check(R"(^1[3|4|5|6|7|8|9]{1}[0-9]{9}$)", t); }
bool KLRegularExpression::detectionIsEmailQualified(const std::string& t) {
    return check(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})", t);
}
bool KLRegularExpression::detectionIsIdCardNumberQualified(const std::string& t) { return check(R"(^\d{15}|\d{18}$)", t); }
bool KLRegularExpression::detectionIsPasswordQualified(const std::string& t) { return check(R"(^[a-zA-Z]\w.{5,17}$)", t); }
bool KLRegularExpression::detectionIsIPAddress(const std::string& t) {
    return check(R"(((2[0-4]\d|25[0-5]|[01]?\d\d?)\.){3}(2[0-4]\d|25[0-5]|[01]?\d\d?))", t);
}
bool KLRegularExpression::detectionIsAllNumber(const std::string& t) { return matches(R"(^[0-9]*$)", t); }
bool KLRegularExpression::detectionIsEnglishAlphabet(const std::string& t) { return check(R"(^[A-Za-z]+$)", t); }
bool KLRegularExpression::detectionIsUrl(const std::string& t) {
    return check(R"(\b(([\w-]+://?|www[.])[^\s()<>]+(?:\([\w\d]+\)|([^[:punct:]\s]|/))))", t);
}
bool KLRegularExpression::detectionIsChinese(const std::string& t) { return check("[一-龥]+", t); }
bool KLRegularExpression::detectionNormalTextWithHighLightText(const std::string& text, const std::string& highlight) {
    return check(highlight.c_str(), text);
}
