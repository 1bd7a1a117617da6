/*
 * Tests regex matching with UTF-16 positions and concurrent use of one compiled pattern, character
 * properties and case folding, UTF-8 stepping and conversion with U+FFFD replacement, rule-based
 * transliteration, and charset lookup and strict decoders. Each bad pattern, rule or byte sequence
 * must yield a null or empty result, and some also fill an error string.
 */
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "foundation/Regex.h"
#include "foundation/TextEncoding.h"
#include "foundation/UnicodeText.h"

// Match positions count UTF-16 units: a character beyond the BMP counts two.
TEST(Regex, FindsEveryMatchInUtf16UnitsAndReportsBadPatterns) {
    auto digits = fnd::Regex::compile(R"(\d+)");
    ASSERT_TRUE(digits);
    // Positions: "12" starts at unit 1 with length 2, the emoji takes units 3 and 4, and "345"
    // starts at unit 5 with length 3.
    EXPECT_EQ(digits->findAll(u"a12😀345"), (std::vector<fnd::Regex::Match>{{1, 2}, {5, 3}}));
    // The second argument makes the match ignore case.
    EXPECT_TRUE(fnd::Regex::compile("[a-z]+", true)->search("ABC"));
    EXPECT_FALSE(fnd::Regex::compile("[a-z]+")->search("ABC"));

    std::string error;
    // A pattern that fails to compile returns null and fills the error text when a pointer is
    // given.
    EXPECT_EQ(fnd::Regex::compile("(unclosed", false, &error), nullptr);
    EXPECT_FALSE(error.empty());
    // The one-shot search reports no match for a bad pattern rather than failing.
    EXPECT_FALSE(fnd::Regex::searches("(unclosed", "unclosed"));
}

// One compiled pattern searched by several threads at once: each search keeps its own
// position, so every thread sees every match.
TEST(Regex, ASharedPatternSearchesInManyThreadsAtOnce) {
    auto words = fnd::Regex::compile(R"([a-z]+)");
    ASSERT_TRUE(words);
    const std::u16string text = u"one two three four five six seven eight nine ten";
    const std::vector<fnd::Regex::Match> expected = words->findAll(text);
    ASSERT_EQ(expected.size(), 10u);
    // Each thread counts into its own slot, so no shared counter needs locking.
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < wrong.size(); ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round)
                if (words->findAll(text) != expected || !words->search("x y")) ++wrong[t];
        });
    for (auto& t : threads) t.join();
    for (int w : wrong) EXPECT_EQ(w, 0);
}

TEST(UnicodeText, CharacterPropertiesFoldingAndCodePoints) {
    EXPECT_TRUE(fnd::isHanScript(U'中'));
    EXPECT_FALSE(fnd::isHanScript(U'a'));
    EXPECT_TRUE(fnd::isDecimalDigit(U'٣'));  // Arabic-Indic three
    // Full case folding maps "ß" to "ss", so the lengths differ yet the texts match; an empty
    // needle counts as not found.
    EXPECT_TRUE(fnd::containsFoldingCase("Straße", "STRASSE"));
    EXPECT_FALSE(fnd::containsFoldingCase("abc", ""));

    const std::string text = "a\xff中";
    size_t i = 0;
    EXPECT_EQ(fnd::nextCodePoint(text, i), 'a');
    // A stray byte returns a negative value and advances the index by one byte only.
    EXPECT_LT(fnd::nextCodePoint(text, i), 0);  // a stray byte
    EXPECT_EQ(i, 2u);
    EXPECT_EQ(fnd::nextCodePoint(text, i), U'中');
    EXPECT_EQ(i, text.size());
    // Invalid bytes and unpaired surrogates become U+FFFD rather than being dropped.
    EXPECT_EQ(fnd::utf16FromUtf8("a\xff"), u"a\uFFFD");
    EXPECT_EQ(fnd::utf8FromUtf16(u"a中😀"), "a中😀");
    EXPECT_EQ(fnd::utf8FromUtf16(std::u16string{u'a', char16_t(0xD800)}), "a\uFFFD");  // an unpaired surrogate
}

TEST(UnicodeText, TransliteratesByRulesAndRefusesBadRules) {
    // Compound rules run in order: Han to Latin, then Latin to ASCII, which strips the tone marks.
    auto pinyin = fnd::Transliterator::fromRules("t", u":: Han-Latin ; :: Latin-ASCII ;");
    ASSERT_TRUE(pinyin);
    EXPECT_EQ(pinyin->transliterate("中"), "zhong");
    // A result many times the length of the text.
    auto longer = fnd::Transliterator::fromRules("t", u"a > abcdefghijklmnopqrstuvwxyz ;");
    ASSERT_TRUE(longer);
    std::string expected;
    for (int i = 0; i < 20; ++i) expected += "abcdefghijklmnopqrstuvwxyz";
    // Twenty a's each become 26 letters, 520 characters in all, so the output must grow well past
    // the input length.
    EXPECT_EQ(longer->transliterate(std::string(20, 'a')), expected);
    std::string error;
    EXPECT_EQ(fnd::Transliterator::fromRules("t", u"a > ;;; ::: (", &error), nullptr);
    EXPECT_FALSE(error.empty());
}

TEST(TextEncoding, NamesAndDecoding) {
    // Charset aliases are normalized to their IANA names.
    EXPECT_EQ(fnd::ianaEncodingName("utf8"), "UTF-8");
    EXPECT_EQ(fnd::ianaEncodingName("no-such-charset"), "");
    EXPECT_EQ(fnd::decodeText({0xC4, 0xE3}, "GBK"), "你");
    // Invalid UTF-8 yields nullopt rather than a partial or replaced string.
    EXPECT_EQ(fnd::decodeText({0xFF, 0xFE, 0xFD}, "UTF-8"), std::nullopt);
    EXPECT_EQ(fnd::decodeText({'o', 'k'}, "no-such-charset"), std::nullopt);
    EXPECT_EQ(fnd::decodeText({}, "UTF-8"), "");
}

// The received-file decoders, tried one after another, each refuse what is not theirs.
TEST(TextEncoding, StrictDecodersAcceptOnlyTheirOwnEncoding) {
    // A leading UTF-8 byte-order mark is stripped.
    EXPECT_EQ(fnd::decodeUtf8Strict("\xEF\xBB\xBF\xE4\xBD\xA0"), u"你");
    // Refused in turn: an overlong form, an encoded surrogate, a truncated sequence and a byte
    // never valid in UTF-8.
    for (const char* bad : {"\xC0\xAF", "\xED\xA0\x80", "\xE4\xBD", "\xFF"}) EXPECT_FALSE(fnd::decodeUtf8Strict(bad)) << bad;
    EXPECT_EQ(fnd::decodeGb18030Strict("\xC4\xE3 a"), u"你 a");
    EXPECT_FALSE(fnd::decodeGb18030Strict("\xC4"));       // cut in the middle of a character
    EXPECT_FALSE(fnd::decodeGb18030Strict("\xFF\xFE\x60\x4F"));
    // FE FF marks big-endian order, so 4F 60 is read as one unit.
    EXPECT_EQ(fnd::decodeUtf16WithBom(std::string("\xFE\xFF\x4F\x60", 4)), u"你");
    // Without a byte-order mark, UTF-16 is refused.
    EXPECT_FALSE(fnd::decodeUtf16WithBom(std::string("\x60\x4F", 2)));
}
