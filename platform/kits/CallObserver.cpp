/*
 * Holds the phone-line call count in one process-wide atomic, readable and settable from any
 * thread.
 */
#include "kits/CallObserver.h"

#include <atomic>

namespace kits {

namespace {
std::atomic<size_t> gCalls{0};
}

size_t CallObserver::callCount() { return gCalls.load(); }
void CallObserver::setCallCountForTesting(size_t count) { gCalls.store(count); }

}  // namespace kits
