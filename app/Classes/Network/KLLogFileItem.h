#pragma once
// One log file of a pull, kept in the pull archive until its report is accepted.
#include <memory>
#include <string>

#include "foundation/Json.h"

class KLLogFileItem {
public:
    std::string filename;      // the file's start time as a date text, for the report
    std::string filePathName;  // the log file's name
    std::string fileUrl;       // the address after the upload

    // The log folder of the logger joined with `filePathName`, worked out afresh.
    std::string filePath() const;

    static std::shared_ptr<KLLogFileItem> factoryFileItemFilePathName(const std::string& filename,
                                                                      const std::string& filePathName);
    fnd::Json archived() const;
    static std::shared_ptr<KLLogFileItem> unarchived(const fnd::Json& j);
};
