/*
 * Wraps an ICU compiled pattern. compile converts the UTF-8 pattern to UTF-16 and opens it. Each
 * search clones that pattern into a fresh matcher over the caller's text, so a shared compiled
 * Regex is never changed and concurrent searches share no matcher state. findAll collects each
 * match's start and length in UTF-16 units; search converts UTF-8 input first and reports whether
 * any match exists.
 */
#include "Regex.h"

#include <unicode/uregex.h>
#include <unicode/utypes.h>

#include "UnicodeText.h"

namespace fnd {

namespace {

struct Closer {
    // Lets unique_ptr close expressions through uregex_close, including on every early return.
    void operator()(URegularExpression* re) const { uregex_close(re); }
};
using Expression = std::unique_ptr<URegularExpression, Closer>;

// A search of its own over the shared compiled pattern: an expression holds its matcher's
// state, so each search works on a clone (which shares the compiled form).
Expression searchOver(const URegularExpression* pattern, std::u16string_view text) {
    UErrorCode status = U_ZERO_ERROR;
    Expression re(uregex_clone(pattern, &status));
    if (U_FAILURE(status) || !re) return nullptr;
    // An empty view may have a null data pointer, so an empty literal is passed in its place.
    static const char16_t empty[] = u"";
    // The matcher keeps a pointer to the text, so the text must outlive re; in findAll and search
    // both live until the function returns.
    uregex_setText(re.get(), text.data() ? text.data() : empty, static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status)) return nullptr;
    return re;
}

}  // namespace

struct Regex::Impl {
    Expression pattern;  // never searched itself
};

Regex::Regex(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Regex::~Regex() = default;

std::shared_ptr<const Regex> Regex::compile(std::string_view pattern, bool caseInsensitive, std::string* error) {
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError{};
    const std::u16string source = utf16FromUtf8(pattern);
    Expression compiled(uregex_open(source.c_str(), static_cast<int32_t>(source.size()),
                                    caseInsensitive ? UREGEX_CASE_INSENSITIVE : 0, &parseError, &status));
    if (U_FAILURE(status) || !compiled) {
        // Only the error name is reported; the parse position in parseError is not passed back.
        if (error) *error = u_errorName(status);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->pattern = std::move(compiled);
    return std::shared_ptr<const Regex>(new Regex(std::move(impl)));
}

std::vector<Regex::Match> Regex::findAll(std::u16string_view text) const {
    std::vector<Match> out;
    Expression re = searchOver(impl_->pattern.get(), text);
    if (!re) return out;
    UErrorCode status = U_ZERO_ERROR;
    while (uregex_findNext(re.get(), &status) && U_SUCCESS(status)) {
        const int32_t start = uregex_start(re.get(), 0, &status), end = uregex_end(re.get(), 0, &status);
        if (U_FAILURE(status)) break;
        // For example, "a+" over u"baa" ends at index 3 and starts at 1, giving {1, 2}.
        out.push_back({static_cast<size_t>(start), static_cast<size_t>(end - start)});
    }
    return out;
}

bool Regex::search(std::string_view utf8) const {
    const std::u16string text = utf16FromUtf8(utf8);
    Expression re = searchOver(impl_->pattern.get(), text);
    if (!re) return false;
    UErrorCode status = U_ZERO_ERROR;
    const bool found = uregex_findNext(re.get(), &status);
    // A failed status turns a reported match into false.
    return U_SUCCESS(status) && found;
}

bool Regex::searches(std::string_view pattern, std::string_view utf8, bool caseInsensitive) {
    // Compiles on every call; repeated checks with one pattern can keep the result of compile and
    // reuse it.
    auto compiled = compile(pattern, caseInsensitive);
    return compiled && compiled->search(utf8);
}

}  // namespace fnd
