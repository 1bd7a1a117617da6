#pragma once
// The app's logger set-up: the console output and the daily rolling file output (rolled
// every 86400 s, 7 files kept, never split for size), both with one KLLogFormatter (emoji
// marks), app-wide level 15 (verbose entries are never written).
//
// Restart within the day: the file output reuses the newest file of the log folder while
// it is younger than 86400 s (its age from the creation time in its name), appending to
// it; otherwise it starts a new file. Two files that would be created within one second
// share the name, so the later one appends to the earlier.
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/LogOutputs.h"

class KLLogFormatter;

class KLLoggerManager {
public:
    static constexpr double kRollingFrequency = 86400.0;
    static constexpr size_t kMaximumNumberOfLogFiles = 7;
    static constexpr int kAppLogLevel = 15;

    // Creates the singleton and with it both outputs (once; later calls do nothing).
    static void startServer();
    static std::shared_ptr<KLLoggerManager> sharedManager();
    static std::shared_ptr<fnd::RollingFileLogOutput> getCurrentFileLogger();
    static std::string getCurrentLogFilePath();
    // The log folder and its file names, newest first (what the log upload reads).
    static std::string logsDirectory();
    static std::vector<std::string> sortedLogFileNames();
    // Tests: removes the outputs and forgets the singleton, so the next start uses the
    // app home of that moment.
    static void stopServer();

    std::shared_ptr<fnd::RollingFileLogOutput> fileLogger() const { return fileLogger_; }
    std::shared_ptr<fnd::ConsoleLogOutput> consoleLogger() const { return consoleLogger_; }
    std::shared_ptr<KLLogFormatter> formatter() const { return formatter_; }

    KLLoggerManager();

private:
    std::shared_ptr<fnd::ConsoleLogOutput> consoleLogger_;
    std::shared_ptr<fnd::RollingFileLogOutput> fileLogger_;
    std::shared_ptr<KLLogFormatter> formatter_;
};
