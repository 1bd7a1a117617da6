/*
 * Thin helpers over the foundation and net libraries: hashing used to name partial download files,
 * charset lookup for reply text, a shape check for resume records, and text decoding.
 */
#include "KLNetworkUtils.h"

#include "KLBaseRequest.h"
#include "foundation/Json.h"
#include "foundation/TextEncoding.h"
#include "net/Url.h"

std::string KLNetworkUtils::md5StringFromString(const std::string& string) { return net::md5Hex(string); }

std::string KLNetworkUtils::stringEncodingWithRequest(const KLBaseRequest& request) {
    auto response = request.response();
    // With no response yet, or one naming no charset, UTF-8 is used, as it is for a name the
    // lookup does not know.
    std::string name = response ? response->textEncodingName() : "";
    if (name.empty()) return "UTF-8";
    std::string iana = fnd::ianaEncodingName(name);
    return iana.empty() ? "UTF-8" : iana;
}

bool KLNetworkUtils::validateResumeData(const std::vector<uint8_t>& data) {
    if (data.empty()) return false;
    // Only the shape is checked: any JSON object passes, whatever keys it has.
    auto parsed = fnd::tryParseJson(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return parsed && parsed->is_object();
}

std::optional<std::string> KLNetworkUtils::decodeString(const std::vector<uint8_t>& data, const std::string& encoding) {
    return fnd::decodeText(data, encoding);
}
