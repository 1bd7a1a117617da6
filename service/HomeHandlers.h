#pragma once
// The service's side of the home page:
//
//   "translate.Interpreter.User.setiInterpreterOrder" {"order_state": "1"|"2"|1|2}
//       stores the order-taking state (1 taking orders, 2 stopped) of the link's signed-in
//       interpreter, which the profile then reports; {} on success. Another or a missing
//       value -> kBadOrderState "order_state must be 1 or 2", nothing stored; a link not
//       signed in -> 401.
#include <cstdint>
#include <optional>

#include "service/LocalService.h"

namespace svc {

inline constexpr const char* kSetInterpreterOrderInterface = "translate.Interpreter.User.setiInterpreterOrder";
inline constexpr int64_t kBadOrderState = 400;

void registerHomeHandlers(LocalService& service);
// The state stored for `uid` by the interface (nil when it never stored one).
std::optional<int> storedOrderState(const LocalService& service, uint64_t uid);

}  // namespace svc
