#pragma once
// The service's side of the app shell's requests:
//
//   "translate.UserPublic.getVersion" (no parameters): {"is_renewal", "version", "content",
//       "url"}; "is_renewal" 0 no update (the default), 1 an optional update, 2 a forced
//       one. Scripted per service with setVersionAnswer.
//   "qmr.VirtualPhone.callPhone" {"connect_uid"}: a virtual number for calling the contact,
//       {"middleNumber": "<digits>"}; a link without a uid is refused (401), a missing or
//       non-positive contact gives 400.
#include <string>

#include "service/LocalService.h"

namespace svc {

inline constexpr const char* kGetVersionInterface = "translate.UserPublic.getVersion";
inline constexpr const char* kCallPhoneInterface = "qmr.VirtualPhone.callPhone";

enum class VersionUpdate { None = 0, Optional = 1, Forced = 2 };

void registerShellHandlers(LocalService& service);
// What the version request answers from now on.
void setVersionAnswer(LocalService& service, VersionUpdate update, const std::string& version = "2.0.0",
                      const std::string& content = "", const std::string& url = "");

}  // namespace svc
