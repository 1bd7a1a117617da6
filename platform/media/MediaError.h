#pragma once
// The error the media stand-ins (and the audio session) hand back: a domain, a code and a
// text the user may be shown. An empty domain means "no error".
#include <cstdint>
#include <string>

namespace media {

struct Error {
    std::string domain;
    int64_t code = 0;
    std::string localizedDescription;
    std::string localizedFailureReason = {};  // why, where the platform gives one

    explicit operator bool() const { return !domain.empty(); }
};

inline constexpr const char* kMediaErrorDomain = "media";

namespace ErrorCode {
inline constexpr int64_t Unsupported = -11;      // a setting the recorder cannot honour
inline constexpr int64_t CannotCreateFile = -12; // missing folder, no rights, disk full
inline constexpr int64_t EncoderFailed = -13;
inline constexpr int64_t NotPrepared = -14;
inline constexpr int64_t SourceUnreadable = -15; // the microphone's file cannot be read
inline constexpr int64_t NotAuthorized = -16;    // the user refused access to the device
inline constexpr int64_t SourceTooLong = -17;    // longer or larger than the caller allows
}  // namespace ErrorCode

}  // namespace media
