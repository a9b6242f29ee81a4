/*
 * Runs libpulse on its own mainloop thread and turns its asynchronous answers into bounded waits
 * for the calling thread. connect() builds the context, and listSinks() goes through it first, so
 * a lost connection is made again on the next call. Both put their questions through finish(),
 * which waits in waitFor(); callbacks on the mainloop thread store their result and signal, and
 * the waiter then tests its condition again. The context, its generation and the PipeWire flag are
 * shared under the mainloop's lock.
 */
#include "engine/PulseServer.h"

#include <string_view>

TPulseServer& TPulseServer::instance() {
    // Made at the first call. An object whose constructor calls instance(), as TPulseWaveOut's
    // does, is destroyed before this one when both are static.
    static TPulseServer server;
    return server;
}

TPulseServer::TPulseServer() : loop(pa_threaded_mainloop_new()) {
    pa_threaded_mainloop_set_name(loop, "sound-server");
    pa_threaded_mainloop_start(loop);
}

TPulseServer::~TPulseServer() {
    {
        // The mainloop thread still runs here, so the context is dropped under the lock. The inner
        // block ends before the stop, which joins that thread and would deadlock with the lock
        // held.
        Lock lock(*this);
        drop();
    }
    pa_threaded_mainloop_stop(loop);
    pa_threaded_mainloop_free(loop);
}

void TPulseServer::drop() {
    if (!ctx) return;
    // Disconnecting changes the state, which would otherwise call back into this object.
    pa_context_set_state_callback(ctx, nullptr, nullptr);
    pa_context_disconnect(ctx);
    pa_context_unref(ctx);
    ctx = nullptr;
}

void TPulseServer::stateChanged(pa_context*, void* user) {
    static_cast<TPulseServer*>(user)->wake();
}

void TPulseServer::release(pa_stream* stream) {
    // The callbacks' user data is the caller's object, which may be destroyed right after this
    // call; the one set below for a stream still being made uses no user data.
    pa_stream_set_write_callback(stream, nullptr, nullptr);
    if (pa_stream_get_state(stream) == PA_STREAM_CREATING) {
        // The context keeps the stream until it ends.
        pa_stream_set_state_callback(
            stream,
            [](pa_stream* s, void*) {
                if (pa_stream_get_state(s) == PA_STREAM_READY) pa_stream_disconnect(s);
            },
            nullptr);
    } else {
        pa_stream_set_state_callback(stream, nullptr, nullptr);
        pa_stream_disconnect(stream);
    }
    pa_stream_unref(stream);
}

bool TPulseServer::alive(unsigned generation) const {
    // A stream made in generation 1 is dead once connect() has counted to 2, even though the new
    // context is ready.
    return ctx && generation == contextGeneration && pa_context_get_state(ctx) == PA_CONTEXT_READY;
}

bool TPulseServer::waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
    if (done()) return true;
    // A timer on the mainloop wakes this wait at the deadline at the latest.
    const pa_usec_t deadline = pa_rtclock_now() + static_cast<pa_usec_t>(limit.count()) * 1000;
    bool expired = false;
    struct Wake {
        TPulseServer* server;
        bool* expired;
    } wakeAt{this, &expired};
    // Needs a context, so callers connect first. The wait gives up the lock while it sleeps, which
    // lets the mainloop thread run this timer and the other callbacks.
    pa_time_event* timer = pa_context_rttime_new(
        ctx, deadline,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
            auto* w = static_cast<Wake*>(user);
            *w->expired = true;
            w->server->wake();
        },
        &wakeAt);
    bool result = false;
    for (;;) {
        // Tested before the deadline, so a result that arrives together with the timeout still
        // counts. A signal may be meant for something else, hence the loop.
        if (done()) {
            result = true;
            break;
        }
        if (expired || pa_rtclock_now() >= deadline) break;
        pa_threaded_mainloop_wait(loop);
    }
    // The timer points at locals of this call and must not outlive it.
    if (timer) api()->time_free(timer);
    return result;
}

bool TPulseServer::finish(pa_operation* operation, std::chrono::milliseconds limit) {
    if (!operation) return false;
    // Ended means done or cancelled, so true alone does not prove that the server gave a result.
    const bool done = waitFor(
        [operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; }, limit);
    // Callbacks write into the caller's locals; after the cancel a late answer can no longer reach
    // them.
    if (!done) pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

TPulseServer::State TPulseServer::connect(std::chrono::milliseconds limit) {
    if (ctx && pa_context_get_state(ctx) == PA_CONTEXT_READY) return State::Ready;
    drop();
    // Counted before the attempt, so streams of the old context stay dead even if this one fails.
    ++contextGeneration;
    pa_proplist* properties = pa_proplist_new();
    pa_proplist_sets(properties, PA_PROP_APPLICATION_NAME, "Zentavo");
    pa_proplist_sets(properties, PA_PROP_APPLICATION_ID, "zentavo");
    ctx = pa_context_new_with_proplist(api(), "Zentavo", properties);
    pa_proplist_free(properties);
    if (!ctx) return State::Failed;
    pa_context_set_state_callback(ctx, &TPulseServer::stateChanged, this);
    // Without a server, none is started for us: the program then reports the missing output.
    if (pa_context_connect(ctx, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        drop();
        return State::Failed;
    }
    // Connecting, authorizing and setting the name are passing states; only ready, failed or
    // terminated end the wait. The limit holds for this wait and again for the server question
    // below: 2000 ms can add up to 4000.
    const bool settled = waitFor(
        [this] {
            const pa_context_state_t s = pa_context_get_state(ctx);
            return s == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(s);
        },
        limit);
    if (!settled) {
        drop();
        return State::NoAnswer;
    }
    if (pa_context_get_state(ctx) != PA_CONTEXT_READY) {
        drop();
        return State::Failed;
    }
    // PipeWire's pulse server never rewinds: the margins of a rewrite depend on it.
    std::string name;
    const bool answered = finish(pa_context_get_server_info(
                                     ctx,
                                     [](pa_context*, const pa_server_info* info, void* user) {
                                         if (info && info->server_name)
                                             *static_cast<std::string*>(user) = info->server_name;
                                         TPulseServer::instance().wake();
                                     },
                                     &name),
                                 limit);
    if (!answered) {
        drop();
        return State::NoAnswer;
    }
    // Searched anywhere in the name, since PipeWire presents itself as "PulseAudio (on PipeWire
    // ...)".
    isPipeWire = std::string_view(name).find("PipeWire") != std::string_view::npos;
    return State::Ready;
}

bool TPulseServer::listSinks(std::vector<Sink>& sinks, std::string& defaultSink,
                             std::chrono::milliseconds limit) {
    sinks.clear();
    defaultSink.clear();
    if (connect(limit) != State::Ready) return false;
    const bool info = finish(pa_context_get_server_info(
                                 ctx,
                                 [](pa_context*, const pa_server_info* i, void* user) {
                                     if (i && i->default_sink_name)
                                         *static_cast<std::string*>(user) = i->default_sink_name;
                                     TPulseServer::instance().wake();
                                 },
                                 &defaultSink),
                             limit);
    const bool list =
        info &&
        finish(pa_context_get_sink_info_list(
                   ctx,
                   [](pa_context*, const pa_sink_info* i, int eol, void* user) {
                       // Called once for each sink with eol 0, then once more with eol set and no
                       // sink: three sinks make four calls. The strings belong to libpulse and are
                       // copied here.
                       if (eol == 0 && i)
                           static_cast<std::vector<Sink>*>(user)->push_back(
                               {i->name ? i->name : "", i->description ? i->description : ""});
                       TPulseServer::instance().wake();
                   },
                   &sinks),
               limit);
    return list;
}
