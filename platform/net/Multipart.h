#pragma once
// A multipart/form-data body, built part by part in memory.
#include <optional>
#include <string>
#include <string_view>

namespace net {

class MultipartFormData {
public:
    MultipartFormData();

    void appendPartWithFileData(std::string_view data, const std::string& name,
                                const std::string& fileName, const std::string& mimeType);
    // Reads the file into a part. When it cannot be read the form records an error and
    // the request that carries it fails instead of sending an empty file.
    bool appendPartWithFilePath(const std::string& path, const std::string& name,
                                const std::string& fileName, const std::string& mimeType);
    void appendPartWithFormData(std::string_view data, const std::string& name);

    const std::string& boundary() const { return boundary_; }
    std::string contentType() const;  // "multipart/form-data; boundary=..."
    std::string body() const;         // every part and the closing boundary
    const std::optional<std::string>& error() const { return error_; }

private:
    std::string boundary_;
    std::string parts_;
    std::optional<std::string> error_;
};

}  // namespace net
