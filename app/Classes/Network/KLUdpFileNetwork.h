#pragma once
// Uploads one local file to the service's file store through the IM library's file
// client, reporting progress as a fraction kept below completion and the result as a
// code, the file's URL and a message. Both handlers run on the library's upload thread.
#include <cstdint>
#include <functional>
#include <string>

// (tag, fraction): the tag is the library's third progress value, passed on unchanged;
// the fraction never reaches 1.0 (completion is told by the completion handler alone).
using KLUdpFileProgressHandler = std::function<void(int64_t tag, float fraction)>;
// (code, url, message): code 0 success, 1..5 failures (see messageForCode).
using KLUdpFileCompletionHandler = std::function<void(uint64_t code, const std::string& url, const std::string& msg)>;

inline constexpr const char* kKLUdpFileUploadOptions = "{\"cdn\":\"1\",\"https\":\"1\"}";

class KLUdpFileNetwork {
public:
    // `type` and `uid` are not used. Returns the library's upload id.
    static int64_t uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
        uint64_t type, const std::string& filepath, int32_t uid, KLUdpFileProgressHandler progressHandler,
        KLUdpFileCompletionHandler completionHandler);
    static void cancelUpload(int64_t uploadId);

    // The library's finish code as the caller sees it: 0..5 as they are, anything else 3.
    static uint64_t codeForLibraryCode(uint32_t code);
    static std::string messageForCode(uint64_t code);
    // sent / total as a float, a total of 0 counted as 1, capped at 0.99.
    static float fractionForProgress(uint64_t total, uint64_t sent);
};
