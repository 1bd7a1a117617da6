#pragma once
// The control call that signs a user out as if they had signed in on another device, so a
// person running the app can watch its kick-out:
//   POST /control/kick-out {"uid":N}                    the IM link reports the other
//        device, then the signed-out state (2)
//   POST /control/kick-out {"uid":N,"code":100010|110111,"interface":"a.b"}
//        also answers that interface (default "translate.UserPublic.getVersion", which the
//        app asks whenever it becomes active) with the code, until /control/clear.
#include <utility>

#include <nlohmann/json.hpp>

namespace svc {

class LocalService;

// (HTTP status, JSON body) for the control call's body.
std::pair<int, nlohmann::json> kickOutControl(LocalService& service, const nlohmann::json& body);

}  // namespace svc
