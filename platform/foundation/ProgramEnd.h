#pragma once
// How every program of the project ends. The worker pool behind the queues and timers is
// never joined, so a download, decode, recording or link task may still be running when
// `main` is done; the caches, registries and shared slots it reaches are plain statics. A
// program therefore never runs static destructors: once its orderly shutdown is over (its
// own objects gone, everything it writes flushed and closed), it calls `exitProgram`,
// which runs the steps registered here and leaves the process with every static in place.
//
//   int main(int argc, char** argv) { fnd::exitProgram(runProgram(argc, argv)); }
//
// `runProgram` holds what `main` held, so its locals still go, in order, before the exit.
#include <functional>

namespace fnd {

// A step of the end of the program that no destructor may be left to do: flushing a log,
// removing temporary folders. Steps run once, newest first, on the thread that ends the
// program; a program that ends through `std::exit` runs them too (from its exit handlers).
void atProgramEnd(std::function<void()> step);

// Runs the end steps, flushes the standard streams and ends the process with `status`
// without running static destructors or exit handlers. Under AddressSanitizer the leak
// check that would have run at exit runs first; ThreadSanitizer's exit report runs as
// usual (it sees the process end).
[[noreturn]] void exitProgram(int status);

}  // namespace fnd
