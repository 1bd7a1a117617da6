// The one rule for names from outside: inside the folder, creatable, readable as the sender
// meant it as far as it fits.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "foundation/FileName.h"
#include "foundation/Utf8.h"
#include "support/TestSupport.h"

namespace {

std::string repeat(const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
}

}  // namespace

TEST(FileNameTest, NamesAreCutToOneComponentAtAWholeCharacterWithTheExtensionKept) {
    const std::string han = "文";  // three bytes
    struct Row {
        const char* name;
        std::string in;
        std::optional<std::string> out;
    } rows[] = {
        {"plain", "report.pdf", "report.pdf"},
        {"path parts dropped", "../../etc/passwd", "passwd"},
        {"255 bytes kept", repeat("a", 251) + ".pdf", repeat("a", 251) + ".pdf"},
        {"256 bytes cut", repeat("a", 252) + ".pdf", repeat("a", 251) + ".pdf"},
        // 120 characters: 357 bytes of stem; 251 bytes left make 83 whole characters.
        {"Chinese, 120 characters", repeat(han, 119) + ".pdf", repeat(han, 83) + ".pdf"},
        {"four-byte characters", repeat("😀", 80), repeat("😀", 63)},
        {"an extension too long to be one", repeat("b", 100) + "." + repeat("c", 200), repeat("b", 100) + "." + repeat("c", 154)},
        {"dot file", "." + repeat("d", 300), "." + repeat("d", 254)},
        {"empty", "", std::nullopt},
        {"dot", "a/.", std::nullopt},
        {"dot dot", "..", std::nullopt},
        {"trailing slash", "folder/", std::nullopt},
        {"NUL", std::string("a\0b.pdf", 7), std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        const auto got = fnd::safeFileName(r.in);
        EXPECT_EQ(got, r.out);
        if (!got) continue;
        EXPECT_LE(got->size(), fnd::kMaxFileNameBytes);
        EXPECT_TRUE(fnd::isValidUtf8(*got));
        // And the file system takes it.
        const std::string path = vs::tempDir("filename") + "/" + *got;
        EXPECT_TRUE(std::ofstream(path).good()) << path;
    }
}
