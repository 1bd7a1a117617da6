/*
 * Builds, saves and restores one log file entry as a JSON object. The full path is written out but
 * never read back: it is rebuilt from the logger's current log folder each time it is asked for.
 */
#include "KLLogFileItem.h"

#include "KLLoggerManager.h"

std::string KLLogFileItem::filePath() const { return KLLoggerManager::logsDirectory() + "/" + filePathName; }

std::shared_ptr<KLLogFileItem> KLLogFileItem::factoryFileItemFilePathName(const std::string& filename,
                                                                         const std::string& filePathName) {
    auto item = std::make_shared<KLLogFileItem>();
    item->filename = filename;
    item->filePathName = filePathName;
    return item;
}

fnd::Json KLLogFileItem::archived() const {
    return {{"filename", filename}, {"filePath", filePath()}, {"filePathName", filePathName}, {"fileUrl", fileUrl}};
}

// Gives nullptr for anything but an object; an absent key is handed to jsonString as a null value.
std::shared_ptr<KLLogFileItem> KLLogFileItem::unarchived(const fnd::Json& j) {
    if (!j.is_object()) return nullptr;
    auto item = std::make_shared<KLLogFileItem>();
    item->filename = fnd::jsonString(j.value("filename", fnd::Json()));
    item->filePathName = fnd::jsonString(j.value("filePathName", fnd::Json()));
    item->fileUrl = fnd::jsonString(j.value("fileUrl", fnd::Json()));
    // The stored "filePath" is never used: the folder may have moved.
    return item;
}
