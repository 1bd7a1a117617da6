// Rules of the source tree that the compiler cannot check: notification names written once,
// as constants; the outside libraries kept behind the platform layer; one localisation helper;
// the data layer below the pages.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "support/SourceDirs.h"

namespace fs = std::filesystem;

namespace {

struct Literal {
    std::string value;   // without quotes
    std::string before;  // the source text of the same statement before the literal
    int line = 0;
};

// The string literals of a C++ source, comments skipped (raw strings included).
std::vector<Literal> literalsOf(const std::string& src) {
    std::vector<Literal> out;
    std::string code;  // the source so far without comments and literals
    size_t statementStart = 0;
    int line = 1;
    for (size_t i = 0; i < src.size();) {
        const char c = src[i];
        if (c == '\n') ++line;
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            for (size_t k = i; k < std::min(end, src.size()); ++k) line += src[k] == '\n';
            i = end == std::string::npos ? src.size() : end + 2;
            continue;
        }
        if (c == '\'') {  // a character literal (or a digit separator: skip one character)
            size_t k = i + 1;
            while (k < src.size() && src[k] != '\'' && src[k] != '\n') k += src[k] == '\\' ? 2 : 1;
            i = k + 1;
            code += "' '";
            continue;
        }
        if (c == '"') {
            const bool raw = i > 0 && src[i - 1] == 'R';
            std::string value;
            size_t k = i + 1;
            if (raw) {
                const size_t open = src.find('(', k);
                const std::string close = ")" + src.substr(k, open - k) + "\"";
                const size_t end = src.find(close, open);
                value = src.substr(open + 1, end - open - 1);
                for (char v : value) line += v == '\n';
                k = end + close.size();
            } else {
                while (k < src.size() && src[k] != '"') {
                    if (src[k] == '\\') value += src[k++];
                    value += src[k++];
                }
                ++k;
            }
            out.push_back({value, code.substr(statementStart), line});
            code += "\"\"";
            i = k;
            continue;
        }
        code += c;
        if (c == ';' || c == '{' || c == '}') statementStart = code.size();
        ++i;
    }
    return out;
}

std::vector<fs::path> sourcesUnder(const std::vector<std::string>& roots) {
    std::vector<fs::path> files;
    for (const auto& root : roots)
        for (const auto& e : fs::recursive_directory_iterator(fs::path(VS_SOURCE_DIR) / root)) {
            const auto ext = e.path().extension();
            if (e.is_regular_file() && (ext == ".h" || ext == ".cpp" || ext == ".c")) files.push_back(e.path());
        }
    return files;
}

std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string where(const fs::path& p, int line) {
    return fs::relative(p, VS_SOURCE_DIR).string() + ":" + std::to_string(line);
}

}  // namespace

// A notification name appears once, in a constant declared in a header; every use names the
// constant, so a misspelt name does not compile. Names handed to the centre as literals fail,
// whatever their spelling.
TEST(SourceRules, NotificationNamesAreConstantsDeclaredOnce) {
    const std::regex notificationName(R"([A-Z][A-Za-z0-9_]*(Notification|Noti))");
    const std::regex declaration(R"(constexpr\s+(const\s+)?char\s*\*\s*(const\s+)?\w+\s*=\s*$)");
    const std::regex identifier(R"([A-Za-z_][A-Za-z0-9_]*)");
    const std::regex handedToCentre(R"(\b(post|postOnMain|addObserver)\s*\(\s*$)");
    std::map<std::string, std::string> declared;
    std::vector<std::string> faults;
    for (const auto& file : sourcesUnder({"app", "platform", "service", "notification-extension", "tools", "bench", "fuzz"})) {
        const bool header = file.extension() == ".h";
        for (const auto& lit : literalsOf(readAll(file))) {
            const bool looksLikeName = std::regex_match(lit.value, identifier);
            if (looksLikeName && std::regex_search(lit.before, handedToCentre)) {
                faults.push_back(where(file, lit.line) + ": \"" + lit.value + "\" handed to the centre as a literal");
                continue;
            }
            if (!std::regex_match(lit.value, notificationName)) continue;
            if (!header || !std::regex_search(lit.before, declaration)) {
                faults.push_back(where(file, lit.line) + ": \"" + lit.value + "\" written outside its constant");
                continue;
            }
            auto [it, fresh] = declared.emplace(lit.value, where(file, lit.line));
            if (!fresh) faults.push_back(where(file, lit.line) + ": \"" + lit.value + "\" declared again (first at " +
                                         it->second + ")");
        }
    }
    EXPECT_GT(declared.size(), 10u) << "the scan found no declarations: is the pattern still right?";
    for (const auto& f : faults) ADD_FAILURE() << f;
}

// ICU and FFmpeg are reached through platform/ only.
TEST(SourceRules, OutsideLibrariesStayBehindThePlatform) {
    const std::regex include(R"(^\s*#\s*include\s*[<"](unicode/|libav|libsw|libpostproc))");
    std::vector<std::string> faults;
    for (const auto& file :
         sourcesUnder({"app", "service", "tools", "tests", "bench", "fuzz", "notification-extension"})) {
        std::istringstream lines(readAll(file));
        std::string text;
        for (int n = 1; std::getline(lines, text); ++n)
            if (text.find("include") != std::string::npos && std::regex_search(text, include))
                faults.push_back(where(file, n) + ": " + text);
    }
    for (const auto& f : faults) ADD_FAILURE() << f;
}

// The app localises through KLLocalizedString alone, so no file grows a helper of its own.
TEST(SourceRules, TheAppLocalisesThroughOneHelper) {
    std::vector<std::string> faults;
    for (const auto& file : sourcesUnder({"app"})) {
        if (file.filename() == "KLLocalizedString.h") continue;
        std::istringstream lines(readAll(file));
        std::string text;
        for (int n = 1; std::getline(lines, text); ++n)
            if (text.find("localizedStringForKey(") != std::string::npos) faults.push_back(where(file, n) + ": " + text);
    }
    for (const auto& f : faults) ADD_FAILURE() << f;
}

// The data layer (app/Classes) stands below the pages: it includes nothing from the shell
// (common/), the modules' pages and managers (MainModule/, LoginModule/) or the start-up
// (AppEntry/). Every folder of app/ is an include root, so an include is resolved by its
// file name; what the pages must hand down goes through a hook the app sets at start-up.
TEST(SourceRules, TheDataLayerIncludesNothingAboveIt) {
    const fs::path app = fs::path(VS_SOURCE_DIR) / "app";
    const fs::path classes = app / "Classes";
    std::map<std::string, fs::path> headerOf;  // file name -> where it lives under app/
    for (const auto& file : sourcesUnder({"app"}))
        if (file.extension() == ".h") headerOf.emplace(file.filename().string(), file);
    ASSERT_TRUE(headerOf.count("KLMessageItem.h")) << "the scan found no app headers";

    const std::regex include(R"(^\s*#\s*include\s*"([^"]+)\")");
    const auto insideClasses = [&](const fs::path& p) {
        const auto rel = fs::relative(p, classes);
        return !rel.empty() && *rel.begin() != "..";
    };
    std::vector<std::string> faults;
    for (const auto& file : sourcesUnder({"app/Classes"})) {
        std::istringstream lines(readAll(file));
        std::string text;
        std::smatch m;
        for (int n = 1; std::getline(lines, text); ++n) {
            if (!std::regex_search(text, m, include)) continue;
            const auto found = headerOf.find(fs::path(m[1].str()).filename().string());
            if (found != headerOf.end() && !insideClasses(found->second))
                faults.push_back(where(file, n) + ": " + fs::relative(found->second, app).string());
        }
    }
    for (const auto& f : faults) ADD_FAILURE() << f;
}

// No program runs static destructors, which tasks still running may reach: each `main` ends
// through fnd::exitProgram, and nothing else ends a program through std::exit. The two
// programs that link no queue or cache of the platform (the build's picture maker and the
// start-up benchmark's bare side) are left as they are.
TEST(SourceRules, ProgramsEndWithoutStaticDestructors) {
    const std::vector<std::string> leftAsTheyAre{"tools/app-images/make-app-images.cpp",
                                                  "bench/bare-first-frame/main.cpp"};
    const std::regex mainDefinition(R"(^int main\s*\()");
    const std::regex exitCall(R"(\bstd::exit\s*\()");
    std::vector<std::string> faults;
    size_t mains = 0;
    for (const auto& file : sourcesUnder({"platform", "app", "service", "tools", "tests/support", "bench", "fuzz",
                                          "notification-extension"})) {
        const std::string rel = fs::relative(file, VS_SOURCE_DIR).string();
        const std::string src = readAll(file);
        std::istringstream lines(src);
        std::string text;
        for (int n = 1; std::getline(lines, text); ++n) {
            const auto comment = text.find("//");
            const std::string code = text.substr(0, comment);
            if (std::regex_search(code, exitCall)) faults.push_back(where(file, n) + ": " + text);
            if (!std::regex_search(code, mainDefinition)) continue;
            ++mains;
            const bool exempt = std::find(leftAsTheyAre.begin(), leftAsTheyAre.end(), rel) != leftAsTheyAre.end();
            if (!exempt && code.find("fnd::exitProgram(") == std::string::npos)
                faults.push_back(where(file, n) + ": main does not end through fnd::exitProgram");
        }
    }
    EXPECT_GT(mains, 30u) << "the scan found too few programs";
    for (const auto& f : faults) ADD_FAILURE() << f;
}
