/*
 * A thin layer over fnd::Regex: matches asks for a match anywhere, matchRanges lists every match,
 * and each named check runs one fixed pattern through check, which first rejects an empty text.
 */
#include "KLRegularExpression.h"

#include "foundation/Regex.h"

bool KLRegularExpression::matches(const std::string& pattern, const std::string& text) {
    return fnd::Regex::searches(pattern, text);
}

std::vector<std::pair<size_t, size_t>> KLRegularExpression::matchRanges(const std::string& pattern,
                                                                        const std::u16string& text,
                                                                        bool caseInsensitive) {
    std::vector<std::pair<size_t, size_t>> out;
    // A pattern that fails to compile gives an empty list, the same answer as a pattern with no
    // match.
    auto compiled = fnd::Regex::compile(pattern, caseInsensitive);
    if (!compiled) return out;
    for (const auto& m : compiled->findAll(text)) out.emplace_back(m.start, m.length);
    return out;
}

namespace {
bool check(const char* pattern, const std::string& text) {
    return !text.empty() && KLRegularExpression::matches(pattern, text);
}
}  // namespace

// Anchored at both ends: a 1, one character from the class, then nine digits, so 11 characters in
// all, as in "13000000000".
bool KLRegularExpression::isPhoneNumber(const std::string& t) { return check(R"(^1[3|4|5|6|7|8|9]{1}[0-9]{9}$)", t); }
bool KLRegularExpression::detectionIsEmailQualified(const std::string& t) {
    return check(R"([A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\.[A-Za-z]{2,4})", t);
}
bool KLRegularExpression::detectionIsIdCardNumberQualified(const std::string& t) { return check(R"(^\d{15}|\d{18}$)", t); }
// Anchored: a letter, a word character, then 5 to 17 characters of any kind, so 7 to 19 characters
// in all.
bool KLRegularExpression::detectionIsPasswordQualified(const std::string& t) { return check(R"(^[a-zA-Z]\w.{5,17}$)", t); }
bool KLRegularExpression::detectionIsIPAddress(const std::string& t) {
    return check(R"(((2[0-4]\d|25[0-5]|[01]?\d\d?)\.){3}(2[0-4]\d|25[0-5]|[01]?\d\d?))", t);
}
// Calls matches without check, so an empty text passes here through the "*".
bool KLRegularExpression::detectionIsAllNumber(const std::string& t) { return matches(R"(^[0-9]*$)", t); }
bool KLRegularExpression::detectionIsEnglishAlphabet(const std::string& t) { return check(R"(^[A-Za-z]+$)", t); }
bool KLRegularExpression::detectionIsUrl(const std::string& t) {
    return check(R"(\b(([\w-]+://?|www[.])[^\s()<>]+(?:\([\w\d]+\)|([^[:punct:]\s]|/))))", t);
}
bool KLRegularExpression::detectionIsChinese(const std::string& t) { return check("[一-龥]+", t); }
bool KLRegularExpression::detectionNormalTextWithHighLightText(const std::string& text, const std::string& highlight) {
    // Characters that are special in the regex syntax act as syntax here, not as literal text.
    return check(highlight.c_str(), text);
}
