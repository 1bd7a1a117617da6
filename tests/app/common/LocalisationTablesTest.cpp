// Every text the app's code hands to the localiser has a Chinese, an English and a Thai
// entry: the keys are read from the sources themselves, so a new text without its
// translations fails here instead of showing Chinese to an English or Thai interpreter.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "KLAccountManager.h"
#include "foundation/Json.h"
#include "support/SourceDirs.h"

namespace {

namespace fs = std::filesystem;

const std::string kSource = VS_SOURCE_DIR;

struct Literal {
    size_t begin, end;  // of the quoted text, quotes included
    std::string text;   // escapes resolved as far as the keys use them
};

// The source with comments blanked (same length, so positions hold) and its string literals.
struct Source {
    std::string path, code;
    std::vector<Literal> literals;
};

Source readSource(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    Source s{path.string(), ss.str(), {}};
    std::string& c = s.code;
    for (size_t i = 0; i < c.size(); ++i) {
        if (c.compare(i, 2, "//") == 0) {
            while (i < c.size() && c[i] != '\n') c[i++] = ' ';
        } else if (c.compare(i, 2, "/*") == 0) {
            const size_t end = c.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? c.size() : end + 2;
            for (; i < stop; ++i)
                if (c[i] != '\n') c[i] = ' ';
            --i;
        } else if (c[i] == '\'') {
            i += c[i + 1] == '\\' ? 3 : 2;
        } else if (c[i] == '"') {
            Literal lit{i, 0, {}};
            size_t j = i + 1;
            for (; j < c.size() && c[j] != '"'; ++j) {
                if (c[j] == '\\' && j + 1 < c.size()) {
                    ++j;
                    lit.text += c[j] == 'n' ? '\n' : c[j];
                } else {
                    lit.text += c[j];
                }
            }
            lit.end = j + 1;
            s.literals.push_back(lit);
            i = j;
        }
    }
    return s;
}

std::vector<std::string> literalsIn(const Source& s, size_t begin, size_t end) {
    std::vector<std::string> out;
    for (const auto& l : s.literals)
        if (l.begin >= begin && l.end <= end) out.push_back(l.text);
    return out;
}

bool insideLiteral(const Source& s, size_t pos) {
    for (const auto& l : s.literals)
        if (pos >= l.begin && pos < l.end) return true;
    return false;
}

// The end of the parenthesised list that opens at `open` (literals skipped).
size_t closingParen(const Source& s, size_t open) {
    int depth = 0;
    for (size_t i = open; i < s.code.size(); ++i) {
        if (insideLiteral(s, i)) continue;
        if (s.code[i] == '(') ++depth;
        if (s.code[i] == ')' && --depth == 0) return i;
    }
    return s.code.size();
}

// The literals of `name`'s initialiser in this file ("const char* text = a ? "x" : "y";",
// "const char* titles[] = {...};"); `anyType` also takes tables of the file's own types.
std::vector<std::string> initialiserLiterals(const Source& s, const std::string& name, bool anyType = false) {
    const std::string type = anyType ? "\\w+\\s+" : "(char\\s*\\*(\\s*const)?|std::string|auto)\\s*";
    const std::regex decl("\\b" + type + name + "\\s*(\\[\\s*\\d*\\s*\\])?\\s*=\\s*");
    std::vector<std::string> out;
    for (std::sregex_iterator it(s.code.begin(), s.code.end(), decl), e; it != e; ++it) {
        const size_t begin = static_cast<size_t>(it->position(0) + it->length(0));
        size_t end = begin;
        while (end < s.code.size() && (s.code[end] != ';' || insideLiteral(s, end))) ++end;
        for (auto& l : literalsIn(s, begin, end)) out.push_back(l);
    }
    return out;
}

// The end of the braced block that opens at `open` (literals skipped).
size_t closingBrace(const Source& s, size_t open) {
    int depth = 0;
    for (size_t i = open; i < s.code.size(); ++i) {
        if (insideLiteral(s, i)) continue;
        if (s.code[i] == '{') ++depth;
        if (s.code[i] == '}' && --depth == 0) return i;
    }
    return s.code.size();
}

// The first literal argument of calls to the local lambda, holding the localiser call at
// `callAt`, that localises its first parameter `param`
// ("auto reply = [&](const char* title) { ... L(title) ... };" and "reply("标为未读")").
std::vector<std::string> forwardedLiterals(const Source& s, const std::string& param, size_t callAt) {
    std::vector<std::string> out;
    const std::regex lambda("auto\\s+(\\w+)\\s*=\\s*\\[[^\\]]*\\]\\s*\\(\\s*const\\s+(char\\s*\\*|std::string\\s*&)\\s*" +
                            param + "\\s*[,)]");
    for (std::sregex_iterator it(s.code.begin(), s.code.end(), lambda), e; it != e; ++it) {
        const size_t bodyOpen = s.code.find('{', static_cast<size_t>(it->position(0)));
        if (bodyOpen == std::string::npos || callAt < bodyOpen || callAt > closingBrace(s, bodyOpen)) continue;
        const std::regex call("\\b" + (*it)[1].str() + "\\s*\\(\\s*\"");
        for (std::sregex_iterator c(s.code.begin(), s.code.end(), call); c != e; ++c) {
            const size_t open = static_cast<size_t>(c->position(0));
            const auto literals = literalsIn(s, open, closingParen(s, s.code.find('(', open)));
            if (!literals.empty()) out.push_back(literals.front());
        }
    }
    return out;
}

bool hasChinese(const std::string& text) {
    // The CJK block's UTF-8 lead bytes (U+4E00..U+9FFF start with 0xE4..0xE9).
    for (unsigned char ch : text)
        if (ch >= 0xE4 && ch <= 0xE9) return true;
    return false;
}

// The tables that hold the texts of menus and placeholders, read where the code keeps them:
// their Chinese literals are all keys.
struct KeyTable {
    const char* file;
    const char* name;
};
const KeyTable kKeyTables[] = {
    {"app/MainModule/MessageModule/Chatting/KLMenuCtlView.cpp", "kItems"},
    {"app/common/Placeholder/KLPlaceholderView.cpp", "kLooks"},
};

// Every key the app's code passes to the localiser, with a file that passes it.
std::map<std::string, std::string> keysOfTheCode() {
    std::map<std::string, std::string> keys;
    const std::regex call("\\b(L|KLLocalizedString|localizedStringForKey|localized)\\s*\\(");
    const std::regex identifier("^\\s*([A-Za-z_]\\w*)\\s*(\\[[^\\]]*\\])?\\s*$");
    for (const auto& entry : fs::recursive_directory_iterator(kSource + "/app")) {
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        const Source s = readSource(entry.path());
        const std::string rel = fs::relative(entry.path(), kSource).string();
        auto add = [&](const std::string& key) { keys.emplace(key, rel); };
        for (std::sregex_iterator it(s.code.begin(), s.code.end(), call), e; it != e; ++it) {
            const size_t at = static_cast<size_t>(it->position(0));
            if (insideLiteral(s, at)) continue;
            const size_t open = at + static_cast<size_t>(it->length(0)) - 1;
            const size_t close = closingParen(s, open);
            const std::string argument = s.code.substr(open + 1, close - open - 1);
            // The helpers' own definitions ("std::string L(const char* key)") pass no key.
            if (argument.find("const ") != std::string::npos) continue;
            for (const auto& key : literalsIn(s, open, close)) add(key);
            std::smatch m;
            if (std::regex_match(argument, m, identifier)) {
                auto declared = initialiserLiterals(s, m[1].str());
                // A constant may be declared in the file's header.
                fs::path header = entry.path();
                header.replace_extension(".h");
                if (declared.empty() && ext == ".cpp" && fs::exists(header))
                    declared = initialiserLiterals(readSource(header), m[1].str());
                for (const auto& key : declared) add(key);
                for (const auto& key : forwardedLiterals(s, m[1].str(), at)) add(key);
            }
        }
    }
    for (const auto& t : kKeyTables) {
        const Source s = readSource(kSource + "/" + t.file);
        const auto literals = initialiserLiterals(s, t.name, true);
        EXPECT_FALSE(literals.empty()) << t.file << " no longer has " << t.name;
        for (const auto& key : literals)
            if (hasChinese(key)) keys.emplace(key, t.file);
    }
    return keys;
}

// A language's main table and its areas' tables, as the localiser merges them.
std::map<std::string, std::string> table(const std::string& lang) {
    std::map<std::string, std::string> out;
    const std::string dir = kSource + "/resources/Localizable/";
    std::vector<fs::path> files{dir + lang + ".json"};
    std::vector<fs::path> areas;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(dir + lang, ec))
        if (e.path().extension() == ".json") areas.push_back(e.path());
    std::sort(areas.begin(), areas.end());
    files.insert(files.end(), areas.begin(), areas.end());
    for (const auto& f : files) {
        std::ifstream in(f);
        std::stringstream ss;
        ss << in.rdbuf();
        const auto json = fnd::parseJson(ss.str());
        EXPECT_TRUE(json.is_object()) << f;
        if (!json.is_object()) continue;
        for (auto it = json.begin(); it != json.end(); ++it)
            if (it.value().is_string()) out.emplace(it.key(), it.value().get<std::string>());
    }
    return out;
}

TEST(LocalisationTables, EveryKeyTheCodeLocalisesHasChineseEnglishAndThai) {
    const auto keys = keysOfTheCode();
    // The scan finds the sources' keys, the menu's titles among them.
    for (const char* known : {"消息", "置顶", "转发", "多选", "服务人数", "回复:好的", "@我", "暂无数据", "用户协议",
                              KLWelcomeMessageKey})
        EXPECT_TRUE(keys.count(known)) << known << " not found by the scan";
    const auto zh = table("zh"), en = table("en"), th = table("th");
    for (const auto& [key, file] : keys) {
        // A Chinese key is its own Chinese text; any other key needs a Chinese entry.
        EXPECT_TRUE(hasChinese(key) || zh.count(key)) << "zh has no entry for \"" << key << "\" (" << file << ")";
        for (const auto* t : {&en, &th}) {
            const char* lang = t == &en ? "en" : "th";
            auto it = t->find(key);
            EXPECT_TRUE(it != t->end() && !it->second.empty()) << lang << " has no entry for \"" << key << "\" (" << file << ")";
        }
        // A count placeholder must survive the translation.
        if (key.find("%d") != std::string::npos) {
            for (const auto* t : {&en, &th}) {
                auto it = t->find(key);
                if (it != t->end()) {
                    EXPECT_NE(it->second.find("%d"), std::string::npos) << key;
                }
            }
        }
    }
}

}  // namespace
