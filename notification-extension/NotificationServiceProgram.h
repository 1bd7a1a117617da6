#pragma once
// The extension's own program:
//   notification-service --payload FILE [--delivered STATE.json] [--expire-after S] [--identifier ID]
// runs NotificationService on the remote payload in FILE against a notification centre
// kept in STATE.json ({"delivered": [notification, ...]}, oldest first), prints the
// handed-back content as one line of JSON, writes the delivered list back (what is left
// after the removals, then the new notification) and exits 0.
// Exit 2 with a message on stderr for bad arguments, an unreadable file or bad JSON; the
// state file is then left as it was. Exit 1 when the state file cannot be written.
// The calling thread must be bound to the main run loop; time is real.
#include <iosfwd>
#include <string>
#include <vector>

namespace notif {

// `args` without the program name.
int runNotificationServiceProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace notif
