#pragma once
// The report of one uploaded log file: {"pull_id", "file_name", "file_url"}.
inline constexpr const char* kKLLogReportInterface = "translate.Interpreter.Log.report";

// Log pulls: the service asks for the log files of a time window. Pending pulls are kept
// in the archive "LogManagerData" in the documents folder; the log files that cover a
// pull's window are uploaded one by one through the file upload, a failed upload being
// retried after growing pauses, a bounded number of times. What is uploaded is a copy
// of each file passed through the logger's secret scrubber. Each uploaded file is reported
// to the service; only an accepted report moves on to the next file and the next pull (a
// refused or unanswered report is sent again after the same pauses, the file not again).
//
// Everything runs on the main thread; upload results are brought back to it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KLLogItem.h"
#include "foundation/Json.h"

class KLLogManager {
public:
    // (code 0 = success, url, message), as the file upload reports; any thread.
    using UploadCompletion = std::function<void(uint64_t code, const std::string& url, const std::string& msg)>;
    using Uploader = std::function<void(const std::string& path, int32_t uid, UploadCompletion completion)>;

    static KLLogManager& sharedLogManager();

    // startReadLog 10 s later.
    void appLaunchFinish();
    void didReceivePullLogReq(const std::shared_ptr<KLLogItem>& item);
    void startReadLog();
    void readLogFileList(const std::shared_ptr<KLLogItem>& item);
    void startLogFileUpload();
    void reqForUploadLogFile(const std::shared_ptr<KLLogFileItem>& file);
    // Sends the report of the current pull's uploaded file ({"file_name", "file_url",
    // "pull_id"}, returned as well); its acceptance finishes the file.
    fnd::Json reqForLogPush(const std::shared_ptr<KLLogFileItem>& file);

    // The pending list (each change reads it whole and writes it back whole).
    std::vector<std::shared_ptr<KLLogItem>> logItems() const;
    void addLogItem(const std::shared_ptr<KLLogItem>& item);
    void removeLogItem(const std::shared_ptr<KLLogItem>& item);
    void replaceFirstLogItem(const std::shared_ptr<KLLogItem>& item);

    double getSyncRandomTime();
    std::string logListArchiverPath() const;
    std::shared_ptr<KLLogItem> currentLogItem() const { return currentLogItem_; }

    // The log file names of a window, oldest first, from names sorted newest first.
    static std::vector<std::string> selectLogFileNames(const std::vector<std::string>& namesNewestFirst,
                                                       int64_t startTime, int64_t endTime);

    // The report path: (report, done(accepted)); the request channel by default.
    using Reporter = std::function<void(const fnd::Json& report, std::function<void(bool)> done)>;

    // The upload path (the IM library's file upload by default; nullptr restores it).
    void setUploader(Uploader uploader);
    // The report path (nullptr restores the request channel).
    void setReporter(Reporter reporter);
    // Tests: forgets the pull being worked on and the retry counter.
    void resetState();

    static constexpr int kMaxUploadAttempts = 10;

private:
    KLLogManager();
    void writeLogItems(const std::vector<std::shared_ptr<KLLogItem>>& items);
    // Stores the current pull's file list in its archived entry.
    void saveCurrentProgress();
    // Drops the first file of the current pull and goes on with the next file or pull.
    void finishFirstFile();
    std::string scrubbedCopy(const std::shared_ptr<KLLogFileItem>& file) const;

    Uploader uploader_;
    Reporter reporter_;
    uint64_t reportToken_ = 0;  // names the report attempt whose outcome is awaited
    double syncRandomTime_ = 0;
    std::shared_ptr<KLLogItem> currentLogItem_;
    int attempts_ = 0;
    uint64_t generation_ = 0;  // bumped by resetState: late results of a forgotten run are ignored
};
