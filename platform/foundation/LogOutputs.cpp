/*
 * Sends formatted log lines either to a stdio stream or to files in one directory. LogFileManager
 * names files "log-<whole seconds>.log", lists them newest first by the number in the name, and
 * deletes those past a maximum count. RollingFileLogOutput keeps one append-mode descriptor and a
 * byte count, guarded by its mutex. It opens a file lazily on the first write, possibly reusing
 * the newest file, and rolls to a new file once an age or size limit is reached. Lines are
 * buffered and flushed at 256 KiB or on an error entry. Methods ending in Locked expect the mutex
 * to be held already.
 */
#include "foundation/LogOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>

#include "foundation/AppHome.h"
#include "foundation/Clock.h"

namespace fnd {

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Console

void ConsoleLogOutput::write(const LogEntry& entry) {
    // With a null stream, entries are dropped without any report.
    if (!stream_) return;
    std::string l = line(entry);
    l.push_back('\n');
    std::fwrite(l.data(), 1, l.size(), stream_);
}

void ConsoleLogOutput::flush() {
    if (stream_) std::fflush(stream_);
}

// ---------------------------------------------------------------------------------------
// File manager

LogFileManager::LogFileManager(std::string logsDirectory) : dir_(std::move(logsDirectory)) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    // Trailing slashes are trimmed first ("/a/logs//" becomes "/a/logs", while "/" stays), so
    // paths joined with "/" have no double slash. A failure to create the directory is not
    // reported here; createNewLogFile tries again.
    AppHome::ensureDirectory(dir_);
}

std::string LogFileManager::newLogFileName(double creationTime) const {
    // The fraction is floored away: 12345.9 gives "log-12345.log". Two files made in the same
    // second share a name, and the second open reuses that file.
    return "log-" + std::to_string(static_cast<long long>(std::floor(creationTime))) + ".log";
}

bool LogFileManager::isLogFile(const std::string& fileName) const {
    // At least one character must come before ".log", so a file named just ".log" does not count.
    return fileName.size() > 4 && fileName.compare(fileName.size() - 4, 4, ".log") == 0;
}

double LogFileManager::mtimeOf(const std::string& fileName) const {
    struct stat st {};
    // A file that cannot be stat'd answers 0, which sorts it as the oldest.
    if (::stat((dir_ + "/" + fileName).c_str(), &st) != 0) return 0;
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec / 1e9;
}

double LogFileManager::creationTimeOfLogFile(const std::string& fileName) const {
    // The time is the first run of digits in the name, capped at 15 digits so the double holds it
    // exactly: "log-12345.log" gives 12345, and "a7-x.log" gives 7. A name without digits falls
    // back to the modification time.
    size_t i = fileName.find_first_of("0123456789");
    if (i != std::string::npos) {
        size_t j = i;
        double v = 0;
        while (j < fileName.size() && fileName[j] >= '0' && fileName[j] <= '9' && j - i < 15) {
            v = v * 10 + (fileName[j] - '0');
            ++j;
        }
        return v;
    }
    return mtimeOf(fileName);
}

std::vector<std::string> LogFileManager::sortedLogFileNames() const {
    struct Item {
        std::string name;
        double created;
    };
    std::vector<Item> items;
    std::error_code ec;
    // A listing error ends the loop, keeping what was collected so far. Entries whose type cannot
    // be read are skipped.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_regular_file(ec2)) continue;
        std::string name = it->path().filename().string();
        if (!isLogFile(name)) continue;
        items.push_back({name, creationTimeOfLogFile(name)});
    }
    // Newest first, with equal times ordered by name descending, so the order never depends on the
    // directory's own listing order.
    std::sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        if (a.created != b.created) return a.created > b.created;
        return a.name > b.name;
    });
    std::vector<std::string> names;
    names.reserve(items.size());
    for (auto& i : items) names.push_back(std::move(i.name));
    return names;
}

std::vector<std::string> LogFileManager::sortedLogFilePaths() const {
    auto names = sortedLogFileNames();
    for (auto& n : names) n = dir_ + "/" + n;
    return names;
}

std::string LogFileManager::createNewLogFile(double creationTime) {
    AppHome::ensureDirectory(dir_);
    std::string path = dir_ + "/" + newLogFileName(creationTime);
    // The file is only created (or left as it is if it exists) and then closed; the caller opens
    // it itself. An empty path means the file could not be created.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return {};
    ::close(fd);
    return path;
}

void LogFileManager::deleteOldLogFiles(const std::string& keepPath) {
    size_t max = maximumNumberOfLogFiles();
    // A maximum of 0 means no limit.
    if (max == 0) return;
    auto paths = sortedLogFilePaths();
    if (paths.size() <= max) return;
    // Keep the newest `max`, the current file always among them.
    bool keepListed = std::find(paths.begin(), paths.end(), keepPath) != paths.end();
    // Example: max 3, newest-first paths A B C D E, keeping C. C is listed, so two others stay: A
    // and B survive and D and E are removed. Only files actually removed are reported to
    // didArchiveLogFile.
    size_t keepOthers = keepListed ? max - 1 : max;
    size_t seen = 0;
    for (const auto& p : paths) {
        if (p == keepPath) continue;
        if (++seen <= keepOthers) continue;
        std::error_code ec;
        if (fs::remove(p, ec)) didArchiveLogFile(p);
    }
}

// ---------------------------------------------------------------------------------------
// Rolling file output

RollingFileLogOutput::RollingFileLogOutput(std::shared_ptr<LogFileManager> manager)
    : manager_(std::move(manager)) {}

RollingFileLogOutput::~RollingFileLogOutput() {
    std::lock_guard<std::mutex> lk(m_);
    // closeLocked flushes first, so buffered lines reach the file before it closes.
    closeLocked();
}

void RollingFileLogOutput::setRollingFrequency(double seconds) {
    std::lock_guard<std::mutex> lk(m_);
    // Zero or negative means no rolling by age.
    rollingFrequency_ = (seconds > 0) ? seconds : 0;
}

double RollingFileLogOutput::rollingFrequency() const {
    std::lock_guard<std::mutex> lk(m_);
    return rollingFrequency_;
}

void RollingFileLogOutput::setMaximumFileSize(uint64_t bytes) {
    std::lock_guard<std::mutex> lk(m_);
    // 0 and UINT64_MAX both mean no size limit, as the checks in openIfNeededLocked and write
    // show.
    maxSize_ = bytes;
}

uint64_t RollingFileLogOutput::maximumFileSize() const {
    std::lock_guard<std::mutex> lk(m_);
    return maxSize_;
}

void RollingFileLogOutput::setReuseRecentFile(bool reuse) {
    std::lock_guard<std::mutex> lk(m_);
    reuse_ = reuse;
}

std::string RollingFileLogOutput::currentLogFilePath() {
    std::lock_guard<std::mutex> lk(m_);
    // Asking for the path opens the file, and may create one.
    openIfNeededLocked(Clock::now());
    return path_;
}

double RollingFileLogOutput::currentFileCreationTime() {
    std::lock_guard<std::mutex> lk(m_);
    openIfNeededLocked(Clock::now());
    return creation_;
}

void RollingFileLogOutput::rollLogFile() {
    std::lock_guard<std::mutex> lk(m_);
    rollLocked(Clock::now());
}

void RollingFileLogOutput::closeLocked() {
    flushLocked();
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RollingFileLogOutput::openIfNeededLocked(double now) {
    if (fd_ >= 0) {
        // The file may have been removed from under us (tests, the user): start again.
        struct stat st {};
        // Only the path's existence is checked; if it is gone, the file is closed and the path
        // cleared so that a fresh one is chosen.
        if (::stat(path_.c_str(), &st) == 0) return;
        closeLocked();
        path_.clear();
    }
    std::string path;
    double created = now;
    // Reuse is considered only when no path is held: the first open, or after the file vanished or
    // a roll failed to open one.
    if (reuse_ && path_.empty()) {
        auto names = manager_->sortedLogFileNames();
        if (!names.empty()) {
            double c = manager_->creationTimeOfLogFile(names.front());
            bool young = rollingFrequency_ <= 0 || (now - c) < rollingFrequency_;
            std::string p = manager_->logsDirectory() + "/" + names.front();
            struct stat st {};
            bool small = maxSize_ == 0 || maxSize_ == UINT64_MAX ||
                         (::stat(p.c_str(), &st) == 0 && static_cast<uint64_t>(st.st_size) < maxSize_);
            // The file must be young enough and under the size limit, and its name must not be
            // more than a second ahead of now (a clock set back). Example: frequency 86400, c =
            // 1000, now = 50000 gives age 49000, so it is reused.
            if (young && small && c <= now + 1) {
                path = p;
                created = c;
            }
        }
    }
    if (path.empty()) {
        path = manager_->createNewLogFile(now);
        created = now;
    }
    // On failure fd_ stays -1, the caller drops the line, and the next write tries again.
    if (path.empty()) return;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    path_ = path;
    creation_ = created;
    struct stat st {};
    // The count starts at the file's current length, so a reused file's old bytes count toward the
    // size limit.
    size_ = (::fstat(fd_, &st) == 0) ? static_cast<uint64_t>(st.st_size) : 0;
    manager_->deleteOldLogFiles(path_);
}

void RollingFileLogOutput::rollLocked(double now) {
    // The old path is kept before closing, which flushes the buffer into the old file, so the
    // manager is told which file was rolled.
    std::string old = path_;
    closeLocked();
    if (!old.empty()) manager_->didRollAndArchiveLogFile(old);
    std::string path = manager_->createNewLogFile(now);
    path_.clear();
    if (path.empty()) return;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd_ < 0) return;
    path_ = path;
    creation_ = now;
    struct stat st {};
    size_ = (::fstat(fd_, &st) == 0) ? static_cast<uint64_t>(st.st_size) : 0;
    manager_->deleteOldLogFiles(path_);
}

void RollingFileLogOutput::write(const LogEntry& entry) {
    // The line is formatted before taking the lock, keeping the lock's hold short.
    std::string l = line(entry);
    l.push_back('\n');
    std::lock_guard<std::mutex> lk(m_);
    double now = Clock::now();
    if (fd_ < 0) {
        openIfNeededLocked(now);
    } else {
        // Example: frequency 3600, created 1000, now 4600 rolls, since 3600 >= 3600. Buffered
        // bytes count toward the size, so with a limit of 1000, size_ 900 plus 100 buffered rolls
        // first; a file can still end one line past the limit.
        bool old = rollingFrequency_ > 0 && (now - creation_) >= rollingFrequency_;
        bool big = maxSize_ != 0 && maxSize_ != UINT64_MAX && size_ + buffer_.size() >= maxSize_;
        if (old || big) rollLocked(now);
    }
    if (fd_ < 0) return;
    buffer_ += l;
    // Error entries are written at once instead of waiting for the buffer to fill.
    if (buffer_.size() >= 256 * 1024 || entry.level == LogLevel::Error) flushLocked();
}

void RollingFileLogOutput::flush() {
    std::lock_guard<std::mutex> lk(m_);
    flushLocked();
}

void RollingFileLogOutput::flushLocked() {
    if (buffer_.empty()) return;
    if (fd_ < 0) {
        buffer_.clear();
        return;
    }
    const char* p = buffer_.data();
    size_t left = buffer_.size();
    while (left > 0) {
        // Partial writes continue from where they stopped, and EINTR retries. Any other error
        // stops the loop and the unwritten rest is discarded; size_ counts only bytes written.
        ssize_t w = ::write(fd_, p, left);
        if (w < 0) {
            if (errno == EINTR) continue;
            break;
        }
        p += w;
        left -= static_cast<size_t>(w);
        size_ += static_cast<uint64_t>(w);
    }
    buffer_.clear();
}

}  // namespace fnd
