/*
 * Provides the fixture steps and the file, folder and command helpers. tempDir makes folders with
 * mkdtemp and records them in a process-wide list. One callback, registered at program end,
 * removes them unless VS_KEEP_TEMP is set. TestCase::SetUp uses tempDir for each test's home, so
 * every home lives until exit. The other helpers report failure as empty results, false or NaN
 * rather than by throwing.
 */
#include "support/TestSupport.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <system_error>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"
#include "foundation/Logger.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "foundation/UserDefaults.h"
#include "support/SourceDirs.h"
#include "foundation/ProgramEnd.h"

namespace fs = std::filesystem;

namespace vs {

namespace {

// Allocated on the heap and never freed, so removeCreatedDirs can still use it from the
// program-end callback whatever the destruction order.
std::mutex& dirsMutex() {
    static auto* m = new std::mutex;
    return *m;
}

std::vector<std::string>& createdDirs() {
    static auto* v = new std::vector<std::string>;
    return *v;
}

void removeCreatedDirs() {
    // Setting VS_KEEP_TEMP to any value keeps every folder for inspection after the run.
    if (std::getenv("VS_KEEP_TEMP")) return;
    std::lock_guard<std::mutex> lk(dirsMutex());
    for (const auto& d : createdDirs()) {
        std::error_code ec;
        fs::remove_all(d, ec);
    }
    createdDirs().clear();
}

}  // namespace

std::string tempDir(const std::string& prefix) {
    std::error_code ec;
    fs::path base = fs::temp_directory_path(ec);
    if (ec) base = "/tmp";
    std::string templ = (base / (prefix + "-XXXXXX")).string();
    std::vector<char> buf(templ.begin(), templ.end());
    buf.push_back('\0');
    // mkdtemp replaces the six X's in place and returns null on failure. In that case the
    // template, X's included, is recorded and returned without being created.
    const char* made = ::mkdtemp(buf.data());
    std::string dir = made ? std::string(made) : templ;
    {
        std::lock_guard<std::mutex> lk(dirsMutex());
        // Checked under dirsMutex, so concurrent first calls register the callback once.
        static bool registered = false;
        if (!registered) {
            registered = true;
            fnd::atProgramEnd(removeCreatedDirs);
        }
        createdDirs().push_back(dir);
    }
    return dir;
}

std::string commandOutput(const std::string& command) {
    std::string out;
    // 2>&1 sends the command's error output into the same pipe.
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    pclose(p);
    return out;
}

double numberAfter(const std::string& text, const std::string& label) {
    auto at = text.find(label);
    if (at == std::string::npos) return NAN;
    // Skips whatever lies between the label and the first number character. For example "speed=
    // 1.5x" with label "speed" finds '1', and atof stops at 'x', giving 1.5.
    at = text.find_first_of("-0123456789.", at + label.size());
    return at == std::string::npos ? NAN : std::atof(text.c_str() + at);
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return {};
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool writeFile(const std::string& path, const std::string& content) {
    std::error_code ec;
    // Errors here are ignored; if the folder is still missing, the open below fails and returns
    // false.
    fs::create_directories(fs::path(path).parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << content;
    // Checks the stream state after writing, so a failed write also returns false.
    return static_cast<bool>(out);
}

bool fileExists(const std::string& path) {
    std::error_code ec;
    return fs::exists(path, ec);
}

std::vector<std::string> listDir(const std::string& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    // A missing folder sets ec in the constructor and gives an empty list; an error while
    // iterating stops the loop.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        names.push_back(it->path().filename().string());
    }
    // Sorted so the result does not depend on the filesystem's order.
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> readLines(const std::string& path) {
    std::vector<std::string> lines;
    std::istringstream in(readFile(path));
    std::string l;
    while (std::getline(in, l)) lines.push_back(l);
    return lines;
}

std::string resourcePath(const std::string& relative) { return std::string(VS_SOURCE_DIR) + "/resources/" + relative; }

// ---------------------------------------------------------------------------------------

void TestCase::SetUp() {
    // Bound again per test so the main run loop serves the thread gtest runs tests on.
    fnd::RunLoop::main().bindToCurrentThread();
    fnd::Clock::useReal();
    fnd::Clock::clearFixedUtcOffset();
    // Each test gets a new folder; earlier homes stay until program end.
    home_ = tempDir("vs-home");
    fnd::AppHome::setRoot(home_);
    // Cleared before reload so defaults registered by an earlier test do not show through in this
    // home.
    fnd::UserDefaults::standard().clearRegisteredDefaults();
    fnd::UserDefaults::standard().reload();
}

void TestCase::TearDown() {
    // Let what the test started settle before the next test's home replaces this one.
    fnd::RunLoop::main().runUntilIdle(2.0);
    fnd::Logger::shared().flush();
    fnd::Clock::useReal();
    fnd::Clock::clearFixedUtcOffset();
    fnd::NotificationCenter::defaultCenter().removeAll();
    fnd::RunLoop::main().drain();
}

void TestCase::useVirtualClock(double unixStart) { fnd::Clock::useVirtual(unixStart); }

bool TestCase::waitFor(const std::function<bool()>& pred, double timeoutSeconds) {
    // Serves the main run loop on this thread, so tasks posted to it can run while the predicate
    // is polled.
    return fnd::RunLoop::main().runUntil(pred, timeoutSeconds);
}

}  // namespace vs
