#pragma once
// Shared test support: a fixture with a fresh app home per test, and small helpers.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"

namespace vs {

// Base fixture: each test gets a fresh temporary app home (AppHome::setRoot + user
// defaults reloaded, registered defaults cleared). At teardown it drains the main queue,
// waits for background queues, restores the real clock and local UTC offset, removes
// every notification observer and flushes the logger.
class TestCase : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The test's home root.
    const std::string& home() const { return home_; }
    // Switches to the virtual clock (wall time starts at `unixStart`).
    void useVirtualClock(double unixStart = 1700000000.0);
    // Serves the main queue until pred() or the timeout (real seconds).
    bool waitFor(const std::function<bool()>& pred, double timeoutSeconds = 5.0);

private:
    std::string home_;
};

// A logger output that keeps every message, for tests that check what was logged.
class LogLines : public fnd::LogOutput {
public:
    void write(const fnd::LogEntry& e) override {
        std::lock_guard<std::mutex> lock(m_);
        messages_.push_back(e.message);
    }
    // The messages so far, after the logger's queue has been written out.
    std::vector<std::string> messages() {
        fnd::Logger::shared().flush();
        std::lock_guard<std::mutex> lock(m_);
        return messages_;
    }
    bool contains(const std::string& part) {
        for (const auto& m : messages())
            if (m.find(part) != std::string::npos) return true;
        return false;
    }

private:
    std::mutex m_;
    std::vector<std::string> messages_;
};

// A new empty folder under the system temp folder (removed at process exit).
std::string tempDir(const std::string& prefix = "vs-test");
// The whole file, "" when it cannot be read.
std::string readFile(const std::string& path);
bool writeFile(const std::string& path, const std::string& content);
bool fileExists(const std::string& path);
// File names (not paths) in a folder, sorted; empty when it does not exist.
std::vector<std::string> listDir(const std::string& dir);
// The file's lines without their line breaks.
std::vector<std::string> readLines(const std::string& path);
// What a shell command prints, its errors included ("" when it cannot be started): for
// checking a file as other tools read it.
std::string commandOutput(const std::string& command);
// The number that follows `label` in a tool's output (NaN when there is none).
double numberAfter(const std::string& text, const std::string& label);
// A path in the source tree's resources/ (VS_SOURCE_DIR "/resources/" + relative).
std::string resourcePath(const std::string& relative);

}  // namespace vs
