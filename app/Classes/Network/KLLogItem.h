#pragma once
// One log pull of the service: its window and the files that cover it.
#include <memory>
#include <string>
#include <vector>

#include "KLLogFileItem.h"
#include "foundation/Json.h"

class KLLogItem {
public:
    std::string pullId;
    std::string startTime;  // Unix seconds as decimal text
    std::string endTime;
    std::vector<std::shared_ptr<KLLogFileItem>> logFileList;  // oldest first

    fnd::Json archived() const;
    static std::shared_ptr<KLLogItem> unarchived(const fnd::Json& j);
};
