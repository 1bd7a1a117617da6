#pragma once
// The service's side of the profile and feedback pages:
//
//   "translate.Interpreter.User.setUserInfo" with exactly one of
//       {"profile_photo": a file this service hosts (its address)}
//       {"sex": "1"|"2"}
//       {"nickname": 1 to 20 UTF-16 units}
//     changes the signed-in interpreter's profile (getUserInfo then reports it); {} on
//     success. Anything else -> kBadUserInfo with the reason; a link not signed in -> 401.
//   "user.user.addFeedback" {"type": "0".."4", "note": 1 to 2000 UTF-16 units,
//       "pic"?: up to 10 hosted file addresses joined with ","}
//     keeps the feedback (feedbacks(), GET /control/feedback); {} on success; a bad field
//     -> kBadFeedback with the reason.
#include <cstdint>
#include <string>
#include <vector>

#include "service/LocalService.h"

namespace svc {

inline constexpr const char* kSetUserInfoInterface = "translate.Interpreter.User.setUserInfo";
inline constexpr const char* kAddFeedbackInterface = "user.user.addFeedback";
inline constexpr int64_t kBadUserInfo = 40010;
inline constexpr int64_t kBadFeedback = 40011;
inline constexpr size_t kMaxNicknameUnits = 20;
inline constexpr size_t kMaxFeedbackNoteUnits = 2000;
inline constexpr size_t kMaxFeedbackPictures = 10;

struct Feedback {
    uint64_t uid = 0;
    std::string type, note;
    std::vector<std::string> pictures;  // as sent, in order
};

void registerMineHandlers(LocalService& service);
// What the service kept, oldest first.
std::vector<Feedback> feedbacks(const LocalService& service);
// Length in UTF-16 units of UTF-8 text.
size_t utf16Units(const std::string& utf8);

}  // namespace svc
