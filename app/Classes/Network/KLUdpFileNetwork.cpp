/*
 * Adapts the IM library's file client to the app's handlers. A path outside the app home is
 * replaced by an empty one. Library progress becomes a capped fraction, and library finish codes
 * become the caller's codes and messages.
 */
#include "KLUdpFileNetwork.h"

#include "foundation/AppHome.h"
#include "imlink/FileClient.h"

// For example, library code 7 becomes 3, which has no case of its own in messageForCode and so
// gets that function's default message.
uint64_t KLUdpFileNetwork::codeForLibraryCode(uint32_t code) { return code <= 5 ? code : 3; }

std::string KLUdpFileNetwork::messageForCode(uint64_t code) {
    switch (code) {
        case 0: return "";
        case 1: return "连接文件服务器失败";
        case 2: return "读取文件失败";
        case 4: return "文件大小异常";
        case 5: return "文件服务器失败";
        default: return "文件上传超时";
    }
}

float KLUdpFileNetwork::fractionForProgress(uint64_t total, uint64_t sent) {
    // For example, total 200 with 199 sent gives 0.995, which is capped to 0.99; a total of 0
    // divides by 1, so 0 sent gives 0.
    float fraction = static_cast<float>(sent) / static_cast<float>(total == 0 ? 1 : total);
    return fraction > 0.99f ? 0.99f : fraction;
}

int64_t KLUdpFileNetwork::uploadFileWithTypeFilepathUidProgressHandlerCompletionHandler(
    uint64_t /*type*/, const std::string& filepath, int32_t /*uid*/, KLUdpFileProgressHandler progressHandler,
    KLUdpFileCompletionHandler completionHandler) {
    im::FileClient::Progress progress = [progressHandler](uint64_t total, uint64_t sent, uint64_t tag) {
        if (progressHandler) progressHandler(static_cast<int64_t>(tag), fractionForProgress(total, sent));
    };
    im::FileClient::Finish finish = [completionHandler](uint32_t code, const std::string& url) {
        // The null check sits inside the lambda, so an upload given no completion handler still
        // runs; it just reports nothing.
        if (!completionHandler) return;
        uint64_t c = codeForLibraryCode(code);
        completionHandler(c, url, messageForCode(c));
    };
    // Only files inside the app's home ever leave the device, whatever path a stored or
    // forwarded message names; any other path fails as unreadable.
    const std::string checked = fnd::AppHome::contains(filepath) ? filepath : std::string();
    return im::FileClient::uploadFileProgressFinishOptions(checked, std::move(progress), std::move(finish),
                                                           kKLUdpFileUploadOptions);
}

void KLUdpFileNetwork::cancelUpload(int64_t uploadId) { im::FileClient::cancel(uploadId); }
