#pragma once
// Regular expressions with Unicode (ICU's syntax and semantics), for the app's text checks,
// link and face detection. A compiled pattern is immutable: one may be shared by threads.
// Match positions are in UTF-16 units, the unit the app's attributed text counts in.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace fnd {

class Regex {
public:
    struct Match {
        size_t start = 0;
        size_t length = 0;
        size_t end() const { return start + length; }
        bool operator==(const Match&) const = default;
    };

    // Null when the pattern does not compile; `error` then receives ICU's name for the fault.
    static std::shared_ptr<const Regex> compile(std::string_view pattern, bool caseInsensitive = false,
                                                std::string* error = nullptr);
    ~Regex();

    // Every match, left to right (a search resumes where the previous match ended).
    std::vector<Match> findAll(std::u16string_view text) const;
    // Whether there is a match anywhere in the UTF-8 text.
    bool search(std::string_view utf8) const;

    // Compile-and-search in one step; false when the pattern does not compile.
    static bool searches(std::string_view pattern, std::string_view utf8, bool caseInsensitive = false);

    struct Impl;

private:
    explicit Regex(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace fnd
