/*
 * Turns a pull and its file list into a JSON object and back, each file going through the file
 * entry's own archive form, with the order kept.
 */
#include "KLLogItem.h"

fnd::Json KLLogItem::archived() const {
    fnd::Json files = fnd::Json::array();
    for (const auto& f : logFileList) files.push_back(f->archived());
    return {{"pullId", pullId}, {"startTime", startTime}, {"endTime", endTime}, {"logFileList", files}};
}

std::shared_ptr<KLLogItem> KLLogItem::unarchived(const fnd::Json& j) {
    if (!j.is_object()) return nullptr;
    auto item = std::make_shared<KLLogItem>();
    item->pullId = fnd::jsonString(j.value("pullId", fnd::Json()));
    item->startTime = fnd::jsonString(j.value("startTime", fnd::Json()));
    item->endTime = fnd::jsonString(j.value("endTime", fnd::Json()));
    // A missing or non-array list gives a pull with no files; file entries that are not objects
    // are skipped.
    if (auto it = j.find("logFileList"); it != j.end() && it->is_array())
        for (const auto& f : *it)
            if (auto file = KLLogFileItem::unarchived(f)) item->logFileList.push_back(file);
    return item;
}
