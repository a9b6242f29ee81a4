// The worker for calls that may hang: jobs behind one that hangs, and a worker that outlives
// its owner.
#include "engine/BoundedCaller.h"

#include <atomic>
#include <future>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for `done` up to a bound that only a fault reaches.
template <typename F> bool eventually(F done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

// A job that hangs until the test lets it go.
struct THang {
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::function<void()> job() {
        return [r = released] { r.wait(); };
    }
};

TEST(BoundedCaller, JobsBehindOneThatHangsWaitTheirTurn) {
    TBoundedCaller caller;
    THang hang;
    EXPECT_FALSE(caller.run(hang.job(), 10ms));
    EXPECT_FALSE(caller.idle());
    std::atomic<bool> refusedRan{false};
    EXPECT_FALSE(caller.run([&] { refusedRan = true; }, 10ms));
    std::vector<int> order;
    std::promise<void> second;
    caller.later([&] { order.push_back(1); });
    caller.later([&] {
        order.push_back(2);
        second.set_value();
    });
    hang.release.set_value();
    second.get_future().wait();
    EXPECT_TRUE(eventually([&] { return caller.idle(); }));
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_FALSE(refusedRan);
    EXPECT_TRUE(caller.run([&] { order.push_back(3); }, 10s));
    EXPECT_EQ(order.back(), 3);
}

// The worker outlives the caller that hands it a job that hangs, and still runs the jobs
// behind it, on state that is not freed under it.
TEST(BoundedCaller, WorkerOutlivesItsCaller) {
    THang hang;
    std::promise<void> ran;
    auto owned = std::make_shared<int>(7);
    std::weak_ptr<int> watch = owned;
    {
        TBoundedCaller caller;
        EXPECT_FALSE(caller.run(hang.job(), 10ms));
        caller.later([&ran, owned = std::move(owned)] {
            EXPECT_EQ(*owned, 7);
            ran.set_value();
        });
    }
    hang.release.set_value();
    ran.get_future().wait();
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
}

} // namespace
