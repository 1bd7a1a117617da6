/*
 * Tests the default notification center: observers register by name, where an empty name receives
 * every post, and can be limited to one sender. The token returned by registration removes its
 * observer when destroyed, moved over or removed. `post` calls observers on the posting thread
 * before it returns; `postOnMain` runs inline on the main thread and otherwise delivers later on
 * main. Delivery tolerates observers being added or removed during a post.
 */
#include <atomic>
#include <thread>
#include <vector>

#include "foundation/NotificationCenter.h"
#include "foundation/RunLoop.h"
#include "support/TestSupport.h"

using namespace fnd;

namespace {
class NotificationCenterTest : public vs::TestCase {
protected:
    // The center is shared by every case, so the count of 2 in `RemoveAllAndCount` holds only
    // because each earlier case's tokens removed their observers when they went out of scope.
    NotificationCenter& nc = NotificationCenter::defaultCenter();
};
}  // namespace

TEST_F(NotificationCenterTest, DeliversByNameWithUserInfo) {
    std::vector<std::string> got;
    auto a = nc.addObserver("KLUserDidLoginSuccessNotification", [&](const Notification& n) {
        // `userInfo["uid"]` holds 42, which `jsonString` renders as "42"; the "Other" observer
        // must not fire.
        got.push_back(n.name + ":" + jsonString(n.userInfo["uid"]));
    });
    auto other = nc.addObserver("Other", [&](const Notification&) { got.push_back("other"); });
    nc.post("KLUserDidLoginSuccessNotification", nullptr, Json{{"uid", 42}});
    EXPECT_EQ(got, (std::vector<std::string>{"KLUserDidLoginSuccessNotification:42"}));
}

TEST_F(NotificationCenterTest, EmptyNameObservesEverything) {
    int n = 0;
    auto all = nc.addObserver("", [&](const Notification&) { ++n; });
    nc.post("A");
    nc.post("B");
    EXPECT_EQ(n, 2);
}

TEST_F(NotificationCenterTest, ObjectFilter) {
    auto sender = std::make_shared<int>(1);
    auto otherSender = std::make_shared<int>(2);
    int filtered = 0, any = 0;
    // The sender filter matches only a post from `sender`: a post from `otherSender` or with no
    // sender skips `t1`, while the unfiltered `t2` sees all three.
    auto t1 = nc.addObserver("N", [&](const Notification&) { ++filtered; }, sender);
    auto t2 = nc.addObserver("N", [&](const Notification&) { ++any; });
    nc.post("N", sender);
    nc.post("N", otherSender);
    nc.post("N");
    EXPECT_EQ(filtered, 1);
    EXPECT_EQ(any, 3);
}

// Leaving scope removes the observer, so the second post is not counted. After a move, only the
// new owner removes it, so `kept` keeps the observer registered until `remove()`.
TEST_F(NotificationCenterTest, TokenRemovesOnDestructionAndMove) {
    int n = 0;
    {
        auto t = nc.addObserver("N", [&](const Notification&) { ++n; });
        EXPECT_TRUE(t.active());
        nc.post("N");
    }
    nc.post("N");
    EXPECT_EQ(n, 1);

    ObserverToken kept;
    {
        auto t = nc.addObserver("N", [&](const Notification&) { ++n; });
        kept = std::move(t);
    }
    nc.post("N");
    EXPECT_EQ(n, 2);
    kept.remove();
    EXPECT_FALSE(kept.active());
    nc.post("N");
    EXPECT_EQ(n, 2);
}

// During one post, `first` removes itself and `third`: `second` still runs but `third` is skipped,
// and the next post reaches only `second`.
TEST_F(NotificationCenterTest, ObserverRemovingItselfAndOthersDuringDelivery) {
    std::vector<int> calls;
    ObserverToken first, second, third;
    first = nc.addObserver("N", [&](const Notification&) {
        calls.push_back(1);
        first.remove();   // itself
        third.remove();   // a later one: must not be called
    });
    second = nc.addObserver("N", [&](const Notification&) { calls.push_back(2); });
    third = nc.addObserver("N", [&](const Notification&) { calls.push_back(3); });
    nc.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1, 2}));
    nc.post("N");
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 2}));
}

// An observer added while a post is being delivered is not called for that post, only from the
// next one on.
TEST_F(NotificationCenterTest, ObserverAddedDuringDeliveryGetsTheNextPost) {
    int late = 0;
    ObserverToken lateToken;
    auto t = nc.addObserver("N", [&](const Notification&) {
        if (!lateToken.active()) lateToken = nc.addObserver("N", [&](const Notification&) { ++late; });
    });
    nc.post("N");
    EXPECT_EQ(late, 0);
    nc.post("N");
    EXPECT_EQ(late, 1);
}

TEST_F(NotificationCenterTest, DeliveryIsOnThePostingThread) {
    std::atomic<bool> onMain{true};
    auto t = nc.addObserver("N", [&](const Notification&) { onMain = isMainThread(); });
    // The observer runs on the spawned thread, so `isMainThread()` reports false.
    std::thread([&] { nc.post("N"); }).join();
    EXPECT_FALSE(onMain);
}

TEST_F(NotificationCenterTest, PostOnMain) {
    std::atomic<int> onMain{0};
    auto t = nc.addObserver("N", [&](const Notification&) {
        if (isMainThread()) ++onMain;
    });
    // Posted from another thread, the notification has not been delivered on main by the time the
    // thread is joined; the test then waits until it arrives on main.
    std::thread([&] { nc.postOnMain("N"); }).join();
    EXPECT_EQ(onMain.load(), 0);
    EXPECT_TRUE(waitFor([&] { return onMain.load() == 1; }));
    nc.postOnMain("N");  // already on main: inline
    EXPECT_EQ(onMain.load(), 2);
}

TEST_F(NotificationCenterTest, RemoveAllAndCount) {
    auto a = nc.addObserver("A", [](const Notification&) {});
    auto b = nc.addObserver("B", [](const Notification&) {});
    EXPECT_EQ(nc.observerCount(), 2u);
    nc.removeAll();
    EXPECT_EQ(nc.observerCount(), 0u);
}

// Each iteration's token dies at the end of its iteration, so every post reaches at least its own
// observer (800 in all, more if another thread's observer is still alive) and none remain
// afterwards.
TEST_F(NotificationCenterTest, ConcurrentPostsAndRemovals) {
    std::atomic<int> n{0};
    std::vector<std::thread> ts;
    for (int t = 0; t < 4; ++t) {
        ts.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto tok = nc.addObserver("C", [&](const Notification&) { ++n; });
                nc.post("C");
            }
        });
    }
    for (auto& t : ts) t.join();
    EXPECT_GE(n.load(), 800);
    EXPECT_EQ(nc.observerCount(), 0u);
}
