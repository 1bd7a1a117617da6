#include "MLEmojiLabel.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <mutex>

#include "foundation/Bundle.h"
#include "foundation/Logger.h"
#include "foundation/PropertyList.h"
#include "foundation/Regex.h"
#include "foundation/UnicodeText.h"
#include "ui/ImageView.h"
#include "ui/Pasteboard.h"

namespace {

constexpr char16_t kObjectReplacementCharacter = 0xFFFC;

// Face box, in line heights of the label's font.
constexpr double kFaceWidthScale = 1.15;
constexpr double kFaceAscentScale = 0.8 * kFaceWidthScale;          // 0.92
constexpr double kFaceDescentScale = 0.25 * 0.8 * kFaceWidthScale;  // 0.23

const gfx::Color kDefaultLinkColor{0, 121 / 255.0, 254 / 255.0, 1};

const char* const kLinkPrefixes[] = {"url->", "email->", "phoneNumber->", "at->", "poundSign->"};

// Link patterns in kind order, then the face token pattern.
const char* const kPatternTexts[] = {
    R"RE((\bhttps?://[a-zA-Z0-9\-.]+(?::(\d+))?(?:(?:/[a-zA-Z0-9\-._?,'+\&%$=~*!():@\\]*)+)?)|((http[s]{0,1}|ftp)://[a-zA-Z0-9\.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9\.\-~!@#$%^&*+?:_/=<>,]*)?)|(www.[a-zA-Z0-9\.\-]+\.([a-zA-Z]{2,4})(:\d+)?(/[a-zA-Z0-9\.\-~!@#$%^&*+?:_/=<>,]*)?))RE",
    R"RE([A-Z0-9a-z\._%+-]+@([A-Za-z0-9-]+\.)+[A-Za-z]{2,4})RE",
    R"RE(\d{4}-\d{8}|\d{3}-\d{4}-\d{4}|\d{3} \d{4} \d{4}|\d{4}-\d{7}|\d{3}-\d{8}|\d{3}-\d{7}|1+[34578]+\d{9})RE",
    R"RE(@[\u4e00-\u9fa5\w\-]+)RE",
    R"RE(#([\u4e00-\u9fa5\w\-]+)#)RE",
    R"RE(\[[a-zA-Z0-9\u4e00-\u9fa5]+\])RE",
};
constexpr size_t kFacePatternIndex = 5;

// The six patterns, compiled once, case-insensitively.
const fnd::Regex* pattern(size_t index) {
    static const std::vector<std::shared_ptr<const fnd::Regex>> compiled = [] {
        std::vector<std::shared_ptr<const fnd::Regex>> out;
        for (const char* text : kPatternTexts) {
            std::string error;
            auto p = fnd::Regex::compile(text, /*caseInsensitive=*/true, &error);
            if (!p) KLLogError("face and link pattern %zu does not compile: %s", out.size(), error.c_str());
            out.push_back(std::move(p));
        }
        return out;
    }();
    return compiled[index].get();
}

struct Match {
    size_t start, end;
};

// Every match of `p` in `text` (UTF-16 indices), in text order.
std::vector<Match> allMatches(const fnd::Regex* p, const std::u16string& text) {
    std::vector<Match> out;
    if (!p) return out;
    for (const auto& m : p->findAll(text)) out.push_back({m.start, m.end()});
    return out;
}

// Whether the pattern of link `kind` can match anywhere in `text`: each needs a character
// (or a short run) that one scan finds, and most texts hold none. Without this a long
// word costs the search a pass from each of its letters (the e-mail and "www" patterns
// take a run of letters, then give it back one by one looking for "@" or ".").
bool mayHaveLink(size_t kind, const std::u16string& text) {
    switch (kind) {
    case MLEmojiLinkKindURL: {
        // "http://", "https://" or "ftp://" (a scheme's last letter before "://").
        for (size_t at = text.find(u"://"); at != std::u16string::npos; at = text.find(u"://", at + 1)) {
            const char16_t c = at > 0 ? text[at - 1] : 0;
            if (c == u'p' || c == u'P' || c == u's' || c == u'S' || c == 0x017F) return true;
        }
        // "www" in any case at s, any character, then a run of host characters from s + 4
        // holding a "." at p >= s + 5 with two letters after it. Counted as host characters
        // and letters here: ASCII ones and every other character (the pattern's case-blind
        // sets take a few), so a text this rejects cannot match. A run of letters ending in
        // ".1" cost the pattern engine a scan of the run from each of its letters.
        auto isW = [&](size_t i) { return text[i] == u'w' || text[i] == u'W'; };
        auto isLetter = [&](size_t i) {
            const char16_t c = text[i];
            return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c >= 0x80;
        };
        auto isHost = [&](size_t i) {
            const char16_t c = text[i];
            return isLetter(i) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
        };
        size_t runStart = 0;  // of the run of host characters up to the current one
        size_t lastWww = std::u16string::npos;  // the last "www" at s <= p - 5
        for (size_t p = 0; p < text.size(); ++p) {
            if (!isHost(p)) runStart = p + 1;
            if (p >= 5 && isW(p - 5) && isW(p - 4) && isW(p - 3)) lastWww = p - 5;
            if (text[p] == u'.' && p + 2 < text.size() && isLetter(p + 1) && isLetter(p + 2) &&
                lastWww != std::u16string::npos && lastWww + 4 >= runStart)
                return true;
        }
        return false;
    }
    case MLEmojiLinkKindEmail:
    case MLEmojiLinkKindAt:
        return text.find(u'@') != std::u16string::npos;
    case MLEmojiLinkKindPhoneNumber:
        for (size_t i = 0; i < text.size(); ++i) {
            int32_t c = text[i];
            if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00);
                ++i;
            }
            if (fnd::isDecimalDigit(c)) return true;
        }
        return false;
    case MLEmojiLinkKindPoundSign:
        return text.find(u'#') != std::u16string::npos;
    default:
        return true;
    }
}

// The phone pattern, matched in one pass. Its search tries the alternatives in order at each
// start and takes the first that matches, then goes on after it; the last alternative,
// `1+[34578]+\d{9}`, run by the pattern engine on a long run of ones, scans the rest of the
// run again from each of them (a message of ones: time growing with the square of its
// length). Here each alternative is answered at a start from run lengths counted once.
std::vector<Match> phoneMatches(const std::u16string& text) {
    constexpr size_t kNone = std::u16string::npos;
    const size_t n = text.size();
    auto unitsAt = [&](size_t i) -> size_t {
        return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < n && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF ? 2 : 1;
    };
    // From each code point: how many decimal digits (code points), ones, and the mobile
    // prefix digits 3, 4, 5, 7 and 8 follow in a row, itself included.
    std::vector<uint32_t> digits(n + 1, 0), ones(n + 1, 0), mobile(n + 1, 0);
    for (size_t i = n; i-- > 0;) {
        const char16_t c = text[i];
        if (c >= 0xDC00 && c <= 0xDFFF && i > 0 && unitsAt(i - 1) == 2) continue;  // a pair's second half
        const size_t len = unitsAt(i);
        const int32_t cp = len == 2 ? 0x10000 + ((c - 0xD800) << 10) + (text[i + 1] - 0xDC00) : c;
        digits[i] = fnd::isDecimalDigit(cp) ? digits[i + len] + 1 : 0;
        ones[i] = c == u'1' ? ones[i + 1] + 1 : 0;
        mobile[i] = c == u'3' || c == u'4' || c == u'5' || c == u'7' || c == u'8' ? mobile[i + 1] + 1 : 0;
    }
    // After `count` digits from i, or kNone.
    auto skipDigits = [&](size_t i, size_t count) {
        if (i == kNone || i >= n || digits[i] < count) return kNone;
        for (size_t k = 0; k < count; ++k) i += unitsAt(i);
        return i;
    };
    auto skip = [&](size_t i, char16_t c) { return i != kNone && i < n && text[i] == c ? i + 1 : kNone; };
    auto matchAt = [&](size_t s) {
        // \d{4}-\d{8} | \d{3}-\d{4}-\d{4} | \d{3} \d{4} \d{4} | \d{4}-\d{7} | \d{3}-\d{8} | \d{3}-\d{7}
        const struct {
            int a, b, c;
            char16_t sep;
        } fixed[] = {{4, 8, 0, u'-'}, {3, 4, 4, u'-'}, {3, 4, 4, u' '}, {4, 7, 0, u'-'}, {3, 8, 0, u'-'}, {3, 7, 0, u'-'}};
        for (const auto& f : fixed) {
            size_t e = skipDigits(skip(skipDigits(s, f.a), f.sep), f.b);
            if (f.c) e = skipDigits(skip(e, f.sep), f.c);
            if (e != kNone) return e;
        }
        // 1+[34578]+\d{9}: the ones are taken whole (a one is no prefix digit), the prefix
        // digits as many as leave nine digits after them.
        if (ones[s] == 0) return kNone;
        const size_t prefix = s + ones[s];
        if (mobile[prefix] == 0 || digits[prefix] < 10) return kNone;
        return skipDigits(prefix + std::min<size_t>(mobile[prefix], digits[prefix] - 9), 9);
    };
    std::vector<Match> out;
    for (size_t s = 0; s < n;) {
        const size_t e = matchAt(s);
        if (e != kNone) {
            out.push_back({s, e});
            s = e;
        } else {
            s += unitsAt(s);
        }
    }
    return out;
}

// The e-mail pattern, matched in one pass. Its search takes the run of address characters
// from a start, fails when no "@" ends it and tries again from the next character of the
// same run (a run of letters before a lone "@": time growing with the square of its length).
// The run's end and what follows it are the same from every start inside the run, so one
// look decides them all. The pattern's sets are case-blind: with the ASCII letters they take
// the long s and the Kelvin sign, whose case folds are "s" and "k".
std::vector<Match> emailAddresses(const std::u16string& text) {
    auto isLetter = [](char16_t c) {
        return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == 0x017F || c == 0x212A;
    };
    auto isLabel = [&](char16_t c) { return isLetter(c) || (c >= u'0' && c <= u'9') || c == u'-'; };
    auto isLocal = [&](char16_t c) { return isLabel(c) || c == u'.' || c == u'_' || c == u'%' || c == u'+'; };
    const size_t n = text.size();
    // `([A-Za-z0-9-]+\.)+[A-Za-z]{2,4}` from `q`: the labels each end in their one dot, as
    // many as there are, then at least two letters after a dot, the latest dot that has
    // them; the end of the match, or npos.
    auto domainEnd = [&](size_t q) {
        size_t end = std::u16string::npos;
        for (;;) {
            size_t r = q;
            while (r < n && isLabel(text[r])) ++r;
            if (r == q || r >= n || text[r] != u'.') return end;
            q = r + 1;
            size_t letters = 0;
            while (letters < 4 && q + letters < n && isLetter(text[q + letters])) ++letters;
            if (letters >= 2) end = q + letters;
        }
    };
    std::vector<Match> out;
    for (size_t s = 0; s < n;) {
        if (!isLocal(text[s])) {
            ++s;
            continue;
        }
        size_t at = s;
        while (at < n && isLocal(text[at])) ++at;
        const size_t end = at < n && text[at] == u'@' ? domainEnd(at + 1) : std::u16string::npos;
        if (end == std::u16string::npos) {
            s = at + 1;  // no start inside the run can match, nor the character ending it
            continue;
        }
        out.push_back({s, end});
        s = end;
    }
    return out;
}

bool isDigitAt(const std::u16string& text, size_t i) {
    return i < text.size() && fnd::isDecimalDigit(static_cast<int32_t>(text[i]));
}

// A face name is the token without its first and last character.
std::string stripFirstAndLast(const std::string& token) {
    std::u16string u = gfx::utf8ToUtf16(token);
    if (u.size() < 2) return std::string();
    return gfx::utf16ToUtf8(u.substr(1, u.size() - 2));
}

const std::string* lookup(const MLEmojiFaceTable* table, const std::string& key) {
    if (!table) return nullptr;
    auto it = table->find(key);
    return it == table->end() ? nullptr : &it->second;
}

}  // namespace

const char* MLEmojiLabel::linkPrefix(MLEmojiLinkKind kind) {
    return kind <= MLEmojiLinkKindPoundSign ? kLinkPrefixes[kind] : "";
}

const char* MLEmojiLabel::linkPattern(MLEmojiLinkKind kind) {
    return kind <= MLEmojiLinkKindPoundSign ? kPatternTexts[kind] : "";
}

std::vector<gfx::TextRange> MLEmojiLabel::phoneNumberMatches(const std::u16string& text) {
    std::vector<gfx::TextRange> out;
    for (const Match& m : phoneMatches(text)) out.push_back({m.start, m.end - m.start});
    return out;
}

std::vector<gfx::TextRange> MLEmojiLabel::emailMatches(const std::u16string& text) {
    std::vector<gfx::TextRange> out;
    for (const Match& m : emailAddresses(text)) out.push_back({m.start, m.end - m.start});
    return out;
}

MLEmojiLabel::MLEmojiLabel(gfx::Rect frame) : DVTTTAttributedLabel(frame) {
    setNumberOfLines(0);
    ui::Label::setFont(gfx::Font::systemFont(14));
    setTextColor(gfx::Color::black());
    setBackgroundColor(gfx::Color::clear());
    ui::Label::setLineBreakMode(gfx::LineBreakMode::CharWrap);
    setLineSpacing(4.0);
    gfx::TextAttributes link;
    link.underline = false;
    link.foregroundColor = kDefaultLinkColor;
    setLinkAttributes(link);
    gfx::TextAttributes active = link;
    active.custom[kTTTBackgroundFillColorAttributeName] = gfx::Color::white(0.631, 1.0);
    setActiveLinkAttributes(active);
}

const MLEmojiFaceTable& MLEmojiLabel::emojiDictionary() {
    static const MLEmojiFaceTable table = [] {
        MLEmojiFaceTable t;
        auto path = fnd::Bundle::main().pathForResource("FaceList", "plist");
        auto plist = path ? fnd::PropertyList::readFile(*path) : std::nullopt;
        if (!plist || !plist->is_array()) {
            KLLogWarn("FaceList.plist missing or unreadable: faces stay text");
            return t;
        }
        for (const auto& entry : *plist)
            if (entry.is_string()) t[entry.get<std::string>()] = stripFirstAndLast(entry.get<std::string>());
        return t;
    }();
    return table;
}

// ---- Settings.

void MLEmojiLabel::setFont(const gfx::Font& font) {
    ui::Label::setFont(font);
    reapplyText();
}

void MLEmojiLabel::setLineBreakMode(gfx::LineBreakMode mode) {
    ui::Label::setLineBreakMode(mode);
    reapplyText();
}

void MLEmojiLabel::setIsNeedAtAndPoundSign(bool v) {
    isNeedAtAndPoundSign_ = v;
    reapplyText();
}

void MLEmojiLabel::setDisableEmoji(bool v) {
    disableEmoji_ = v;
    reapplyText();
}

void MLEmojiLabel::setDisableThreeCommon(bool v) {
    disableThreeCommon_ = v;
    reapplyText();
}

void MLEmojiLabel::setCustomEmojiRegex(const std::optional<std::string>& regex) {
    customEmojiRegex_ = regex;
    customEmojiRegularExpression_ =
        regex && !regex->empty() ? MLEmojiLabelRegexPlistManager::sharedInstance().regularExpressionForRegex(*regex)
                                 : nullptr;
    reapplyText();
}

void MLEmojiLabel::setCustomEmojiPlistName(const std::optional<std::string>& name) {
    std::optional<std::string> stored = name;
    if (stored && !stored->empty()) {
        std::string lower = *stored;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
        if (lower.size() < 6 || lower.compare(lower.size() - 6, 6, ".plist") != 0) *stored += ".plist";
    }
    customEmojiPlistName_ = stored;
    customEmojiDictionary_ = stored && !stored->empty()
                                 ? MLEmojiLabelRegexPlistManager::sharedInstance().emojiDictForKey(*stored)
                                 : nullptr;
    reapplyText();
}

// ---- Text.

void MLEmojiLabel::setText(const std::string& text) { setEmojiText(EmojiText(text)); }

void MLEmojiLabel::setText(const std::optional<gfx::AttributedString>& text) {
    if (ignoreSetText_) {
        DVTTTAttributedLabel::setText(text);
        return;
    }
    setEmojiText(text ? EmojiText(*text) : EmojiText());
}

void MLEmojiLabel::setEmojiText(const EmojiText& text) {
    if (!useCutomLinkAttriConfig) {
        gfx::TextAttributes link;
        link.underline = false;
        link.foregroundColor = linkColor.value_or(kDefaultLinkColor);
        setLinkAttributes(link);
    }
    const auto subviewsNow = subviews();
    for (const auto& v : subviewsNow)
        if (std::dynamic_pointer_cast<ui::ImageView>(v)) v->removeFromSuperview();

    emojiText_ = text;
    if (std::holds_alternative<std::monostate>(text)) {
        DVTTTAttributedLabel::setText(std::optional<gfx::AttributedString>());
        return;
    }
    if (const auto* plain = std::get_if<std::string>(&text)) {
        const gfx::AttributedString source(*plain);
        const gfx::AttributedString converted = disableEmoji_ ? source : mutableAttributeStringWithEmojiText(source);
        // The base adds the label's attributes and sets the text back through setText:
        // the flag sends that call straight to the base.
        ignoreSetText_ = true;
        setTextAfterInheritingLabelAttributesAndConfiguringWithBlock(converted, nullptr);
        ignoreSetText_ = false;
    } else {
        const auto& attributed = std::get<gfx::AttributedString>(text);
        DVTTTAttributedLabel::setText(
            std::optional<gfx::AttributedString>(disableEmoji_ ? attributed : mutableAttributeStringWithEmojiText(attributed)));
    }
    detectLinks();
}

void MLEmojiLabel::detectLinks() {
    if (!attributedText()) return;
    const std::u16string plain = attributedText()->utf16();
    std::vector<gfx::TextRange> kept;
    std::vector<DVTextCheckingResult> results;
    const size_t lastKind = isNeedAtAndPoundSign_ ? MLEmojiLinkKindPoundSign : MLEmojiLinkKindPhoneNumber;
    for (size_t kind = disableThreeCommon_ ? MLEmojiLinkKindAt : MLEmojiLinkKindURL; kind <= lastKind; ++kind) {
        if (!mayHaveLink(kind, plain)) continue;
        const std::vector<Match> matches = kind == MLEmojiLinkKindPhoneNumber ? phoneMatches(plain)
                                           : kind == MLEmojiLinkKindEmail     ? emailAddresses(plain)
                                                                              : allMatches(pattern(kind), plain);
        for (const Match& m : matches) {
            if (m.end <= m.start) continue;
            // A phone number is a whole digit run: part of a longer number (an order
            // number, an id) would dial someone else.
            if (kind == MLEmojiLinkKindPhoneNumber && ((m.start > 0 && isDigitAt(plain, m.start - 1)) || isDigitAt(plain, m.end)))
                continue;
            const gfx::TextRange range{m.start, m.end - m.start};
            // Ranges collide when they overlap or touch.
            const bool collides = std::any_of(kept.begin(), kept.end(), [&](const gfx::TextRange& k) {
                return range.location <= k.end() && k.location <= range.end();
            });
            if (collides) continue;
            kept.push_back(range);
            results.push_back(DVTextCheckingResult::correctionCheckingResult(
                range, std::string(kLinkPrefixes[kind]) + attributedText()->substringUtf8(range)));
        }
    }
    if (!results.empty()) addLinksWithTextCheckingResults(results, linkAttributes());
}

gfx::AttributedString MLEmojiLabel::mutableAttributeStringWithEmojiText(const gfx::AttributedString& text) const {
    const bool custom = customEmojiRegularExpression_ != nullptr;
    const fnd::Regex* facePattern = custom ? customEmojiRegularExpression_.get() : pattern(kFacePatternIndex);
    const MLEmojiFaceTable* table = custom ? customEmojiDictionary_.get() : &emojiDictionary();
    const double L = font().lineHeight();

    const std::u16string u16 = text.utf16();
    gfx::AttributedString out;
    size_t previous = 0;
    auto writeFace = [&](const std::string& name) {
        gfx::AttributedString placeholder(gfx::utf16ToUtf8(std::u16string(1, kObjectReplacementCharacter)));
        gfx::TextAttributes a;
        a.attachment = gfx::TextAttachment{kFaceAscentScale * L, kFaceDescentScale * L, kFaceWidthScale * L, name};
        a.custom[kCustomGlyphAttributeImageName] = name;
        placeholder.addAttributes(a);
        out.append(placeholder);
    };
    for (const Match& m : allMatches(facePattern, u16)) {
        if (m.start > previous) out.append(text.substring({previous, m.start - previous}));
        const gfx::TextRange tokenRange{m.start, m.end - m.start};
        const std::string token = text.substringUtf8(tokenRange);
        previous = m.end;
        if (const std::string* face = lookup(table, token)) {
            writeFace(*face);
            continue;
        }
        bool written = false;
        if (!custom && tokenRange.length > 2) {
            const size_t longest = std::min<size_t>(tokenRange.length, 10);
            for (size_t len = 3; len <= longest; ++len) {
                const std::string head = text.substringUtf8({m.start, len});
                if (const std::string* face = lookup(table, head)) {
                    writeFace(*face);
                    if (len < tokenRange.length) out.append(text.substring({m.start + len, tokenRange.length - len}));
                    written = true;
                    break;
                }
            }
        }
        if (!written) out.append(text.substring(tokenRange));
    }
    if (previous < u16.size()) out.append(text.substring({previous, u16.size() - previous}));
    return out;
}

// ---- Sizes.

gfx::Size MLEmojiLabel::sizeThatFits(gfx::Size size) const {
    gfx::Size s = DVTTTAttributedLabel::sizeThatFits(size);
    if (attributedText() && !attributedText()->empty()) s.height += 1;
    return s;
}

gfx::Size MLEmojiLabel::preferredSizeWithMaxWidth(double width) const {
    return sizeThatFits({width - textInsets().left - textInsets().right, DBL_MAX});
}

// ---- Faces.

void MLEmojiLabel::drawOtherForEndWithFrameInRect(const gfx::TextLayout& frame, const gfx::Rect& rect, gfx::Canvas&) {
    const auto& lines = frame.lines();
    if (lines.empty()) return;
    const size_t textLength = frame.text().length();

    size_t truncationPosition = gfx::TextRange::NotFound;
    const gfx::LineBreakMode mode = lineBreakMode();
    const bool truncating = mode == gfx::LineBreakMode::TruncateHead || mode == gfx::LineBreakMode::TruncateTail ||
                            mode == gfx::LineBreakMode::TruncateMiddle;
    const gfx::TextLine& last = lines.back();
    if (truncating && !last.range.empty() && (last.range.end() < textLength || frame.isTruncated())) {
        if (lines.size() == 1 && mode == gfx::LineBreakMode::TruncateHead)
            truncationPosition = last.range.location;
        else if (lines.size() == 1 && mode == gfx::LineBreakMode::TruncateMiddle)
            truncationPosition = last.range.location + last.range.length / 2;
        else
            truncationPosition = last.range.end() - 1;
    }

    const double faceWidth = kFaceWidthScale * font().lineHeight();
    for (size_t i = 0; i < lines.size(); ++i) {
        const gfx::TextLine& line = lines[i];
        for (const auto& run : line.runs) {
            if (run.isTruncationToken) continue;
            const auto* value = run.attributes.customValue(kCustomGlyphAttributeImageName);
            const auto* name = value ? std::get_if<std::string>(value) : nullptr;
            if (!name) continue;
            // A placeholder made for another font size is not drawn.
            if (run.width != faceWidth) continue;
            if (i + 1 == lines.size() && run.range.location == truncationPosition) continue;
            // The face's top is its ascent above the line's baseline, measured in the text
            // rectangle the line was drawn in (taller than the label for a single line), so
            // the face stands on the baseline like the letters around it. A face taller than
            // the first line's ascent reaches a little above the label rather than being
            // pushed down to hang below the baseline.
            const double y = rect.y() + (rect.height() - frame.originYUp(i, rect.height())) - run.ascent;
            auto face = std::make_shared<ui::ImageView>(gfx::Image::named(*name + ".gif"));
            face->setFrame({run.x, y, run.width, run.ascent + run.descent});
            addSubview(face);
        }
    }
}

bool MLEmojiLabel::didSelectLinkWithTextCheckingResult(const DVTextCheckingResult& result) {
    if (result.resultType != DVTextCheckingTypeCorrection) return false;
    for (uint64_t kind = MLEmojiLinkKindURL; kind <= MLEmojiLinkKindPoundSign; ++kind) {
        const std::string prefix = kLinkPrefixes[kind];
        if (result.replacementString.compare(0, prefix.size(), prefix) != 0) continue;
        const std::string link = result.replacementString.substr(prefix.size());
        auto d = std::dynamic_pointer_cast<MLEmojiLabelDelegate>(delegate.lock());
        return d && d->mlEmojiLabelDidSelectLinkWithType(*this, link, static_cast<MLEmojiLinkKind>(kind));
    }
    return false;
}

void MLEmojiLabel::copy() {
    std::string text;
    if (const auto* plain = std::get_if<std::string>(&emojiText_)) text = *plain;
    else if (const auto* attributed = std::get_if<gfx::AttributedString>(&emojiText_)) text = attributed->string();
    if (!text.empty()) ui::Pasteboard::general().setString(text);
}
