#pragma once
// The service's side of sending a chat message: "customer.visitor.msg.send".
//
// Parameters: "content" (the message's content JSON as text, an object with a "type") and
// "pro_msg_id" (the client's message id). The answer's data carries the server message id
// "msgid", the conversation record id "recordid", the accepted time "time" (Unix seconds)
// and the client id echoed as "promsgid". A repeat of the same client id from the same
// sender is answered with the first answer again, so a resent message is stored once.
// A link without a uid is refused (401); missing or malformed parameters give 400.
// With a data folder the accepted client ids are kept in the store, so this holds across
// restarts of the service too.
//
// "customer.visitor.msg.sendState": "pro_msg_ids", an array of at most 200 client ids of
// the sender's. The answer's data "sent" lists those the service has accepted, each with
// "promsgid", "msgid", "recordid" and "time" as the send's answer gave them; ids it never
// accepted are left out. The app asks at start for the sends a kill left unanswered.
//
// The conversation is the one the request names as "srcid" (the app sends the chat it was
// typed in); a request without one is filed under the keeper's own conversation (the
// sender's customer-service conversation).
#include <cstdint>
#include <functional>
#include <string>

#include "service/LocalService.h"

namespace svc {

// Told once per accepted message (never for a repeat): sender, the conversation the
// request named (0: none), parsed content object, client id and time. It files the message
// and answers its server id, taken from the conversation's sequence so that ids grow with
// time in both directions (0: the handler's own counter). Runs on the service's network
// thread.
using SentKeeper = std::function<int64_t(uint64_t uid, uint64_t gid, const Json& content,
                                         const std::string& proMsgId, int64_t time)>;

inline constexpr const char* kSendStateInterface = "customer.visitor.msg.sendState";
inline constexpr size_t kMaxSendStateIds = 200;

void registerSendHandlers(LocalService& service, SentKeeper keeper = {});

}  // namespace svc
