#pragma once
// Helpers of the HTTP request layer.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KLBaseRequest;

class KLNetworkUtils {
public:
    // MD5 of the text's UTF-8 bytes as 32 lower-case hex digits.
    static std::string md5StringFromString(const std::string& string);
    // The IANA name of the response's charset; "UTF-8" when it names none or one that
    // is not known.
    static std::string stringEncodingWithRequest(const KLBaseRequest& request);
    // True when the data is not empty and reads as resume data (a JSON object).
    static bool validateResumeData(const std::vector<uint8_t>& data);

    // The bytes decoded from the named encoding into UTF-8; nullopt when they are not
    // valid text in it.
    static std::optional<std::string> decodeString(const std::vector<uint8_t>& data, const std::string& encoding);
};
