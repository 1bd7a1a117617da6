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
// The state file holds only what its reader reads back: compact JSON, one notification a
// line, at most kMaxStateBytes (the oldest go first past it, as past the centre's count).
// A notification whose payload nests deeper than the file can hold is kept without those
// payload fields; one that still does not fit in kMaxStateEntryBytes is shown but not kept
// (both said on stderr). So no payload can make the file unreadable or push out all else.
// Exit 2 with a message on stderr for bad arguments, an unreadable payload, a payload
// over 4096 bytes or one that is not a JSON object; the state file is then left as it
// was. Exit 1 when the state file cannot be locked, read, moved aside or written.
// The calling thread must be bound to the main run loop; time is real.
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "NotificationContent.h"

namespace notif {

// Bounds of the state file. An entry is at most a 4 KB payload a few times over (title and
// body repeat it, numbers may grow when written), so a hundred of them fit in the file and
// only an entry that no payload makes is ever refused.
inline constexpr size_t kMaxStateBytes = size_t{1} << 20;
inline constexpr size_t kMaxStateEntryBytes = size_t{64} << 10;

// What writing a delivered list left out.
struct StateWriteNotes {
    std::vector<std::string> reduced;  // identifiers kept without payload fields too deep or large
    std::vector<std::string> notKept;  // identifiers of notifications too large to keep at all
    size_t droppedForBytes = 0;        // oldest left out to stay within kMaxStateBytes
};

// The delivered list of a state file's text; nullopt (and why, in `reason`) when the text
// is not one. Reads every layout the program has written (indented or compact).
std::optional<std::vector<Notification>> deliveredFromStateText(const std::string& text, std::string* reason = nullptr);
// The state file's text for a delivered list (texts that are not UTF-8 get replacement
// characters), within the bounds above; deliveredFromStateText reads back every
// notification it holds.
std::string stateTextOfDelivered(const std::vector<Notification>& delivered, StateWriteNotes* notes = nullptr);

// `args` without the program name.
int runNotificationServiceProgram(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace notif
