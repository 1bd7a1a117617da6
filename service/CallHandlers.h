#pragma once
// Call records: a scripted customer asks for an interpreter, the service offers the call
// to every signed-in interpreter who takes orders (order state 1: as last switched, else
// as the profile says) with a call signal
// (handletype 1), and the first to answer (handletype 2) gets the room on the media
// relay, which the customer then joins with a real call client. Unanswered, the request
// expires (16 to those offered); answered, the others hear 16 too.
//
// The answer is checked: the answering side is the link's proven uid (the "id" parameter
// is not trusted) and must be an interpreter the record was offered to, "toid" must name
// the record's customer, and a record already taken (by another, or by the same
// interpreter before), cancelled, expired or ended is refused with a message that says
// which. Signals are taken only from a record's parties in their role (an answer from an
// interpreter it was offered to, naming its customer; anything else from the interpreter
// who took it), at most 4 KB each and 100 per sender: a refused signal is not kept, and
// one party's signals never use up another's. The answer's reply
// names the media service with the room's one-time secret ("SECRET@127.0.0.1:<port>",
// RtcRelay.h), which the customer's client joins with as well. The customer's client is
// let go when the record ends, when the interpreter's side leaves the room, or when it
// has not come 30 s after the answer.
//
// Signals 3 and 5 from the interpreter end the call (the customer leaves); 15 switches it
// to voice (the customer's camera goes off). Control routes (token-checked, bodies validated) play the customer:
//   POST /control/calls {"customer":N,"mediaType":0|1,"duration":S}
//        -> {"record_id":"R","offered":[uids]}
//   POST /control/call  {"record_id":"R","action":A,"text":"..."} where A is
//        "cancel" (5 to those offered), "hangup" (5, or "handletype":3 for "hung up"), "voice"
//        (15; the customer's camera goes off), "busy" (6) to the
//        interpreter; "drop" (the customer's client leaves, no signal); "notify" (the
//        customer's client sends "text"); "take" (another interpreter took the call and
//        the 16 to the others has not gone out yet: an answer crossing it); "video_on" /
//        "video_off" (the customer's client starts or stops sending its camera)
//   GET  /control/calls -> [{"record_id","customer","state","interpreter","room_id","signals":[...],
//        "customer_frames": pictures the customer's client received from the interpreter,
//        "customer_client": whether the customer's client still lives}]
//   POST /control/call-requests {"uid":N,"requests":[{"customer":C,"time":T,"duration":D,
//        "nickname":"...","profile_photo":"..."}]} -> {"record_ids":[...]}
//        seeds pending requests offered to interpreter N alone, without a signal: "time"
//        (Unix seconds, default now) is when each started, "duration" (1 to 86400 s) how
//        long it stays open; nickname and photo default to the customer's, when known.
//
// "translate.Interpreter.Call.getCallInterpreterList" {"current":"P","rowCount":"R"} answers
// {"list":[{"user_id","nickname","profile_photo","time","duration","record_id"}],"total":N}:
// the requests still open that were offered to the link's uid, newest first, page P
// (1-based) of R rows (1 to 100). Paging values that are not positive whole numbers (as
// numbers or decimal text) are refused with code 400 and a message naming the field.
// A pushed "mediaType" 1 means a video call request; what the app sends back is recorded.
//
// Thread-safe; expiry runs on the virtual clock in tests.
#include <cstdint>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace svc {

inline constexpr const char* kGetCallInterpreterListInterface = "translate.Interpreter.Call.getCallInterpreterList";

class LocalService;
class MessageHandlers;

class CallHandlers {
public:
    CallHandlers(LocalService& service, MessageHandlers& messages);
    ~CallHandlers();
    CallHandlers(const CallHandlers&) = delete;
    CallHandlers& operator=(const CallHandlers&) = delete;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace svc
