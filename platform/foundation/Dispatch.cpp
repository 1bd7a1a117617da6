// The one translation unit that holds Boost.Asio: the clock seam, the main run loop,
// the worker pool behind serial/concurrent/global queues, delayed calls and timers.
//
// Shape:
// - Main queue: an io_context served only on the bound main thread (run, runUntil, drain).
// - Worker pool: one io_context run by a fixed set of threads; a serial queue is a strand
//   on it, a concurrent queue posts straight to it.
// - Real timers: steady_timers on the worker pool; on expiry they queue their task.
// - Virtual timers: a list ordered by (due, sequence) that only Clock::advance fires.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <exception>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>

#include "foundation/Clock.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"

namespace asio = boost::asio;

namespace fnd {
namespace {

using SteadyClock = std::chrono::steady_clock;

// ---------------------------------------------------------------------------------------
// Task bookkeeping

// Counts tasks queued or running; waiters block until it reaches zero.
struct Counter {
    // Guards pending and pairs with cv: inc and dec change the count under it, and both waitZero
    // overloads sleep on cv until dec brings the count to zero.
    std::mutex m;
    std::condition_variable cv;
    int64_t pending = 0;

    void inc() {
        std::lock_guard<std::mutex> lk(m);
        ++pending;
    }
    void dec() {
        std::lock_guard<std::mutex> lk(m);
        // Clamps at zero, so an extra dec never leaves pending below zero. Every waiter is woken
        // because several threads may block on one counter at once (waitIdle, runUntilIdle,
        // waitAllQueuesIdle).
        if (--pending <= 0) {
            pending = 0;
            cv.notify_all();
        }
    }
    int64_t value() {
        std::lock_guard<std::mutex> lk(m);
        return pending;
    }
    // True when idle before the deadline.
    bool waitZero(SteadyClock::time_point deadline) {
        std::unique_lock<std::mutex> lk(m);
        // wait_until returns the predicate's value at the deadline, so a counter that reached zero
        // just as time ran out still reports idle.
        return cv.wait_until(lk, deadline, [&] { return pending == 0; });
    }
    void waitZero() {
        std::unique_lock<std::mutex> lk(m);
        cv.wait(lk, [&] { return pending == 0; });
    }
};

// Every background task (serial, concurrent and global queues).
Counter& backgroundCounter() {
    // Allocated with new and never freed, like the other singletons here, so tasks that finish
    // while statics are torn down still find it.
    static Counter* c = new Counter;
    return *c;
}

// When each real-clock delayed call and timer that has not fired yet is due. An entry
// leaves only after its task was queued, so the work is always counted somewhere.
struct TimerDues {
    std::mutex m;
    // A multiset because two timers can share a due time. Each add returns its own iterator, so
    // remove erases exactly that timer's entry and not another with the same due.
    std::multiset<SteadyClock::time_point> dues;
    using Entry = std::multiset<SteadyClock::time_point>::iterator;

    Entry add(SteadyClock::time_point due) {
        std::lock_guard<std::mutex> lk(m);
        return dues.insert(due);
    }
    void remove(Entry e) {
        std::lock_guard<std::mutex> lk(m);
        dues.erase(e);
    }
    std::optional<SteadyClock::time_point> earliest() {
        std::lock_guard<std::mutex> lk(m);
        // Empty means no real-clock delayed call or timer is waiting; secondsUntilNextTimer then
        // reports nullopt.
        if (dues.empty()) return std::nullopt;
        return *dues.begin();
    }
};

TimerDues& timerDues() {
    static TimerDues* d = new TimerDues;
    return *d;
}

// The queue whose task runs on this thread (nullptr outside queue tasks).
thread_local const void* tlsCurrentQueue = nullptr;

struct CurrentQueueScope {
    const void* saved;
    // Restoring the saved value instead of clearing it makes the outer queue current again once an
    // inner scope on the same thread ends.
    explicit CurrentQueueScope(const void* q) : saved(tlsCurrentQueue) { tlsCurrentQueue = q; }
    ~CurrentQueueScope() { tlsCurrentQueue = saved; }
};

void runGuarded(const Task& task, const char* where) {
    // An empty task is skipped. Any exception is printed to stderr with `where` and swallowed, so
    // a throwing task never unwinds into the run loop or a worker thread, and the counter
    // decrements that follow the call still happen.
    if (!task) return;
    try {
        task();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fnd: uncaught exception in a task on %s: %s\n", where, e.what());
    } catch (...) {
        std::fprintf(stderr, "fnd: uncaught exception in a task on %s\n", where);
    }
}

// ---------------------------------------------------------------------------------------
// Worker pool

struct WorkerPool {
    asio::io_context ctx;
    // The work guard keeps ctx.run() from returning while no handler is queued, so the pool
    // threads wait for work instead of exiting.
    asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
    std::vector<std::thread> threads;

    WorkerPool() {
        // hardware_concurrency may report 0; the max still gives 16 threads. With 8 cores n is 16,
        // with 12 cores it is 24.
        unsigned hw = std::thread::hardware_concurrency();
        // Generous: queue tasks may block (sync calls, blocking I/O) without starving others.
        unsigned n = std::max(16u, 2 * hw);
        threads.reserve(n);
        for (unsigned i = 0; i < n; ++i) {
            threads.emplace_back([this] {
                for (;;) {
                    try {
                        // If a handler throws out of run(), the loop re-enters run() so the thread
                        // keeps serving; a normal return ends the thread.
                        ctx.run();
                        return;
                    } catch (...) {
                        // Handlers already guard their tasks; keep serving.
                    }
                }
            });
        }
    }
};

// Never destroyed: queues and timers may still be used while statics are torn down.
WorkerPool& workerPool() {
    static WorkerPool* p = new WorkerPool;
    return *p;
}

// ---------------------------------------------------------------------------------------
// Main loop

const std::thread::id kInitialThread = std::this_thread::get_id();

struct MainLoop {
    asio::io_context ctx;
    asio::executor_work_guard<asio::io_context::executor_type> guard{ctx.get_executor()};
    // Asked on every dispatch and wait: read without a lock.
    std::atomic<std::thread::id> thread{kInitialThread};
    std::atomic<bool> stopRequested{false};
    // Bumped only by tasks that went through RunLoop::post; tasks that dispatch or sync run inline
    // on the main thread are not counted.
    std::atomic<uint64_t> tasksRun{0};
    // Counts main-queue tasks posted and not yet finished; an off-main waitIdle blocks on it.
    Counter counter;

    std::thread::id boundThread() const { return thread.load(std::memory_order_acquire); }
};

MainLoop& mainLoop() {
    static MainLoop* l = new MainLoop;
    return *l;
}

// ---------------------------------------------------------------------------------------
// Virtual clock and its timers

struct VirtualClock {
    std::mutex m;
    std::atomic<bool> on{false};
    std::atomic<uint64_t> generation{0};
    double unixStart = 1700000000.0;
    double elapsed = 0.0;
    // Increases with every scheduled virtual timer, so timers with the same due keep their
    // scheduling order: two calls for due 5.0 get keys (5.0, 7) and (5.0, 8) and fire in that
    // order.
    uint64_t seq = 0;
    // (due elapsed seconds, sequence) → fire. Firing queues work; it never runs the task inline.
    std::map<std::pair<double, uint64_t>, std::function<void()>> timers;
    std::atomic<bool> offsetFixed{false};
    std::atomic<int32_t> fixedOffset{0};
};

VirtualClock& vclock() {
    static VirtualClock* v = new VirtualClock;
    return *v;
}

// Virtual monotonic time is this base plus elapsed, so it reads 100000 right after useVirtual and
// moves only when virtual time is advanced.
constexpr double kVirtualMonotonicBase = 100000.0;

void scheduleVirtualAt(double dueElapsed, std::function<void()> fire) {
    auto& v = vclock();
    std::lock_guard<std::mutex> lk(v.m);
    v.timers.emplace(std::make_pair(dueElapsed, ++v.seq), std::move(fire));
}

double virtualElapsed() {
    auto& v = vclock();
    std::lock_guard<std::mutex> lk(v.m);
    return v.elapsed;
}

// Moves virtual time to elapsed + seconds, firing due timers in order. Returns how many fired.
size_t advanceVirtual(double seconds) {
    auto& v = vclock();
    size_t fired = 0;
    std::unique_lock<std::mutex> lk(v.m);
    // The test is false for negative values and NaN alike, so virtual time never moves backwards.
    if (!(seconds >= 0)) seconds = 0;  // also NaN
    const double target = v.elapsed + seconds;
    for (;;) {
        auto it = v.timers.begin();
        // The map is ordered by (due, sequence), so begin is the earliest. It is re-read each
        // turn, so a timer that a firing callback schedules at or before target fires in the same
        // call.
        if (it == v.timers.end() || it->first.first > target) break;
        // Time jumps to each timer's due before it fires, so Clock::now inside the fire reads that
        // due; an overdue timer does not move time back. Example: elapsed 10, advance(5), timers
        // due 12 and 14: elapsed becomes 12, then 14, then 15 below.
        if (it->first.first > v.elapsed) v.elapsed = it->first.first;
        auto fire = std::move(it->second);
        v.timers.erase(it);
        // The lock is released while firing because a fire posts to queues and may schedule new
        // virtual timers, which take the same mutex.
        lk.unlock();
        if (fire) fire();
        ++fired;
        lk.lock();
    }
    if (target > v.elapsed) v.elapsed = target;
    return fired;
}

// ---------------------------------------------------------------------------------------
// The main queue as a DispatchQueue

class MainDispatchQueue final : public DispatchQueue {
public:
    void async(Task task) override { RunLoop::main().post(std::move(task)); }
    void sync(Task task) override;
    const std::string& label() const override { return label_; }
    bool isCurrent() const override { return isMainThread(); }
    // On the main thread it drains the queued tasks itself, since no other thread serves the main
    // queue and blocking on the counter there would never return. Elsewhere it blocks until the
    // main thread has run everything posted.
    void waitIdle() override {
        if (isMainThread()) {
            RunLoop::main().drain();
        } else {
            mainLoop().counter.waitZero();
        }
    }
    std::function<void(Task)> poster() override {
        return [](Task t) { RunLoop::main().post(std::move(t)); };
    }
private:
    std::string label_ = "com.apple.main-thread";
};

// Runs the task through `post` and blocks until it has run.
void syncVia(const std::function<void(Task)>& post, Task task) {
    // Shared ownership keeps the mutex and flag alive until both the waiting caller and the posted
    // task have let go, whichever finishes last.
    struct Done {
        std::mutex m;
        std::condition_variable cv;
        bool done = false;
    };
    auto done = std::make_shared<Done>();
    post([done, task = std::move(task)] {
        // done is set after runGuarded, which swallows exceptions, so a throwing task still
        // releases the caller. The caller stays blocked until some thread runs the posted task.
        runGuarded(task, "sync");
        std::lock_guard<std::mutex> lk(done->m);
        done->done = true;
        done->cv.notify_all();
    });
    std::unique_lock<std::mutex> lk(done->m);
    done->cv.wait(lk, [&] { return done->done; });
}

void MainDispatchQueue::sync(Task task) {
    // On the main thread the task runs inline: posting and waiting would block the only thread
    // that serves the main queue.
    if (isMainThread()) {
        runGuarded(task, "main");
        return;
    }
    syncVia([](Task t) { RunLoop::main().post(std::move(t)); }, std::move(task));
}

}  // namespace

// =======================================================================================
// Clock

double Clock::now() {
    auto& v = vclock();
    if (v.on.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lk(v.m);
        return v.unixStart + v.elapsed;
    }
    using namespace std::chrono;
    // Seconds since the system clock's epoch as a double, keeping the sub-second fraction.
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

double Clock::monotonic() {
    auto& v = vclock();
    if (v.on.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lk(v.m);
        return kVirtualMonotonicBase + v.elapsed;
    }
    using namespace std::chrono;
    // The steady clock's start is arbitrary, so only differences between readings carry meaning.
    return duration<double>(SteadyClock::now().time_since_epoch()).count();
}

void Clock::useVirtual(double unixStart) {
    auto& v = vclock();
    std::lock_guard<std::mutex> lk(v.m);
    v.unixStart = unixStart;
    v.elapsed = 0.0;
    // Timers left from an earlier virtual session are discarded; bumping the generation tells
    // their holders to arm again.
    v.timers.clear();
    v.on.store(true, std::memory_order_release);
    v.generation.fetch_add(1, std::memory_order_acq_rel);
}

void Clock::useReal() {
    auto& v = vclock();
    std::map<std::pair<double, uint64_t>, std::function<void()>> dropped;
    {
        std::lock_guard<std::mutex> lk(v.m);
        v.on.store(false, std::memory_order_release);
        // Swapping moves the pending virtual timers out under the lock and leaves the clock with
        // an empty map.
        dropped.swap(v.timers);
        v.generation.fetch_add(1, std::memory_order_acq_rel);
    }
    // `dropped` is destroyed outside the lock (its captures may be timers that lock again).
}

bool Clock::isVirtual() { return vclock().on.load(std::memory_order_acquire); }

uint64_t Clock::generation() { return vclock().generation.load(std::memory_order_acquire); }

void Clock::advance(double seconds) {
    // Does nothing on the real clock; real timers fire on their own.
    if (!isVirtual()) return;
    advanceVirtual(seconds);
}

int32_t Clock::utcOffsetAt(double unixSeconds) {
    auto& v = vclock();
    // A fixed offset set by a test wins for every time and bypasses the cache.
    if (v.offsetFixed.load(std::memory_order_acquire)) return v.fixedOffset.load();
    if (!(unixSeconds == unixSeconds)) unixSeconds = 0;  // NaN
    // Out-of-range times are clamped to fixed bounds before the cast, so time_t and localtime_r
    // get a bounded value.
    if (unixSeconds > 253402300799.0) unixSeconds = 253402300799.0;
    if (unixSeconds < -62135596800.0) unixSeconds = -62135596800.0;
    std::time_t t = static_cast<std::time_t>(unixSeconds);
    // The zone's offset is a function of the second; log lines ask many times a second.
    struct Cached {
        std::time_t second = 0;
        int32_t offset = 0;
        bool valid = false;
    };
    // One cached entry per thread, keyed by the whole second, so no lock is needed; a different
    // second replaces it.
    thread_local Cached cached;
    if (cached.valid && cached.second == t) return cached.offset;
    std::tm tm{};
    // If localtime_r fails the offset is 0 and nothing is cached.
    if (!localtime_r(&t, &tm)) return 0;
    // tm_gmtoff is seconds east of UTC, so a zone two hours ahead yields 7200.
    cached = Cached{t, static_cast<int32_t>(tm.tm_gmtoff), true};
    return cached.offset;
}

void Clock::setFixedUtcOffset(int32_t seconds) {
    auto& v = vclock();
    // The value is stored before the flag is raised with release, so a reader that sees the flag
    // through its acquire load also reads this offset.
    v.fixedOffset.store(seconds);
    v.offsetFixed.store(true, std::memory_order_release);
}

void Clock::clearFixedUtcOffset() { vclock().offsetFixed.store(false, std::memory_order_release); }

// =======================================================================================
// RunLoop

RunLoop& RunLoop::main() {
    static RunLoop* loop = new RunLoop;
    // Creates the main loop state along with the RunLoop, so the bound thread is recorded before
    // anyone asks for it.
    mainLoop();
    return *loop;
}

namespace {
// An atomic function pointer, loaded without a lock on every post; null means there is no host to
// wake.
std::atomic<void (*)()> gMainQueueWaker{nullptr};
}  // namespace

void setMainQueueWaker(void (*waker)()) { gMainQueueWaker.store(waker, std::memory_order_release); }

void wakeMainQueueHost() {
    if (auto waker = gMainQueueWaker.load(std::memory_order_acquire)) waker();
}

void RunLoop::post(Task task) {
    auto& l = mainLoop();
    // Counted before posting so a waiter never sees zero while the task sits in the queue; the
    // decrement comes only after the task and tasksRun update.
    l.counter.inc();
    asio::post(l.ctx, [task = std::move(task)] {
        runGuarded(task, "main");
        auto& loop = mainLoop();
        loop.tasksRun.fetch_add(1, std::memory_order_relaxed);
        loop.counter.dec();
    });
    // The host is woken after the post, so when it looks it already finds the task queued.
    wakeMainQueueHost();
}

void RunLoop::dispatch(Task task) {
    // On the bound thread the task runs at once, ahead of any tasks posted earlier and still
    // queued.
    if (isCurrentThread()) {
        runGuarded(task, "main");
    } else {
        post(std::move(task));
    }
}

void RunLoop::run() {
    auto& l = mainLoop();
    l.stopRequested.store(false);
    while (!l.stopRequested.load()) {
        // run_one blocks until one handler has run; stop's empty post makes a blocked call return
        // so the flag is checked again.
        l.ctx.run_one();
    }
    // Cleared on the way out so the next run starts without a stale stop.
    l.stopRequested.store(false);
}

void RunLoop::stop() {
    auto& l = mainLoop();
    l.stopRequested.store(true);
    asio::post(l.ctx, [] {});  // wakes run()
}

bool RunLoop::runUntil(const std::function<bool()>& pred, double timeoutSeconds) {
    auto& l = mainLoop();
    // Negative and NaN timeouts become 0, and the 1e7 cap keeps the duration cast within the
    // steady clock's range.
    if (!(timeoutSeconds >= 0)) timeoutSeconds = 0;
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(std::min(timeoutSeconds, 1e7)));
    const bool onMain = isCurrentThread();
    for (;;) {
        if (pred()) return true;
        auto now = SteadyClock::now();
        // pred is asked once more at the deadline, so a condition met by the last slice still
        // counts.
        if (now >= deadline) return pred();
        if (!onMain) {  // only the main thread serves the main queue: just wait
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // Slices of at most 5 ms recheck pred regularly even when no handler arrives; with 12 ms
        // left the slices are 5, 5 and 2 ms.
        auto slice = std::min<SteadyClock::duration>(deadline - now, std::chrono::milliseconds(5));
        l.ctx.run_one_for(slice);
    }
}

void RunLoop::drain() {
    auto& l = mainLoop();
    if (!isCurrentThread()) return;  // only the main thread serves the main queue
    // poll runs every ready handler without blocking and returns how many ran; it repeats because
    // handlers may post more, and stops after a pass that ran none.
    while (l.ctx.poll() > 0) {
    }
}

void RunLoop::runUntilIdle(double timeoutSeconds) {
    auto& l = mainLoop();
    if (!(timeoutSeconds >= 0)) timeoutSeconds = 0;
    const auto deadline =
        SteadyClock::now() + std::chrono::duration_cast<SteadyClock::duration>(
                                 std::chrono::duration<double>(std::min(timeoutSeconds, 1e7)));
    // Off the main thread only background tasks are waited for; main-queue tasks stay queued for
    // the main thread.
    if (!isCurrentThread()) {  // off the main thread: wait for the background queues only
        backgroundCounter().waitZero(deadline);
        return;
    }
    while (SteadyClock::now() < deadline) {
        size_t n = 0;
        while (size_t k = l.ctx.poll()) n += k;
        // advanceVirtual(0) fires only virtual timers already due at the current elapsed time; it
        // never moves virtual time.
        if (Clock::isVirtual()) n += advanceVirtual(0);
        if (n > 0) continue;
        // Idle is declared only when the main queue, due virtual timers and background queues are
        // all empty on a second look, since a background task may post to the main queue just as
        // it finishes.
        if (backgroundCounter().value() == 0) {
            // Nothing ran and nothing is busy: one more look for work that raced in.
            if (l.ctx.poll() == 0 && (!Clock::isVirtual() || advanceVirtual(0) == 0) &&
                backgroundCounter().value() == 0) {
                return;
            }
            continue;
        }
        // Background work is still running, so the loop waits up to 1 ms for main-queue tasks it
        // may post, then looks again.
        l.ctx.run_one_for(std::chrono::milliseconds(1));
    }
}

void RunLoop::bindToCurrentThread() {
    auto& l = mainLoop();
    // The release store pairs with the acquire load in boundThread; afterwards isMainThread is
    // true only on this thread.
    l.thread.store(std::this_thread::get_id(), std::memory_order_release);
}

uint64_t mainQueueTasksRun() { return mainLoop().tasksRun.load(std::memory_order_relaxed); }

uint64_t mainQueueTasksPending() { return static_cast<uint64_t>(mainLoop().counter.value()); }

uint64_t backgroundTasksPending() { return static_cast<uint64_t>(backgroundCounter().value()); }

std::optional<double> secondsUntilNextTimer() {
    if (Clock::isVirtual()) {
        auto& v = vclock();
        std::lock_guard<std::mutex> lk(v.m);
        if (v.timers.empty()) return std::nullopt;
        // Remaining virtual time to the earliest timer, never below zero: elapsed 3 and due 5 give
        // 2.
        return std::max(0.0, v.timers.begin()->first.first - v.elapsed);
    }
    auto due = timerDues().earliest();
    if (!due) return std::nullopt;
    // Entries leave TimerDues only after their task is queued, so an expired timer whose handler
    // has not run yet reports 0.
    return std::max(0.0, std::chrono::duration<double>(*due - SteadyClock::now()).count());
}

bool RunLoop::isCurrentThread() const { return mainLoop().boundThread() == std::this_thread::get_id(); }

bool isMainThread() { return RunLoop::main().isCurrentThread(); }

// =======================================================================================
// DispatchQueue

std::function<void(Task)> DispatchQueue::poster() {
    // This poster captures the queue itself, so it is valid only while the queue lives;
    // SerialQueue and ConcurrentQueue override it to capture their shared Impl instead.
    return [this](Task t) { async(std::move(t)); };
}

// ---------------------------------------------------------------------------------------
// SerialQueue

struct SerialQueue::Impl : std::enable_shared_from_this<SerialQueue::Impl> {
    std::string label;
    // Handlers posted to a strand run one at a time, in post order, on whichever pool thread is
    // free; that is what makes the queue serial.
    asio::strand<asio::io_context::executor_type> strand;
    Counter counter;

    explicit Impl(std::string l)
        : label(std::move(l)), strand(asio::make_strand(workerPool().ctx.get_executor())) {}

    void async(Task task) {
        counter.inc();
        backgroundCounter().inc();
        // Capturing shared_from_this keeps Impl alive until the task has run, even after the
        // SerialQueue itself is destroyed; the scope makes isCurrent true inside the task.
        asio::post(strand, [self = shared_from_this(), task = std::move(task)] {
            {
                CurrentQueueScope scope(self.get());
                runGuarded(task, self->label.c_str());
            }
            self->counter.dec();
            backgroundCounter().dec();
        });
    }
};

SerialQueue::SerialQueue(std::string label) : impl_(std::make_shared<Impl>(std::move(label))) {}
SerialQueue::~SerialQueue() = default;  // queued tasks keep the queue alive until they ran

void SerialQueue::async(Task task) { impl_->async(std::move(task)); }

void SerialQueue::sync(Task task) {
    // Inline when already on this queue: posting to the strand would wait behind the running task,
    // which is the caller itself.
    if (isCurrent()) {
        runGuarded(task, impl_->label.c_str());
        return;
    }
    auto impl = impl_;
    syncVia([impl](Task t) { impl->async(std::move(t)); }, std::move(task));
}

const std::string& SerialQueue::label() const { return impl_->label; }
// Compares against the Impl pointer, which is exactly what CurrentQueueScope stores while this
// queue's task runs.
bool SerialQueue::isCurrent() const { return tlsCurrentQueue == impl_.get(); }

void SerialQueue::waitIdle() {
    if (isCurrent()) return;  // would wait for itself
    // Waits for this queue's tasks only, not for other queues.
    impl_->counter.waitZero();
}

std::function<void(Task)> SerialQueue::poster() {
    auto impl = impl_;
    return [impl](Task t) { impl->async(std::move(t)); };
}

// ---------------------------------------------------------------------------------------
// ConcurrentQueue

struct ConcurrentQueue::Impl : std::enable_shared_from_this<ConcurrentQueue::Impl> {
    std::string label;
    Counter counter;

    explicit Impl(std::string l) : label(std::move(l)) {}

    void async(Task task) {
        counter.inc();
        backgroundCounter().inc();
        // Posted straight to the pool, so tasks may run in parallel and in any order.
        asio::post(workerPool().ctx, [self = shared_from_this(), task = std::move(task)] {
            {
                CurrentQueueScope scope(self.get());
                runGuarded(task, self->label.c_str());
            }
            self->counter.dec();
            backgroundCounter().dec();
        });
    }
};

ConcurrentQueue::ConcurrentQueue(std::string label) : impl_(std::make_shared<Impl>(std::move(label))) {}
ConcurrentQueue::~ConcurrentQueue() = default;

void ConcurrentQueue::async(Task task) { impl_->async(std::move(task)); }

void ConcurrentQueue::sync(Task task) {
    if (isCurrent()) {
        runGuarded(task, impl_->label.c_str());
        return;
    }
    auto impl = impl_;
    syncVia([impl](Task t) { impl->async(std::move(t)); }, std::move(task));
}

const std::string& ConcurrentQueue::label() const { return impl_->label; }
bool ConcurrentQueue::isCurrent() const { return tlsCurrentQueue == impl_.get(); }

void ConcurrentQueue::waitIdle() {
    if (isCurrent()) return;
    impl_->counter.waitZero();
}

std::function<void(Task)> ConcurrentQueue::poster() {
    auto impl = impl_;
    return [impl](Task t) { impl->async(std::move(t)); };
}

// ---------------------------------------------------------------------------------------
// Global and main queues

DispatchQueue& globalQueue(QueuePriority priority) {
    // One queue per priority, created once and never freed; an unlisted priority value falls back
    // to the default-priority queue.
    static ConcurrentQueue* queues[4] = {
        new ConcurrentQueue("com.apple.root.user-initiated-qos"),
        new ConcurrentQueue("com.apple.root.default-qos"),
        new ConcurrentQueue("com.apple.root.utility-qos"),
        new ConcurrentQueue("com.apple.root.background-qos"),
    };
    switch (priority) {
        case QueuePriority::High: return *queues[0];
        case QueuePriority::Default: return *queues[1];
        case QueuePriority::Low: return *queues[2];
        case QueuePriority::Background: return *queues[3];
    }
    return *queues[1];
}

DispatchQueue& mainQueue() {
    static MainDispatchQueue* q = new MainDispatchQueue;
    return *q;
}

// ---------------------------------------------------------------------------------------
// Delayed calls

namespace {
SteadyClock::duration toDuration(double seconds) {
    // Non-positive and NaN delays become zero, and the 1e9 cap keeps the cast within the steady
    // clock's range.
    if (!(seconds > 0)) return SteadyClock::duration::zero();
    seconds = std::min(seconds, 1e9);
    return std::chrono::duration_cast<SteadyClock::duration>(std::chrono::duration<double>(seconds));
}
}  // namespace

void after(double seconds, DispatchQueue& queue, Task task) {
    // The poster is taken now, so the task goes to the queue named at call time, whenever it
    // fires.
    auto post = queue.poster();
    if (!(seconds >= 0)) seconds = 0;
    if (Clock::isVirtual()) {
        double due = virtualElapsed() + seconds;
        scheduleVirtualAt(due, [post = std::move(post), task = std::move(task)]() mutable {
            post(std::move(task));
        });
        return;
    }
    const auto due = SteadyClock::now() + toDuration(seconds);
    // The handler captures the timer's shared_ptr, keeping the steady_timer alive until its wait
    // completes.
    auto timer = std::make_shared<asio::steady_timer>(workerPool().ctx, due);
    const auto entry = timerDues().add(due);
    timer->async_wait([timer, entry, post = std::move(post), task = std::move(task)](
                          const boost::system::error_code& ec) mutable {
        // On error, such as a cancelled wait, the task is dropped, but the due entry is still
        // removed.
        if (!ec) post(std::move(task));
        timerDues().remove(entry);
    });
}

void after(double seconds, Task task) { after(seconds, mainQueue(), std::move(task)); }

// ---------------------------------------------------------------------------------------
// Timer

struct Timer::Impl : std::enable_shared_from_this<Timer::Impl> {
    double interval = 0;
    bool repeats = false;
    Task task;
    std::function<void(Task)> post;
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};  // a one-shot timer that fired

    std::mutex m;
    std::unique_ptr<asio::steady_timer> timer;  // real clock only
    SteadyClock::time_point next;
    std::optional<TimerDues::Entry> due;  // while a wait is armed

    void fireOnce() {
        // cancelled is checked both here and when the posted task runs, so an invalidate in
        // between still stops the task; self keeps Impl alive until then.
        if (cancelled.load()) return;
        // Marks a one-shot finished as soon as it fires, so isValid turns false before the posted
        // task runs.
        if (!repeats) finished.store(true);
        auto self = shared_from_this();
        post([self] {
            if (!self->cancelled.load()) runGuarded(self->task, "timer");
        });
    }

    void startVirtual(double dueElapsed) {
        // The pending virtual fire holds only a weak reference; once every owner of Impl is gone,
        // it finds nothing and does nothing.
        std::weak_ptr<Impl> weak = shared_from_this();
        scheduleVirtualAt(dueElapsed, [weak, dueElapsed] {
            auto self = weak.lock();
            if (!self || self->cancelled.load()) return;
            self->fireOnce();
            // The next due follows the previous due, not elapsed, so there is no drift: interval 2
            // from 0 fires at 2, 4 and 6 during a single advance(7), each re-scheduled timer being
            // picked up by the same loop.
            if (self->repeats && !self->cancelled.load() && Clock::isVirtual()) {
                self->startVirtual(dueElapsed + self->interval);
            }
        });
    }

    // Caller holds m.
    void forgetDue() {
        if (due) timerDues().remove(*due);
        due.reset();
    }

    // Caller holds m.
    void armReal() {
        // The due is recorded before the wait is armed, so the pending fire counts in
        // secondsUntilNextTimer.
        timer->expires_at(next);
        due = timerDues().add(next);
        timer->async_wait([self = shared_from_this()](const boost::system::error_code& ec) {
            // The fire happens before m is taken; fireOnce only posts, so nothing runs under the
            // lock.
            if (!ec && !self->cancelled.load()) self->fireOnce();
            std::lock_guard<std::mutex> lk(self->m);
            self->forgetDue();
            if (ec || !self->repeats || self->cancelled.load()) return;
            auto now = SteadyClock::now();
            self->next += toDuration(self->interval);
            // Missed ticks are skipped: interval 1, next 10, handler running at 12.5 gives next
            // 11, which is behind, so the next fire is at 13.5.
            if (self->next < now) self->next = now + toDuration(self->interval);  // skip missed
            self->armReal();
        });
    }
};

std::shared_ptr<Timer> Timer::schedule(double interval, bool repeats, Task task, DispatchQueue& queue) {
    std::shared_ptr<Timer> t(new Timer());
    auto impl = std::make_shared<Impl>();
    if (!(interval >= 0)) interval = 0;
    // A repeating timer always moves time forward; with an interval of 0 a virtual repeat would be
    // re-scheduled at the same due and advanceVirtual would keep firing it.
    if (repeats) interval = std::max(interval, 0.0001);
    impl->interval = interval;
    impl->repeats = repeats;
    impl->task = std::move(task);
    impl->post = queue.poster();
    t->impl_ = impl;
    if (Clock::isVirtual()) {
        // The first virtual fire is interval after the current elapsed time; a one-shot with
        // interval 0 fires on the next advance or runUntilIdle.
        impl->startVirtual(virtualElapsed() + interval);
    } else {
        // armReal needs m held, and invalidate reads the timer under the same lock.
        std::lock_guard<std::mutex> lk(impl->m);
        impl->timer = std::make_unique<asio::steady_timer>(workerPool().ctx);
        impl->next = SteadyClock::now() + toDuration(interval);
        impl->armReal();
    }
    return t;
}

// Destroying the handle cancels the timer; handlers still holding Impl see cancelled and stop.
Timer::~Timer() { invalidate(); }

void Timer::invalidate() {
    if (!impl_) return;
    // The flag is set before the lock so handlers and posted tasks stop at once; cancel makes a
    // pending wait complete with an error, whose handler removes the due entry and does not
    // re-arm.
    impl_->cancelled.store(true);
    std::lock_guard<std::mutex> lk(impl_->m);
    if (impl_->timer) impl_->timer->cancel();
}

bool Timer::isValid() const {
    // Valid means neither invalidated nor a one-shot that has already fired.
    return impl_ && !impl_->cancelled.load() && !impl_->finished.load();
}

double Timer::interval() const { return impl_ ? impl_->interval : 0; }

// ---------------------------------------------------------------------------------------

void waitAllQueuesIdle(double timeoutSeconds) {
    if (!(timeoutSeconds >= 0)) timeoutSeconds = 0;
    // Waits only for background queues, not the main queue, and returns silently once the timeout
    // passes.
    backgroundCounter().waitZero(SteadyClock::now() + toDuration(std::min(timeoutSeconds, 1e7)));
}

}  // namespace fnd
