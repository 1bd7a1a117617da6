#pragma once
// The control routes of the calls' media relay (LocalService::rtcRelay()):
//   POST /control/rtc-netstat {"uid":N,"state":0-3} -> {"ok":true,"delivered":n}
//   POST /control/rtc-room    {"room":N (not 0),"uids":[N,...] (optional)}
//        -> {"ok":true,"address":"SECRET@127.0.0.1:<port>"} (what the room's clients join with)
//   GET  /control/rtc         -> {"address":"127.0.0.1:<port>"}
// A body with a missing or wrongly typed field -> 400.
#include "service/LocalService.h"

namespace svc {

void registerRtcHandlers(LocalService& service);

}  // namespace svc
