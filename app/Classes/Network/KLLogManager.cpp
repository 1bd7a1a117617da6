/*
 * Drives log pulls on the main thread. didReceivePullLogReq appends a pull to the archive and
 * startReadLog takes the archive's first pull as the current one; readLogFileList fills its file
 * list from the logger's files. startLogFileUpload, reqForUploadLogFile and reqForLogPush then
 * upload and report the first file, and finishFirstFile drops it and moves on until the pull is
 * removed and the next one begins. The archive is read and rewritten whole on every change, and
 * late callbacks check generation_ and the front file before acting on the shared state.
 */
#include "KLLogManager.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "KLAccount.h"
#include "KLAccountManager.h"
#include "KLLoggerManager.h"
#include "KLUdpFileNetwork.h"
#include "KLUdpNetwork.h"
#include "foundation/AppHome.h"
#include "foundation/Logger.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "imlink/ConfigApi.h"
#include "kits/KLDateHelper.h"
#include "kits/KLFileManagerHelper.h"

namespace {

// lstat does not follow links, so a symbolic link is not counted as a file to upload.
bool isRegularFile(const std::string& path) {
    struct stat st {};
    return lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The name's text before its first dot (the whole name when there is none) is handed to jsonInt64,
// with 0 as the fallback.
int64_t startTimeOfName(const std::string& name) {
    return fnd::jsonInt64(fnd::Json(name.substr(0, name.find('.'))), 0);
}

}  // namespace

// ---- manager ------------------------------------------------------------------------

KLLogManager& KLLogManager::sharedLogManager() {
    static KLLogManager manager;
    return manager;
}

namespace {

// Uploads with file type 0 and no progress handler; an empty completion is skipped.
KLLogManager::Uploader standardUploader() {
    return [](const std::string& path, int32_t uid, KLLogManager::UploadCompletion completion) {
        KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
            0, path, uid, nullptr,
            [completion](uint64_t code, const std::string& url, const std::string& msg) {
                if (completion) completion(code, url, msg);
            });
    };
}

// A report counts as accepted only when both the transport state and the service code are 0; the
// answer body is ignored.
KLLogManager::Reporter standardReporter() {
    return [](const fnd::Json& report, std::function<void(bool)> done) {
        KLUdpNetwork::shared().reqWithInterfaceParamerCompletionHandler(
            kKLLogReportInterface, report,
            [done](uint64_t state, int32_t code, const std::string&, const fnd::Json&) { done(state == 0 && code == 0); });
    };
}

}  // namespace

KLLogManager::KLLogManager() : uploader_(standardUploader()), reporter_(standardReporter()) {}

// An empty function restores the standard path, so uploader_ is never left empty; setReporter does
// the same for reporter_.
void KLLogManager::setUploader(Uploader uploader) { uploader_ = uploader ? std::move(uploader) : standardUploader(); }

void KLLogManager::setReporter(Reporter reporter) { reporter_ = reporter ? std::move(reporter) : standardReporter(); }

// Bumping generation_ makes every pending timer and callback of the forgotten run return without
// acting.
void KLLogManager::resetState() {
    currentLogItem_.reset();
    syncRandomTime_ = 0;
    attempts_ = 0;
    ++generation_;
}

std::string KLLogManager::logListArchiverPath() const {
    return KLFileManagerHelper::pathForDocumentsDirectory() + "/LogManagerData";
}

// A missing or unparseable archive, or one that is not an array, reads as no pending pulls;
// entries that are not objects are dropped.
std::vector<std::shared_ptr<KLLogItem>> KLLogManager::logItems() const {
    std::vector<std::shared_ptr<KLLogItem>> items;
    std::ifstream in(logListArchiverPath(), std::ios::binary);
    if (!in) return items;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto parsed = fnd::tryParseJson(text);
    if (!parsed || !parsed->is_array()) return items;
    for (const auto& j : *parsed)
        if (auto item = KLLogItem::unarchived(j)) items.push_back(item);
    return items;
}

// Writes a temporary file and renames it over the archive, so a failed write leaves the previous
// archive in place; the failure is not reported and the temporary file is deleted.
void KLLogManager::writeLogItems(const std::vector<std::shared_ptr<KLLogItem>>& items) {
    fnd::Json array = fnd::Json::array();
    for (const auto& item : items) array.push_back(item->archived());
    std::string path = logListArchiverPath();
    std::string tmp = path + ".tmp";
    std::string text = fnd::dumpJson(array);
    FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) return;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) ::unlink(tmp.c_str());
}

void KLLogManager::addLogItem(const std::shared_ptr<KLLogItem>& item) {
    auto items = logItems();
    items.push_back(item);
    writeLogItems(items);
}

void KLLogManager::removeLogItem(const std::shared_ptr<KLLogItem>& item) {
    auto items = logItems();
    std::vector<std::shared_ptr<KLLogItem>> kept;
    if (item->pullId.empty()) {
        // A pull without an id matches no other; it goes alone (the first entry that is
        // the same pull), or it would be picked up again and again.
        bool removed = false;
        for (const auto& i : items) {
            if (!removed && i->pullId.empty() && i->startTime == item->startTime && i->endTime == item->endTime) {
                removed = true;
                continue;
            }
            kept.push_back(i);
        }
    } else {
        // With an id, every entry carrying that id goes, duplicates included, while entries
        // without an id are kept.
        for (const auto& i : items)
            if (i->pullId.empty() || i->pullId != item->pullId) kept.push_back(i);
    }
    writeLogItems(kept);
}

// Drops the first entry and appends the updated pull at the end, so when other pulls are pending
// it stands last afterwards.
void KLLogManager::replaceFirstLogItem(const std::shared_ptr<KLLogItem>& item) {
    auto items = logItems();
    if (!items.empty()) items.erase(items.begin());
    items.push_back(item);
    writeLogItems(items);
}

// Replaces the first archived entry with the current pull's id; with no match the archive is
// rewritten unchanged.
void KLLogManager::saveCurrentProgress() {
    if (!currentLogItem_) return;
    auto items = logItems();
    for (auto& i : items) {
        if (i->pullId == currentLogItem_->pullId) {
            i = currentLogItem_;
            break;
        }
    }
    writeLogItems(items);
}

// Pause before a retry: calls one and two give 2 s, calls three to nine give 8 s, and later calls
// give 3 to 22 s at random. A successful upload sets the counter to 1, so the next pause is 2 s
// again.
double KLLogManager::getSyncRandomTime() {
    syncRandomTime_ += 1;
    if (syncRandomTime_ < 3) return 2;
    if (syncRandomTime_ < 10) return 8;
    return double(std::rand() % 20 + 3);
}

void KLLogManager::appLaunchFinish() {
    fnd::after(10.0, [this] { startReadLog(); });
}

void KLLogManager::didReceivePullLogReq(const std::shared_ptr<KLLogItem>& item) {
    KLLogInfo("日志__收到拉取通知");
    // A null pull is logged but neither stored nor started.
    if (!item) return;
    addLogItem(item);
    startReadLog();
}

void KLLogManager::startReadLog() {
    // Only one pull is worked on at a time; a new one waits in the archive until the chain reaches
    // it.
    if (currentLogItem_) {
        KLLogInfo("日志__有文件正在上传中");
        return;
    }
    KLLogInfo("日志__开始读取或轮询文件");
    auto items = logItems();
    if (items.empty()) return;
    currentLogItem_ = items.front();
    attempts_ = 0;
    // A pull restored with its files already listed resumes their upload; one without files has
    // them listed first.
    if (!currentLogItem_->logFileList.empty()) startLogFileUpload();
    else readLogFileList(currentLogItem_);
}

std::vector<std::string> KLLogManager::selectLogFileNames(const std::vector<std::string>& namesNewestFirst,
                                                          int64_t startTime, int64_t endTime) {
    std::vector<std::string> oldestFirst(namesNewestFirst.rbegin(), namesNewestFirst.rend());
    std::vector<std::string> taken;
    const size_t n = oldestFirst.size();
    // Example: names newest first 300, 200, 100 with window 150 to 350 become 100, 200, 300 oldest
    // first. 100 starts before 150 but 200 starts after it, so 100 is taken, and 200 and 300 lie
    // inside the window, giving 100, 200, 300. A file starting exactly at startTime, or at or
    // after endTime, is not taken.
    for (size_t i = 0; i < n; ++i) {
        int64_t t = startTimeOfName(oldestFirst[i]);
        bool take = false;
        if (t < startTime) {
            // A file that began before the window holds its start only while it was
            // still being written when the window began.
            if (i + 1 == n) take = (n == 1);
            else take = startTimeOfName(oldestFirst[i + 1]) > startTime;
        } else if (t > startTime && t < endTime) {
            take = true;
        }
        if (take) taken.push_back(oldestFirst[i]);
    }
    return taken;
}

void KLLogManager::readLogFileList(const std::shared_ptr<KLLogItem>& item) {
    if (!item) return;
    // Times that cannot be read become 0.
    int64_t s = fnd::jsonInt64(fnd::Json(item->startTime), 0);
    int64_t e = fnd::jsonInt64(fnd::Json(item->endTime), 0);
    std::vector<std::shared_ptr<KLLogFileItem>> files;
    for (const auto& name : selectLogFileNames(KLLoggerManager::sortedLogFileNames(), s, e)) {
        // The report's filename is the file's start time turned into a date text by type 0 of the
        // date helper.
        std::string date = KLDateHelper::dateWithTimestampType(std::to_string(startTimeOfName(name)), 0);
        files.push_back(KLLogFileItem::factoryFileItemFilePathName(date, name));
    }
    if (!files.empty()) {
        item->logFileList = files;
        std::string names;
        for (const auto& f : files) names += (names.empty() ? "" : ",") + f->filePathName;
        KLLogInfo("日志__找到对应拉取日志=%s", names.c_str());
        // The pull is written back with its file list, so a restart resumes from that list instead
        // of selecting again.
        replaceFirstLogItem(item);
        startLogFileUpload();
    } else {
        KLLogInfo("日志__没有找到合适的日志文件");
        // A pull with no matching files is dropped and the next pending pull is started at once;
        // each step removes one pull, so the chain ends.
        removeLogItem(item);
        currentLogItem_.reset();
        startReadLog();
    }
}

void KLLogManager::startLogFileUpload() {
    KLLogInfo("日志__开始上传");
    if (!currentLogItem_) return;
    if (currentLogItem_->logFileList.empty()) {
        removeLogItem(currentLogItem_);
        currentLogItem_.reset();
        startReadLog();
        return;
    }
    auto file = currentLogItem_->logFileList.front();
    // Checked here because the files were listed earlier and may have been removed since.
    if (isRegularFile(file->filePath())) {
        reqForUploadLogFile(file);
        return;
    }
    finishFirstFile();  // deleted by the logger's rotation
}

void KLLogManager::finishFirstFile() {
    if (!currentLogItem_) return;
    // Each file starts with a fresh attempt count.
    attempts_ = 0;
    if (!currentLogItem_->logFileList.empty()) currentLogItem_->logFileList.erase(currentLogItem_->logFileList.begin());
    if (!currentLogItem_->logFileList.empty()) {
        // Progress is saved before the next upload, so a restart does not upload the dropped file
        // again.
        saveCurrentProgress();
        startLogFileUpload();
    } else {
        removeLogItem(currentLogItem_);
        currentLogItem_.reset();
        startReadLog();
    }
}

// Copies the log file line by line through fnd::scrubSecrets into tmp/LogUpload under the same
// name, ending each line with a newline. Any open or write failure deletes the partial copy and
// returns an empty path.
std::string KLLogManager::scrubbedCopy(const std::shared_ptr<KLLogFileItem>& file) const {
    std::ifstream in(file->filePath(), std::ios::binary);
    if (!in) return "";
    std::string folder = fnd::AppHome::tmp() + "/LogUpload";
    if (!fnd::AppHome::ensureDirectory(folder)) return "";
    std::string out = folder + "/" + file->filePathName;
    FILE* f = std::fopen(out.c_str(), "wb");
    if (!f) return "";
    bool ok = true;
    std::string line;
    while (std::getline(in, line)) {
        std::string clean = fnd::scrubSecrets(line) + "\n";
        if (std::fwrite(clean.data(), 1, clean.size(), f) != clean.size()) ok = false;
    }
    if (std::fclose(f) != 0) ok = false;
    if (!ok) {
        ::unlink(out.c_str());
        return "";
    }
    return out;
}

void KLLogManager::reqForUploadLogFile(const std::shared_ptr<KLLogFileItem>& file) {
    if (!file || !currentLogItem_) return;
    if (!file->fileUrl.empty()) {
        reqForLogPush(file);  // uploaded already; the report did not get through
        return;
    }
    // Counts the upload tries of this file; the check against kMaxUploadAttempts is made when a
    // failure comes back.
    ++attempts_;
    auto account = KLAccountManager::currentAccount();
    // With no account signed in, the upload goes with uid 0.
    int32_t uid = account ? account->uid() : 0;
    std::string copy = scrubbedCopy(file);
    uint64_t generation = generation_;

    // Runs on the main thread. The scrubbed copy is removed whatever the outcome, and the result
    // is dropped when the run was reset or the front file is no longer this one.
    auto handle = [this, file, copy, generation](uint64_t code, const std::string& url) {
        if (!copy.empty()) ::unlink(copy.c_str());
        if (generation != generation_ || !currentLogItem_ || currentLogItem_->logFileList.empty() ||
            currentLogItem_->logFileList.front() != file)
            return;
        if (code != 0) {
            if (attempts_ >= kMaxUploadAttempts) {
                KLLogWarn("日志__上传失败次数过多，放弃文件%s", file->filePathName.c_str());
                finishFirstFile();
                return;
            }
            // The retry is skipped if the run is reset during the pause.
            fnd::after(getSyncRandomTime(), [this, file, generation] {
                if (generation == generation_) reqForUploadLogFile(file);
            });
            return;
        }
        KLLogInfo("日志__上传日志文件成功%s", url.c_str());
        file->fileUrl = url;
        // Kept with the pull: after a restart only the report is sent again.
        saveCurrentProgress();
        syncRandomTime_ = 1.0;
        attempts_ = 0;
        reqForLogPush(file);
    };
    if (copy.empty()) {
        // The file could not be read: counts as a failed attempt.
        fnd::RunLoop::main().post([handle] { handle(2, ""); });
        return;
    }
    uploader_(copy, uid, [handle](uint64_t code, const std::string& url, const std::string&) {
        // The uploader may answer on any thread, so the result is brought to the main loop.
        fnd::RunLoop::main().post([handle, code, url] { handle(code, url); });
    });
}

fnd::Json KLLogManager::reqForLogPush(const std::shared_ptr<KLLogFileItem>& file) {
    KLLogInfo("日志__上传完日志发送给服务端");
    // The report is built even without a file or a current pull, with empty texts, and in that
    // case it is returned unsent.
    fnd::Json report = {{"file_name", file ? file->filename : ""},
                        {"file_url", file ? file->fileUrl : ""},
                        {"pull_id", currentLogItem_ ? currentLogItem_->pullId : ""}};
    if (!file || !currentLogItem_) return report;
    // Shares the counter with the upload; it was reset to 0 after the upload succeeded, so reports
    // get kMaxUploadAttempts tries of their own.
    ++attempts_;
    const uint64_t generation = generation_;
    const uint64_t token = ++reportToken_;
    // Exactly one outcome per attempt: the answer, or the watchdog when none comes (the
    // channel withholds answers with session-ending codes).
    auto outcome = [this, file, generation, token](bool ok) {
        // The first of the answer and the watchdog to arrive bumps reportToken_, so the other
        // finds the token changed and returns.
        if (token != reportToken_ || generation != generation_) return;
        ++reportToken_;
        if (!currentLogItem_ || currentLogItem_->logFileList.empty() || currentLogItem_->logFileList.front() != file)
            return;
        if (ok) {
            finishFirstFile();  // the next file, then the next pull
            return;
        }
        if (attempts_ >= kMaxUploadAttempts) {
            KLLogWarn("日志__上报失败次数过多，放弃文件%s", file->filePathName.c_str());
            finishFirstFile();
            return;
        }
        fnd::after(getSyncRandomTime(), [this, file, generation] {
            if (generation == generation_) reqForLogPush(file);
        });
    };
    // The watchdog fires one second after the request timeout and counts as a refusal.
    fnd::after(im::ConfigApi::tuning().requestTimeout + 1.0, [outcome] { outcome(false); });
    // The answer is dispatched to the main loop, because the outcome touches state that only the
    // main thread uses.
    reporter_(report, [outcome](bool ok) { fnd::RunLoop::main().dispatch([outcome, ok] { outcome(ok); }); });
    return report;
}
