#pragma once
// The app's log-file manager: a new file is named by its creation time in whole seconds
// (cut toward zero, as a signed 32-bit number) + ".log"; every file in the log folder
// counts as a log file whatever its name; the archive notices are ignored.
#include <string>

#include "foundation/LogOutputs.h"

class KLLogFileManager : public fnd::LogFileManager {
public:
    explicit KLLogFileManager(std::string logsDirectory);
    // The default log folder: <home>/Library/Caches/Logs.
    static std::string defaultLogsDirectory();

    std::string newLogFileName(double creationTime) const override;
    bool isLogFile(const std::string& fileName) const override;
    // The integer before the first "." of the name; a name without one: the file's mtime.
    double creationTimeOfLogFile(const std::string& fileName) const override;
    void didArchiveLogFile(const std::string&) override {}
    void didRollAndArchiveLogFile(const std::string&) override {}
};
