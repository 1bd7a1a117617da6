/*
 * Plain value holder that the picker lists and reports: an optional name and path, and a size in
 * bytes.
 */
#pragma once
// One file chosen in the base kit's file picker.
#include <cstdint>
#include <optional>
#include <string>

class KLFilePickerDataItem {
public:
    const std::optional<std::string>& fileName() const { return fileName_; }
    void setFileName(std::optional<std::string> v) { fileName_ = std::move(v); }
    const std::optional<std::string>& filePath() const { return filePath_; }
    void setFilePath(std::optional<std::string> v) { filePath_ = std::move(v); }
    // Bytes.
    int64_t filesize() const { return filesize_; }
    void setFilesize(int64_t v) { filesize_ = v; }

private:
    std::optional<std::string> fileName_;
    std::optional<std::string> filePath_;
    // Starts at 0. The picker shows an unset name as "" and shows the size through its B/KB/MB
    // text.
    int64_t filesize_ = 0;
};
