#pragma once
// The service's side of sending a chat message: "customer.visitor.msg.send".
//
// Parameters: "content" (the message's content JSON as text, an object with a "type") and
// "pro_msg_id" (the client's message id). The answer's data carries the server message id
// "msgid", the conversation record id "recordid", the accepted time "time" (Unix seconds)
// and the client id echoed as "promsgid". A repeat of the same client id from the same
// sender is answered with the first answer again, so a resent message is stored once.
// A link without a uid is refused (401); missing or malformed parameters give 400.
#include "service/LocalService.h"

namespace svc {

void registerSendHandlers(LocalService& service);

}  // namespace svc
