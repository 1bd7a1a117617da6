/*
 * Checks the dispatch layer from the test thread, which is the main thread. RunLoop::main() and
 * mainQueue() hold work that runs only when the test serves it through drain, runUntil,
 * runUntilIdle or run. SerialQueue, ConcurrentQueue and the global queues run work on other
 * threads. Delayed calls and Timer are driven by Clock, which a test either leaves real or
 * switches with useVirtualClock, so that time moves only on Clock::advance. Due work is then
 * posted to the main queue, or to a given queue, and still has to be served before it runs.
 */
#include <atomic>
#include <cmath>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "foundation/Clock.h"
#include "foundation/MainQueueActivity.h"
#include "foundation/Queue.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {
// Empty fixture: every DispatchTest case gets vs::TestCase's setup, while the last case uses a
// plain TEST without it.
class DispatchTest : public vs::TestCase {};
}  // namespace

TEST_F(DispatchTest, MainThreadIsTheTestThread) {
    EXPECT_TRUE(isMainThread());
    EXPECT_TRUE(mainQueue().isCurrent());
    std::atomic<bool> offMain{true};
    // offMain ends true only when isMainThread() answers false on a fresh thread; join orders the
    // write before the check.
    std::thread([&] { offMain = !isMainThread(); }).join();
    EXPECT_TRUE(offMain);
}

TEST_F(DispatchTest, PostRunsInOrderOnlyWhenServed) {
    std::vector<int> seen;
    RunLoop::main().post([&] { seen.push_back(1); });
    RunLoop::main().post([&] {
        seen.push_back(2);
        RunLoop::main().post([&] { seen.push_back(4); });
    });
    RunLoop::main().post([&] { seen.push_back(3); });
    // Posting alone runs nothing, so seen is still empty here.
    EXPECT_TRUE(seen.empty());
    // drain runs until the queue is empty, so the task that task 2 posts lands behind task 3 and
    // still runs in this same drain, giving 1, 2, 3, 4.
    RunLoop::main().drain();
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
}

TEST_F(DispatchTest, DispatchRunsInlineOnMainAndPostsFromElsewhere) {
    int inlineRuns = 0;
    // On the main thread dispatch runs the block at once, so the count is already 1 without any
    // serving.
    RunLoop::main().dispatch([&] { ++inlineRuns; });
    EXPECT_EQ(inlineRuns, 1);
    std::atomic<bool> ranOnMain{false};
    // From another thread dispatch only posts; the thread is joined and nothing has served the
    // main queue yet, so ranOnMain is still false below.
    std::thread([&] { RunLoop::main().dispatch([&] { ranOnMain = isMainThread(); }); }).join();
    EXPECT_FALSE(ranOnMain);
    // The block can only run on the main thread, so this passes only because waitFor serves the
    // main queue while it polls.
    EXPECT_TRUE(waitFor([&] { return ranOnMain.load(); }));
}

TEST_F(DispatchTest, SerialQueueRunsInOrderOnItsLabel) {
    SerialQueue q("com.kelvor.message.parser.queue");
    EXPECT_EQ(q.label(), "com.kelvor.message.parser.queue");
    // The test thread is not one of q's threads, so isCurrent is false.
    EXPECT_FALSE(q.isCurrent());
    std::mutex m;
    std::vector<int> order;
    std::atomic<int> concurrent{0}, maxConcurrent{0};
    std::atomic<bool> allOnQueue{true};
    // Each of the 200 tasks raises concurrent on entry and lowers it on exit, so maxConcurrent
    // above 1 would show two tasks overlapping; a task run off q or on the main thread clears
    // allOnQueue.
    for (int i = 0; i < 200; ++i) {
        q.async([&, i] {
            int c = ++concurrent;
            maxConcurrent = std::max(maxConcurrent.load(), c);
            if (!q.isCurrent() || isMainThread()) allOnQueue = false;
            {
                // order is guarded by m so that overlapping tasks would show up as a wrong order
                // or count rather than as a race on the vector.
                std::lock_guard<std::mutex> lk(m);
                order.push_back(i);
            }
            --concurrent;
        });
    }
    // waitIdle returns once every task queued so far has finished, so order can be read without
    // the lock.
    q.waitIdle();
    ASSERT_EQ(order.size(), 200u);
    for (int i = 0; i < 200; ++i) EXPECT_EQ(order[i], i);
    EXPECT_EQ(maxConcurrent.load(), 1);
    EXPECT_TRUE(allOnQueue);
}

TEST_F(DispatchTest, SyncWaitsAndRunsInlineWhenAlreadyOnTheQueue) {
    SerialQueue q("sync.queue");
    int value = 0;
    q.sync([&] {
        value = 1;
        q.sync([&] { value = 2; });  // already on q: runs inline instead of deadlocking
    });
    // Both writes happened before the outer sync returned, the inner one last.
    EXPECT_EQ(value, 2);
    // sync onto the main queue from a background queue.
    std::atomic<bool> onMain{false};
    std::atomic<bool> done{false};
    q.async([&] {
        // This blocks the background task until the main thread serves the block, which happens
        // inside waitFor below; done is set only after that.
        mainQueue().sync([&] { onMain = isMainThread(); });
        done = true;
    });
    EXPECT_TRUE(waitFor([&] { return done.load(); }));
    EXPECT_TRUE(onMain);
}

TEST_F(DispatchTest, ConcurrentAndGlobalQueuesRunEverything) {
    // A concurrent queue may run tasks at once, so n is atomic and only the total is checked.
    ConcurrentQueue q("com.kelvor.upd.common.req.queue");
    std::atomic<int> n{0};
    std::atomic<bool> current{true};
    for (int i = 0; i < 100; ++i) {
        q.async([&] {
            if (!q.isCurrent()) current = false;
            ++n;
        });
        // Each round also queues one task on the background global queue, giving 100 + 100 = 200
        // in all.
        globalQueue(QueuePriority::Background).async([&] { ++n; });
    }
    q.waitIdle();
    // q.waitIdle does not cover the global queue, so waitAllQueuesIdle is needed before reading n.
    waitAllQueuesIdle();
    EXPECT_EQ(n.load(), 200);
    EXPECT_TRUE(current);
    // globalQueue() with no argument is the same object as the Default priority queue.
    EXPECT_EQ(&globalQueue(), &globalQueue(QueuePriority::Default));
}

TEST_F(DispatchTest, QueueOutlivesItsObjectUntilItsTasksRan) {
    std::atomic<int> n{0};
    {
        // q is destroyed right after queueing 50 tasks; its queue still runs them all, and
        // waitAllQueuesIdle waits for them.
        SerialQueue q("short.lived");
        for (int i = 0; i < 50; ++i) q.async([&] { ++n; });
    }
    waitAllQueuesIdle();
    EXPECT_EQ(n.load(), 50);
}

TEST_F(DispatchTest, RunUntilIdleWaitsForBackgroundWorkAndWhatItPostsToMain) {
    SerialQueue q("bg");
    std::vector<int> seen;
    // The background work can only go on once the main queue has been served inside
    // runUntilIdle: it must serve the main queue and then still wait for the queue.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // released is copied into the task as a shared_future, so the task blocks until the main queue
    // runs the setter posted below.
    q.async([&, released] {
        released.wait();
        RunLoop::main().post([&] {
            seen.push_back(1);
            q.async([&] { RunLoop::main().post([&] { seen.push_back(2); }); });
        });
    });
    RunLoop::main().post([&] { release.set_value(); });
    // runUntilIdle must serve the setter, wait for q, serve the post that pushes 1, wait for the
    // second q task and serve the post that pushes 2; stopping at the first empty main queue would
    // leave seen short.
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(seen, (std::vector<int>{1, 2}));
}

// What a caller waiting for the screen to settle looks at: work queued on the main queue,
// work on background queues, and delayed calls and timers until they fire or are cancelled.
TEST_F(DispatchTest, WorkStillToComeIsCounted) {
    RunLoop::main().drain();
    // The count is taken right after a drain, and later checks are relative to mainBefore, so only
    // this test's post is measured.
    const uint64_t mainBefore = mainQueueTasksPending();
    RunLoop::main().post([] {});
    EXPECT_EQ(mainQueueTasksPending(), mainBefore + 1);
    RunLoop::main().drain();
    EXPECT_EQ(mainQueueTasksPending(), mainBefore);

    SerialQueue q("held");
    std::promise<void> release;
    // The task blocks on its own future, so at least one background task stays pending until
    // release is set.
    q.async([held = release.get_future().share()] { held.wait(); });
    EXPECT_GE(backgroundTasksPending(), 1u);
    release.set_value();
    q.waitIdle();
    // The count is polled down to zero rather than read once after waitIdle.
    EXPECT_TRUE(waitFor([] { return backgroundTasksPending() == 0; }));

    // Real clock: a timer is seen from when it is armed until it fired or was cancelled.
    auto far = Timer::schedule(30.0, false, [] {});
    auto next = secondsUntilNextTimer();
    ASSERT_TRUE(next.has_value());
    // With the 30 s timer armed, the next due time is at most 30 s away.
    EXPECT_LE(*next, 30.0);
    std::atomic<bool> fired{false};
    after(0.02, [&] { fired = true; });
    next = secondsUntilNextTimer();
    ASSERT_TRUE(next.has_value());
    // The 0.02 s delayed call is now the earliest entry.
    EXPECT_LE(*next, 0.02);
    EXPECT_TRUE(waitFor([&] { return fired.load(); }));
    // Its entry leaves once the task is queued, which the task itself may beat.
    EXPECT_TRUE(waitFor([] { return secondsUntilNextTimer().value_or(99) > 1.0; }));
    far->invalidate();
    // After invalidate, either nothing is armed or whatever remains lies beyond the cancelled 30 s
    // timer.
    EXPECT_TRUE(waitFor([] { return !secondsUntilNextTimer() || *secondsUntilNextTimer() > 31; }));

    // Virtual clock: the earliest of its timers, in virtual seconds.
    useVirtualClock();
    // Right after the switch, no virtual timers are armed.
    EXPECT_FALSE(secondsUntilNextTimer().has_value());
    after(2.0, [] {});
    auto repeating = Timer::schedule(5.0, true, [] {});
    // At virtual time 0 the one-shot is due at 2 and the repeater at 5, so the next is 2.0 away;
    // after 1.5 s it is 0.5.
    EXPECT_DOUBLE_EQ(secondsUntilNextTimer().value_or(-1), 2.0);
    Clock::advance(1.5);
    EXPECT_DOUBLE_EQ(secondsUntilNextTimer().value_or(-1), 0.5);
    Clock::advance(1.0);
    RunLoop::main().drain();
    // At 2.5 the one-shot has been posted and drained, leaving the repeater due at 5, which is 2.5
    // away.
    EXPECT_DOUBLE_EQ(secondsUntilNextTimer().value_or(-1), 2.5);
    repeating->invalidate();
    Clock::advance(3.0);
    RunLoop::main().drain();
    // With the repeater invalidated, moving past 5 leaves nothing armed.
    EXPECT_FALSE(secondsUntilNextTimer().has_value());
}

TEST_F(DispatchTest, RunUntilTimesOutWithoutMovingVirtualTime) {
    useVirtualClock();
    double before = Clock::now();
    bool fired = false;
    after(0.01, [&] { fired = true; });
    // runUntil gives up after 0.05 s of real time and returns false; it never advances the virtual
    // clock, so the 0.01 s call stays unfired and now() is unchanged.
    EXPECT_FALSE(RunLoop::main().runUntil([&] { return fired; }, 0.05));
    EXPECT_EQ(Clock::now(), before);
}

TEST_F(DispatchTest, RealDelayedCallFires) {
    std::atomic<bool> fired{false};
    auto start = std::chrono::steady_clock::now();
    // fired records whether the call ran on the main thread.
    after(0.05, [&] { fired = isMainThread(); });
    EXPECT_TRUE(waitFor([&] { return fired.load(); }, 5));
    // The elapsed check leaves a 5 ms margin below the 0.05 s delay.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(45));
}

TEST_F(DispatchTest, RealRepeatingTimerRepeatsUntilInvalidated) {
    int fires = 0;
    // fires is a plain int because the block runs on the main thread, only while the test thread
    // serves it.
    auto t = Timer::schedule(0.01, true, [&] { ++fires; });
    EXPECT_TRUE(t->isValid());
    EXPECT_TRUE(waitFor([&] { return fires >= 3; }));
    t->invalidate();
    EXPECT_FALSE(t->isValid());
    // drain first clears any fire queued before invalidate; after that, 50 ms of serving must add
    // none.
    RunLoop::main().drain();
    int now = fires;
    RunLoop::main().runUntil([] { return false; }, 0.05);
    EXPECT_EQ(fires, now);
}

TEST_F(DispatchTest, VirtualDelayedCallsFireOnlyOnAdvanceInDueOrder) {
    // Starting at 1700000000 lets the end check now(): 1.5 + 10 seconds later gives 1700000011.5.
    useVirtualClock(1700000000.0);
    std::vector<int> seen;
    after(3, [&] { seen.push_back(3); });
    after(1, [&] { seen.push_back(1); });
    after(2, [&] { seen.push_back(2); });
    after(2, [&] { seen.push_back(22); });  // same due time: scheduling order
    RunLoop::main().drain();
    EXPECT_TRUE(seen.empty());
    Clock::advance(1.5);
    EXPECT_TRUE(seen.empty());  // posted to the main queue, not run
    RunLoop::main().drain();
    // Advancing to 1.5 posted only the 1 s call, and this drain ran it.
    EXPECT_EQ(seen, (std::vector<int>{1}));
    Clock::advance(10);
    RunLoop::main().drain();
    // Advancing 10 more posts the rest in due order, with the two 2 s calls in the order they were
    // scheduled.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 22, 3}));
    EXPECT_DOUBLE_EQ(Clock::now(), 1700000011.5);
}

TEST_F(DispatchTest, VirtualTimerOntoASerialQueue) {
    useVirtualClock();
    SerialQueue q("timer.target");
    std::atomic<bool> onQueue{false};
    // With a queue argument, the block runs on q instead of the main queue.
    after(5, q, [&] { onQueue = q.isCurrent(); });
    Clock::advance(5);
    // runUntilIdle also waits for q's task, so onQueue is settled when it is checked.
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(onQueue);
}

TEST_F(DispatchTest, RetryEverySecondSixtyTimesTakesMilliseconds) {
    useVirtualClock();
    int attempts = 0;
    // attempt reschedules itself one virtual second ahead until 60 attempts are made; the first
    // call runs inline.
    std::function<void()> attempt = [&] {
        ++attempts;
        if (attempts < 60) after(1.0, attempt);
    };
    attempt();
    auto start = std::chrono::steady_clock::now();
    // Each step advances 1 s and serves the posted retry, so 59 steps reach 60 attempts; the cap
    // of 100 ends the loop even if attempts stalls.
    for (int i = 0; i < 100 && attempts < 60; ++i) {
        Clock::advance(1.0);
        RunLoop::main().runUntilIdle();
    }
    EXPECT_EQ(attempts, 60);
    // The wall-clock bound shows that no real second was waited.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST_F(DispatchTest, VirtualRepeatingTimer) {
    useVirtualClock();
    int fires = 0;
    auto t = Timer::schedule(1.0, true, [&] { ++fires; });
    EXPECT_DOUBLE_EQ(t->interval(), 1.0);
    Clock::advance(0.5);
    RunLoop::main().drain();
    EXPECT_EQ(fires, 0);
    Clock::advance(3.0);
    RunLoop::main().drain();
    // Fires are due at 1, 2, 3 and so on: none by 0.5, and three by 3.5.
    EXPECT_EQ(fires, 3);
    t.reset();  // destroying stops it
    Clock::advance(10);
    RunLoop::main().drain();
    EXPECT_EQ(fires, 3);
}

TEST_F(DispatchTest, VirtualOneShotTimerAndInvalidateBeforeRun) {
    useVirtualClock();
    int fires = 0;
    auto once = Timer::schedule(2.0, false, [&] { ++fires; });
    auto cancelled = Timer::schedule(2.0, false, [&] { fires += 100; });
    Clock::advance(2.0);
    // Both timers were posted on advance; the drain skips the invalidated one, so fires is 1 and
    // the fired one-shot reports invalid.
    cancelled->invalidate();  // already queued, but invalidated before it ran
    RunLoop::main().drain();
    EXPECT_EQ(fires, 1);
    EXPECT_FALSE(once->isValid());
    Clock::advance(5);
    RunLoop::main().drain();
    EXPECT_EQ(fires, 1);
}

TEST_F(DispatchTest, ZeroDelayUnderVirtualClockRunsOnRunUntilIdle) {
    useVirtualClock();
    bool fired = false;
    // A zero delay under the virtual clock is due at once, so runUntilIdle runs it with no
    // advance.
    after(0, [&] { fired = true; });
    RunLoop::main().runUntilIdle();
    EXPECT_TRUE(fired);
}

TEST_F(DispatchTest, MonotonicAndWallTimeFollowTheVirtualClock) {
    useVirtualClock(1000.0);
    double m0 = Clock::monotonic();
    Clock::advance(86400);
    EXPECT_DOUBLE_EQ(Clock::now(), 1000.0 + 86400);
    // monotonic moves by exactly the same advance as now().
    EXPECT_DOUBLE_EQ(Clock::monotonic() - m0, 86400);
    Clock::useReal();
    // Back on the real clock, now() reads wall time, far past the virtual 87400.
    EXPECT_GT(Clock::now(), 1600000000.0);
}

TEST_F(DispatchTest, UtcOffsetCanBeFixed) {
    Clock::setFixedUtcOffset(8 * 3600);
    // A fixed 8-hour offset answers every utcOffsetAt query, here for time 0.
    EXPECT_EQ(Clock::utcOffsetAt(0), 8 * 3600);
    Clock::clearFixedUtcOffset();
    (void)Clock::utcOffsetAt(1e300);  // clamps, no UB
    (void)Clock::utcOffsetAt(std::nan(""));
}

TEST_F(DispatchTest, OnceRunsOnceAcrossThreads) {
    OnceFlag flag;
    std::atomic<int> runs{0};
    std::vector<std::thread> ts;
    // Eight threads race on one flag; the block runs for only one of them.
    for (int i = 0; i < 8; ++i) ts.emplace_back([&] { once(flag, [&] { ++runs; }); });
    for (auto& t : ts) t.join();
    EXPECT_EQ(runs.load(), 1);
}

TEST_F(DispatchTest, RunAndStop) {
    int n = 0;
    std::atomic<bool> served{false};
    RunLoop::main().post([&] {
        ++n;
        served = true;
    });
    // The stop comes from another thread once the loop has run dry, so run() must wait
    // for it and wake up.
    std::thread stopper([&] {
        while (!served) std::this_thread::yield();
        // stop is posted rather than called here, so it runs inside run() on the main thread after
        // the first task has been served.
        RunLoop::main().post([] { RunLoop::main().stop(); });
    });
    RunLoop::main().run();
    stopper.join();
    EXPECT_EQ(n, 1);
}

TEST_F(DispatchTest, ManyThreadsPostingToMainAndQueues) {
    SerialQueue q("stress");
    std::atomic<int> mainRuns{0}, queueRuns{0};
    std::vector<std::thread> ts;
    // 4 threads times 250 gives 1000 main tasks and 1000 queue tasks; runUntilIdle serves the main
    // queue and waits for q.
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                RunLoop::main().post([&] { ++mainRuns; });
                q.async([&] { ++queueRuns; });
            }
        });
    }
    for (auto& t : ts) t.join();
    RunLoop::main().runUntilIdle();
    EXPECT_EQ(mainRuns.load(), 1000);
    EXPECT_EQ(queueRuns.load(), 1000);
}

TEST_F(DispatchTest, ATaskThatThrowsDoesNotStopTheQueue) {
    SerialQueue q("throws");
    std::atomic<bool> after{false};
    // The throw ends only that task; the next task on q still runs and waitIdle returns.
    q.async([] { throw std::runtime_error("boom"); });
    q.async([&] { after = true; });
    q.waitIdle();
    EXPECT_TRUE(after);
}

TEST(RunLoopOffMainTest, DrainAndRunUntilOffTheMainThreadOnlyWait) {
    std::atomic<bool> ran{false};
    RunLoop::main().post([&] { ran = true; });
    std::thread([&] {
        // Off the main thread, drain runs no main-queue work and runUntil only waits, returning
        // false after 0.02 s; the task runs on the main thread's own drain below.
        RunLoop::main().drain();  // does not run main-queue work here
        EXPECT_FALSE(RunLoop::main().runUntil([&] { return ran.load(); }, 0.02));
    }).join();
    EXPECT_FALSE(ran);
    RunLoop::main().drain();
    EXPECT_TRUE(ran);
}
