#pragma once
// How many tasks the main queue has run (posted work and timers alike): a host that draws
// only when something changed compares it between frames. Any thread.
#include <cstdint>

namespace fnd {

uint64_t mainQueueTasksRun();

}  // namespace fnd
