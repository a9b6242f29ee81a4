#pragma once

#include <pulse/pulseaudio.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

// The one connection of the process to the sound server (PulseAudio, or PipeWire's pulse
// server): a libpulse threaded mainloop and its context. Every call that talks to the server
// is made with the mainloop locked and waited for a bounded time, so a server that hangs never
// holds the caller for longer.
class TPulseServer {
public:
    static TPulseServer& instance();
    ~TPulseServer();

    // Holds the mainloop's lock; callbacks run on the mainloop thread with it held.
    class Lock {
    public:
        explicit Lock(TPulseServer& s) : loop(s.loop) { pa_threaded_mainloop_lock(loop); }
        ~Lock() { pa_threaded_mainloop_unlock(loop); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* loop;
    };

    enum class State { Ready, NoAnswer, Failed };
    // With the lock held: connects, or connects again after the server went away.
    State connect(std::chrono::milliseconds limit);
    // With the lock held: waits until `done` or the limit; callbacks must call wake().
    bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);
    // With the lock held: waits for the operation (and releases it); false if it did not end.
    bool finish(pa_operation* operation, std::chrono::milliseconds limit);
    void wake() { pa_threaded_mainloop_signal(loop, 0); }
    // With the lock held: disconnects the stream and drops our reference. One that a hung
    // server has not made yet is disconnected once it has, so that it does not stay on the
    // server for as long as the connection lasts.
    static void release(pa_stream* stream);

    pa_context* context() const { return ctx; }
    pa_mainloop_api* api() const { return pa_threaded_mainloop_get_api(loop); }
    // Whether the context that streams were made on is still the current one and alive.
    bool alive(unsigned generation) const;
    unsigned generation() const { return contextGeneration; }
    bool pipeWire() const { return isPipeWire; }

    struct Sink {
        std::string name;
        std::string description;
    };
    // With the lock held: the server's sinks and its default sink, asked now.
    bool listSinks(std::vector<Sink>& sinks, std::string& defaultSink,
                   std::chrono::milliseconds limit);

private:
    TPulseServer();
    void drop();
    static void stateChanged(pa_context* c, void* user);

    pa_threaded_mainloop* loop = nullptr;
    pa_context* ctx = nullptr;
    unsigned contextGeneration = 0;
    bool isPipeWire = false;
};
