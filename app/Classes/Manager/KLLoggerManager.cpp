/*
 * Sets up the app's logging once per process. The first call to sharedManager builds the manager
 * under a mutex, and its constructor sets the shared logger's level mask, then adds a console
 * output and a rolling file output that share one formatter. Every static accessor goes through
 * sharedManager, so any of them starts logging if nothing has yet. stopServer detaches the outputs
 * and empties the slot, so the next call builds everything again.
 */
#include "KLLoggerManager.h"

#include <cstdint>

#include "KLLogFileManager.h"
#include "KLLogFormatter.h"
#include "foundation/Logger.h"

namespace {
// Both are allocated once and never freed, so they are not destroyed at exit and stay usable from
// code that runs during static destruction.
std::mutex& managerMutex() {
    static auto* m = new std::mutex;
    return *m;
}
std::shared_ptr<KLLoggerManager>& managerSlot() {
    static auto* p = new std::shared_ptr<KLLoggerManager>();
    return *p;
}
}  // namespace

KLLoggerManager::KLLoggerManager() {
    auto& logger = fnd::Logger::shared();
    logger.setLevelMask(kAppLogLevel);
    // 1-2: the console output at every level, with the emoji formatter.
    consoleLogger_ = std::make_shared<fnd::ConsoleLogOutput>();
    formatter_ = KLLogFormatter::initWithOutputIcon(true);
    consoleLogger_->setFormatter(formatter_);
    logger.addOutput(consoleLogger_, 31);
    // 3-6: the file output on the app's file manager: daily, 7 files, no size limit.
    auto fileManager = std::make_shared<KLLogFileManager>(KLLogFileManager::defaultLogsDirectory());
    fileLogger_ = std::make_shared<fnd::RollingFileLogOutput>(fileManager);
    fileLogger_->setRollingFrequency(kRollingFrequency);
    fileManager->setMaximumNumberOfLogFiles(kMaximumNumberOfLogFiles);
    fileLogger_->setMaximumFileSize(UINT64_MAX);
    // 7-8: the same formatter; the file takes error..debug.
    fileLogger_->setFormatter(formatter_);
    logger.addOutput(fileLogger_, kAppLogLevel);
}

void KLLoggerManager::startServer() { sharedManager(); }

std::shared_ptr<KLLoggerManager> KLLoggerManager::sharedManager() {
    std::lock_guard<std::mutex> lk(managerMutex());
    auto& slot = managerSlot();
    if (!slot) slot = std::make_shared<KLLoggerManager>();
    return slot;
}

std::shared_ptr<fnd::RollingFileLogOutput> KLLoggerManager::getCurrentFileLogger() {
    return sharedManager()->fileLogger();
}

std::string KLLoggerManager::getCurrentLogFilePath() { return getCurrentFileLogger()->currentLogFilePath(); }

std::string KLLoggerManager::logsDirectory() {
    return getCurrentFileLogger()->logFileManager()->logsDirectory();
}

std::vector<std::string> KLLoggerManager::sortedLogFileNames() {
    return getCurrentFileLogger()->logFileManager()->sortedLogFileNames();
}

// This removes every output of the shared logger, not only these two. A caller still holding the
// old manager keeps it alive, but its outputs no longer receive entries.
void KLLoggerManager::stopServer() {
    std::lock_guard<std::mutex> lk(managerMutex());
    fnd::Logger::shared().removeAllOutputs();
    managerSlot().reset();
}
