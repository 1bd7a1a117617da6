// Renders the UI stand-in's sample screens (views and controllers, then lists, text
// input and the web page stand-in) to PNG files:
//   ui-gallery --out DIR
// Exits non-zero when a file cannot be written or any text is drawn with a missing glyph.
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/Clock.h"
#include "foundation/RunLoop.h"
#include "Gallery.h"
#include "ListGallery.h"
#include "foundation/ProgramEnd.h"

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    std::string out;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--out") == 0 && i + 1 < argc) out = argv[++i];
        else if (std::strncmp(argv[i], "--out=", 6) == 0) out = argv[i] + 6;
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: ui-gallery --out DIR\n");
        return 2;
    }
    fnd::RunLoop::main().bindToCurrentThread();
    // The status bar's time and every animation read this clock: two runs of the same
    // build then draw the same pixels, so a before/after comparison shows real changes.
    fnd::Clock::useVirtual();
    bool ok = true;
    for (const auto& result : {ui::gallery::renderAll(out), ui::listgallery::renderAll(out)}) {
        for (auto& f : result.files) std::printf("%s\n", f.c_str());
        for (auto& f : result.failedFiles) std::fprintf(stderr, "could not write %s\n", f.c_str());
        for (auto& t : result.missingGlyphTexts) std::fprintf(stderr, "missing glyphs in: %s\n", t.c_str());
        ok = ok && result.ok();
    }
    return ok ? 0 : 1;
}
