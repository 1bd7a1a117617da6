/*
 * Builds a multipart/form-data body in memory from one random boundary made at construction. Each
 * append adds a delimited part to a running buffer, and body() adds the closing delimiter. Because
 * the boundary is per object, contentType() and body() must come from the same instance.
 */
#include "net/Multipart.h"

#include <fstream>
#include <iterator>
#include <random>
#include <sstream>

namespace net {

namespace {

// Quotes in a parameter would end it early; they are the one character that must go.
std::string quoteSafe(const std::string& s) {
    std::string out;
    for (char c : s) {
        // Carriage returns and line feeds become spaces too, so a name cannot end the
        // Content-Disposition line and start a header of its own.
        if (c == '"') out += "%22";
        else if (c == '\r' || c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

}  // namespace

MultipartFormData::MultipartFormData() {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    char buf[40];
    // Two random 32-bit values as eight hex digits each, so the boundary is "Boundary+" followed
    // by 16 hex digits: 25 characters, well within the buffer.
    std::snprintf(buf, sizeof buf, "Boundary+%08X%08X", unsigned(gen() & 0xffffffffu), unsigned(gen() & 0xffffffffu));
    boundary_ = buf;
}

void MultipartFormData::appendPartWithFileData(std::string_view data, const std::string& name,
                                               const std::string& fileName, const std::string& mimeType) {
    parts_ += "--" + boundary_ + "\r\n";
    parts_ += "Content-Disposition: form-data; name=\"" + quoteSafe(name) + "\"; filename=\"" +
              quoteSafe(fileName) + "\"\r\n";
    parts_ += "Content-Type: " + mimeType + "\r\n\r\n";
    parts_.append(data.data(), data.size());
    parts_ += "\r\n";
}

bool MultipartFormData::appendPartWithFilePath(const std::string& path, const std::string& name,
                                               const std::string& fileName, const std::string& mimeType) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error_ = "cannot read the file " + path;
        return false;
    }
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // bad() catches a failed read, not end-of-file, so an empty file still becomes an empty part.
    if (in.bad()) {
        error_ = "cannot read the file " + path;
        return false;
    }
    appendPartWithFileData(data, name, fileName, mimeType);
    return true;
}

void MultipartFormData::appendPartWithFormData(std::string_view data, const std::string& name) {
    parts_ += "--" + boundary_ + "\r\n";
    parts_ += "Content-Disposition: form-data; name=\"" + quoteSafe(name) + "\"\r\n\r\n";
    parts_.append(data.data(), data.size());
    parts_ += "\r\n";
}

std::string MultipartFormData::contentType() const { return "multipart/form-data; boundary=" + boundary_; }

// The closing delimiter is added to a copy, so parts may still be appended and body() called
// again.
std::string MultipartFormData::body() const { return parts_ + "--" + boundary_ + "--\r\n"; }

}  // namespace net
