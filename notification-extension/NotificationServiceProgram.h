#pragma once
// The extension's own program:
//   notification-service --payload FILE [--delivered STATE.json] [--expire-after S] [--identifier ID]
// runs NotificationService on the remote payload in FILE against a notification centre
// kept in STATE.json ({"delivered": [notification, ...]}, oldest first), prints the
// handed-back content as one line of JSON, writes the delivered list back (what is left
// after the removals, then the new notification) and exits 0.
// Runs on one state file take turns: each holds an exclusive flock on "STATE.json.lock"
// from reading the state to writing it back, and writes it whole (a 0600 temporary file
// renamed over it). A state file that is not a delivered list is moved aside to
// "STATE.json.corrupt-<time>-<pid>" (said on stderr) and a new one started: the
// notification is still delivered.
// Exit 2 with a message on stderr for bad arguments, an unreadable payload, a payload
// over 4096 bytes or one that is not a JSON object; the state file is then left as it
// was. Exit 1 when the state file cannot be locked, read, moved aside or written.
// The calling thread must be bound to the main run loop; time is real.
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "NotificationContent.h"

namespace notif {

// The delivered list of a state file's text; nullopt (and why, in `reason`) when the text
// is not one.
std::optional<std::vector<Notification>> deliveredFromStateText(const std::string& text, std::string* reason = nullptr);
// The state file's text for a delivered list (texts that are not UTF-8 get replacement
// characters).
std::string stateTextOfDelivered(const std::vector<Notification>& delivered);

// `args` without the program name.
int runNotificationServiceProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace notif
