#pragma once
// How many tasks the main queue has run (posted work and timers alike): a host that draws
// only when something changed compares it between frames. And the work still to come,
// for a caller that waits until nothing is left that would change the screen. Any thread.
#include <cstdint>
#include <optional>

namespace fnd {

uint64_t mainQueueTasksRun();
// Tasks posted to the main queue that have not finished yet.
uint64_t mainQueueTasksPending();
// Tasks queued or running on serial, concurrent and global queues.
uint64_t backgroundTasksPending();
// Seconds until the earliest delayed call (fnd::after) or timer that has not fired yet is
// due, on the clock in use (0 when one is overdue); nullopt when none waits.
std::optional<double> secondsUntilNextTimer();

// A host that sleeps until something happens (the window host waiting for its window's
// events) installs a waker: it is called, on the posting thread, after every task posted to
// the main queue and by wakeMainQueueHost(), so that work from other threads (a timer that
// fired, a reply read from a socket) ends the sleep. It must be cheap and thread-safe;
// nullptr removes it.
void setMainQueueWaker(void (*waker)());
void wakeMainQueueHost();

}  // namespace fnd
