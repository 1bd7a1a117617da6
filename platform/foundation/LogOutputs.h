#pragma once
// The logger's two ready-made outputs: the console and a rolling file output with its
// file manager (folder, naming hook, which files count, how many are kept).
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/Logger.h"

namespace fnd {

// Writes each line and a line break to a stdio stream (stderr by default).
class ConsoleLogOutput : public LogOutput {
public:
    explicit ConsoleLogOutput(FILE* stream = stderr) : stream_(stream) {}
    void write(const LogEntry& entry) override;
    void flush() override;
private:
    FILE* stream_;
};

// Names, lists, counts and deletes the log files of one folder. Subclasses override the
// hooks: the name of a new file, which files of the folder are log files, a file's
// creation time, and the archive notices.
class LogFileManager {
public:
    explicit LogFileManager(std::string logsDirectory);
    virtual ~LogFileManager() = default;

    const std::string& logsDirectory() const { return dir_; }
    // At most this many log files stay in the folder (0 = no limit). Default 5.
    void setMaximumNumberOfLogFiles(size_t n) { maxFiles_.store(n); }
    size_t maximumNumberOfLogFiles() const { return maxFiles_.load(); }

    // Hooks.
    virtual std::string newLogFileName(double creationTime) const;   // default "log-<secs>.log"
    virtual bool isLogFile(const std::string& fileName) const;       // default: ends in ".log"
    // Default: the first run of digits in the name as Unix seconds, else the file's mtime.
    virtual double creationTimeOfLogFile(const std::string& fileName) const;
    virtual void didArchiveLogFile(const std::string& /*path*/) {}
    virtual void didRollAndArchiveLogFile(const std::string& /*path*/) {}

    // Log file names / full paths, newest (by creation time) first.
    std::vector<std::string> sortedLogFileNames() const;
    std::vector<std::string> sortedLogFilePaths() const;
    // Creates (or, when a file of that name exists already, reuses) the file for a new
    // log started at `creationTime`; returns its full path, empty on failure.
    std::string createNewLogFile(double creationTime);
    // Deletes the oldest log files beyond the maximum; `keepPath` is never deleted.
    void deleteOldLogFiles(const std::string& keepPath = "");

protected:
    double mtimeOf(const std::string& fileName) const;

private:
    std::string dir_;
    std::atomic<size_t> maxFiles_{5};
};

// Appends lines to the current log file of a LogFileManager's folder. A new file is
// started when the current one is `rollingFrequency` seconds old (fnd::Clock time) or,
// when a maximum size is set, has reached it. At start the newest log file is reused
// (appended to) while it is younger than the rolling frequency.
class RollingFileLogOutput : public LogOutput {
public:
    explicit RollingFileLogOutput(std::shared_ptr<LogFileManager> manager);
    ~RollingFileLogOutput() override;

    std::shared_ptr<LogFileManager> logFileManager() const { return manager_; }
    void setRollingFrequency(double seconds);   // 0 = never by age; default 86400
    double rollingFrequency() const;
    void setMaximumFileSize(uint64_t bytes);    // 0 or UINT64_MAX = never by size (default)
    uint64_t maximumFileSize() const;
    void setReuseRecentFile(bool reuse);        // default true

    // The file being written now (opened or created on first use).
    std::string currentLogFilePath();
    // Creation time of the current file (opens it when needed).
    double currentFileCreationTime();
    // Closes the current file and starts a new one now.
    void rollLogFile();

    void write(const LogEntry& entry) override;
    void flush() override;

private:
    void openIfNeededLocked(double now);
    void rollLocked(double now);
    void flushLocked();
    void closeLocked();

    std::shared_ptr<LogFileManager> manager_;
    mutable std::mutex m_;
    double rollingFrequency_ = 86400.0;
    uint64_t maxSize_ = 0;
    bool reuse_ = true;
    int fd_ = -1;
    std::string path_;
    double creation_ = 0;
    uint64_t size_ = 0;
    std::string buffer_;
};

}  // namespace fnd
