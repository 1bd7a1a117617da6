#pragma once
// The main run loop: one main queue served on the thread that runs the app (in tests,
// the test's own thread). Every screen, caller callback and main-thread notification
// goes through it.
#include <functional>

namespace fnd {

using Task = std::function<void()>;

class RunLoop {
public:
    static RunLoop& main();

    // Queues a task for the main thread (FIFO).
    void post(Task task);
    // Runs the task inline when already on the main thread, else posts it.
    void dispatch(Task task);

    // Serves the main queue until stop() (the app's own loop).
    void run();
    void stop();

    // Serves the main queue until pred() is true or `timeoutSeconds` of real time pass.
    // Returns pred()'s final value. Never advances the virtual clock.
    bool runUntil(const std::function<bool()>& pred, double timeoutSeconds = 5.0);
    // Runs every task queued now and everything they queue, until the main queue is empty.
    void drain();
    // drain(), and also wait for serial/concurrent queues to go idle, repeated until
    // nothing is left anywhere (background queues, the main queue, due virtual timers).
    void runUntilIdle(double timeoutSeconds = 5.0);

    // runUntil, drain and runUntilIdle serve the main queue only on the main thread;
    // elsewhere they only wait (runUntil polls pred; drain does nothing).

    // Binds the main queue to the calling thread (the test fixture and main() call it).
    void bindToCurrentThread();
    bool isCurrentThread() const;
};

// True on the thread bound to the main run loop.
bool isMainThread();

}  // namespace fnd
