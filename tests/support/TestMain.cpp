// The gtest main of every test program: binds the main run loop to this thread, points
// fontconfig at the project's fonts.conf when it exists, the bundle at resources/, and the
// app home at a temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "foundation/AppHome.h"
#include "foundation/Bundle.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"
#include "support/SourceDirs.h"
#include "foundation/ProgramEnd.h"

static int runProgram(int argc, char** argv);

// Ends without static destructors, which tasks still running may reach (ProgramEnd.h).
int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }

static int runProgram(int argc, char** argv) {
    fnd::RunLoop::main().bindToCurrentThread();
    const std::string fontsConf = std::string(VS_SOURCE_DIR) + "/resources/fonts/fonts.conf";
    std::error_code ec;
    if (std::filesystem::exists(fontsConf, ec)) ::setenv("FONTCONFIG_FILE", fontsConf.c_str(), 1);
    fnd::Bundle::main().setResourceRoot(std::string(VS_SOURCE_DIR) + "/resources");
    // Never the developer's real home, even for tests without the vs::TestCase fixture.
    fnd::AppHome::setRoot(vs::tempDir("vs-home"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
