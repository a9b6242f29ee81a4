/*
 * Passes jobs to a worker thread, started on first use, through a queue under one mutex. Equal
 * queued and finished counts mean idle. The worker holds its own share of the state, so it can
 * outlast the caller object.
 */
#include "engine/BoundedCaller.h"

TBoundedCaller::~TBoundedCaller() {
    bool wasIdle = false;
    {
        std::lock_guard lock(state->mutex);
        state->quit = true;
        // An idle worker only has to wake and return, so joining it is short.
        wasIdle = state->finished == state->queued;
    }
    state->wake.notify_all();
    if (!worker.joinable()) return;
    if (wasIdle)
        worker.join();
    else
        worker.detach();
}

bool TBoundedCaller::run(std::function<void()> job, std::chrono::milliseconds limit) {
    std::unique_lock lock(state->mutex);
    if (state->finished != state->queued) return false;
    const uint64_t ticket = queue(std::move(job));
    // Waiting releases the mutex, which the worker needs to take the job.
    return state->done.wait_for(lock, limit, [&] { return state->finished >= ticket; });
}

void TBoundedCaller::later(std::function<void()> job) {
    std::lock_guard lock(state->mutex);
    queue(std::move(job));
}

bool TBoundedCaller::idle() {
    std::lock_guard lock(state->mutex);
    return state->finished == state->queued;
}

uint64_t TBoundedCaller::queue(std::function<void()> job) {
    if (!worker.joinable()) worker = std::thread(loop, state);
    state->jobs.push_back(std::move(job));
    state->wake.notify_all();
    return ++state->queued;
}

void TBoundedCaller::loop(std::shared_ptr<State> state) {
    std::unique_lock lock(state->mutex);
    for (;;) {
        state->wake.wait(lock, [&] { return state->quit || !state->jobs.empty(); });
        // Reached with an empty queue only on quit, so jobs still queued run first.
        if (state->jobs.empty()) return;
        std::function<void()> job = std::move(state->jobs.front());
        state->jobs.pop_front();
        lock.unlock();
        job();
        // What the job owns may take a call to the library to free: not under the lock.
        job = nullptr;
        lock.lock();
        // Counted after the job is destroyed, so idle covers its clean-up.
        ++state->finished;
        state->done.notify_all();
    }
}
