#pragma once
// The threading rule of the UI layer and of the app's controllers: their entry points run on
// the main thread (the one bound to the main run loop), and a debug build checks it. A
// call from another thread is a fault in the caller, never something to work around: the
// check names the entry point and, unless a handler is installed, logs it and aborts, so
// that the fault shows where it happens rather than as a torn view tree later. Release
// builds compile the check away.
#include <functional>

namespace fnd {

#ifndef NDEBUG
inline constexpr bool kMainThreadChecked = true;
// Reports a call of `where` (an entry point's name, a literal) off the main thread.
void assertMainThread(const char* where);
#else
inline constexpr bool kMainThreadChecked = false;
inline void assertMainThread(const char*) {}
#endif

// Called with the entry point's name on each violation (any thread). Null restores the
// default (log, then abort). Returns the handler it replaces. Tests install a recorder.
using MainThreadViolationHandler = std::function<void(const char* where)>;
MainThreadViolationHandler setMainThreadViolationHandler(MainThreadViolationHandler handler);

}  // namespace fnd
