// Renders the sample screens of the lists, text input and web page stand-ins to PNG files:
//   ui-gallery2 --out DIR
// Exits non-zero when a file cannot be written or any text is drawn with a missing glyph.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/RunLoop.h"
#include "ui/ListGallery.h"

int main(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strncmp(argv[i], "--out=", 6) == 0) out = argv[i] + 6;
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: ui-gallery2 --out DIR\n");
        return 2;
    }
    fnd::RunLoop::main().bindToCurrentThread();
    auto result = ui::listgallery::renderAll(out);
    for (auto& f : result.files) std::printf("%s\n", f.c_str());
    for (auto& f : result.failedFiles) std::fprintf(stderr, "could not write %s\n", f.c_str());
    for (auto& t : result.missingGlyphTexts) std::fprintf(stderr, "missing glyphs in: %s\n", t.c_str());
    return result.ok() ? 0 : 1;
}
