#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Runs calls that may block on a sound server one at a time on a worker thread, so that a
// server that hangs never holds the caller for long. A job may outlive its wait: it owns what
// it touches.
class IBoundedCaller {
public:
    virtual ~IBoundedCaller() = default;
    // Runs `job` and waits for it at most `limit`. False when it did not finish in time (it
    // finishes by itself later) or an earlier job still runs (then `job` never runs).
    virtual bool run(std::function<void()> job, std::chrono::milliseconds limit) = 0;
    // Runs `job` after every job before it, without waiting: a clean-up that must not be lost
    // behind a job that hangs.
    virtual void later(std::function<void()> job) = 0;
    // Whether no job runs or waits.
    virtual bool idle() = 0;
};

class TBoundedCaller final : public IBoundedCaller {
public:
    TBoundedCaller() = default;
    // A job stuck in the sound server cannot be waited for at exit: the worker is left to
    // finish it and the jobs after it, on state it shares.
    ~TBoundedCaller() override;
    TBoundedCaller(const TBoundedCaller&) = delete;
    TBoundedCaller& operator=(const TBoundedCaller&) = delete;

    bool run(std::function<void()> job, std::chrono::milliseconds limit) override;
    void later(std::function<void()> job) override;
    bool idle() override;

private:
    struct State {
        std::mutex mutex;
        std::condition_variable wake, done;
        std::deque<std::function<void()>> jobs;
        uint64_t queued = 0;   // jobs ever handed over
        uint64_t finished = 0; // jobs ever finished
        bool quit = false;
    };
    // With the lock held.
    uint64_t queue(std::function<void()> job);
    static void loop(std::shared_ptr<State> state);

    const std::shared_ptr<State> state = std::make_shared<State>();
    std::thread worker;
};
