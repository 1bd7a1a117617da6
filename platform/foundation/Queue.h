#pragma once
// Dispatch queues on Boost.Asio: serial queues with labels, concurrent queues,
// global queues by priority, delayed calls and repeating timers.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace fnd {

using Task = std::function<void()>;

class DispatchQueue {
public:
    virtual ~DispatchQueue() = default;
    virtual void async(Task task) = 0;
    // Runs the task on the queue and waits for it (never call from the same serial queue).
    virtual void sync(Task task) = 0;
    virtual const std::string& label() const = 0;
    // True when the calling code runs on this queue.
    virtual bool isCurrent() const = 0;
    // Blocks until no task is queued or running on this queue.
    virtual void waitIdle() = 0;
    // A callable that queues a task here and keeps the queue alive while it is held
    // (used by delayed calls and timers, which may outlive the caller's reference).
    virtual std::function<void(Task)> poster();
};

// One task at a time, in order.
class SerialQueue : public DispatchQueue {
public:
    explicit SerialQueue(std::string label);
    ~SerialQueue() override;
    void async(Task task) override;
    void sync(Task task) override;
    const std::string& label() const override;
    bool isCurrent() const override;
    void waitIdle() override;
    std::function<void(Task)> poster() override;
private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Tasks may run at once on the shared worker pool.
class ConcurrentQueue : public DispatchQueue {
public:
    explicit ConcurrentQueue(std::string label);
    ~ConcurrentQueue() override;
    void async(Task task) override;
    void sync(Task task) override;
    const std::string& label() const override;
    bool isCurrent() const override;
    void waitIdle() override;
    std::function<void(Task)> poster() override;
private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

enum class QueuePriority { High, Default, Low, Background };

// Process-wide concurrent queues.
DispatchQueue& globalQueue(QueuePriority priority = QueuePriority::Default);
// The main queue as a DispatchQueue (async = RunLoop::main().post).
DispatchQueue& mainQueue();

// Runs `task` on `queue` after `seconds` (virtual seconds under the virtual clock).
void after(double seconds, DispatchQueue& queue, Task task);
// Shorthand: on the main queue.
void after(double seconds, Task task);

// A repeating (or one-shot) timer; stops when invalidated or destroyed.
class Timer {
public:
    // Fires first after `interval`, then every `interval` when `repeats`.
    static std::shared_ptr<Timer> schedule(double interval, bool repeats, Task task,
                                           DispatchQueue& queue = mainQueue());
    ~Timer();
    void invalidate();
    bool isValid() const;
    double interval() const;
private:
    Timer() = default;
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

// Once-only guard: `once(flag, task)` runs the task the first time only, from any thread;
// other callers wait until it has run.
using OnceFlag = std::once_flag;
inline void once(OnceFlag& flag, const Task& task) { std::call_once(flag, task); }

// Waits for every background queue (serial, concurrent, global) to go idle.
void waitAllQueuesIdle(double timeoutSeconds = 5.0);

}  // namespace fnd
