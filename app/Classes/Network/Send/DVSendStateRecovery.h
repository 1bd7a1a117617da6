#pragma once
// Sends a kill left without an answer. A message the app was sending when it was killed
// may have reached the service: at the next start it is not simply failed, but the service
// is asked (by the messages' guids, the client ids it keyed them by) which of them it
// accepted, and those are shown as sent with the service's ids. The rest stay failed and
// may be resent; a resend of one the service did accept is answered as the first send was.
//
// remember() runs at start before the leftover sends are failed; the question goes out
// after the next IM sign-in, once. Main thread only.
#include <string>
#include <vector>

#include "foundation/NotificationCenter.h"

class DVSendStateRecovery {
public:
    static DVSendStateRecovery& shared();

    // Takes the guids of the own messages still sending or queued, to ask about after sign-in.
    void remember();
    // The guids waiting for the next sign-in (tests).
    const std::vector<std::string>& waiting() const { return waiting_; }

private:
    DVSendStateRecovery() = default;
    void ask();

    std::vector<std::string> waiting_;
    fnd::ObserverToken signedIn_;
};
