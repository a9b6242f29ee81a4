// The wave-out interface on libpulse's asynchronous API.
//
// What plays is a pure function of the absolute frame number (TAudioTimeline). The mainloop
// thread keeps about TargetFrames queued in the server; every reset, write and volume change is
// placed at a switch frame shortly after the playback position and the queue is written again
// from a little before it (the same old samples there, so a landing a few milliseconds late is
// harmless) with absolute seeks. The timeline is shared under the mainloop's lock: the window
// thread changes it, the mainloop thread renders from it. It reads the caller's buffer while the
// header is queued; a buffer handed back while it still plays (its fade-out) is copied then, so
// a reset really lets go of the caller's data.
#include "engine/PulseWaveOut.h"

#include "engine/AudioTimeline.h"
#include "engine/PulseServer.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr int64_t FrameBytes = 8;
constexpr int64_t ms(double m) {
    return static_cast<int64_t>(m * Rate / 1000);
}
// The queue in the server.
constexpr int64_t TargetFrames = ms(250);
// PulseAudio asks for data in 50 ms pieces and lets its sink run up to tlength - 2 minreq
// ahead; it rewinds on a rewrite. PipeWire's pulse server never rewinds and runs its graph at
// tlength - 2 minreq, rounded down to a power of two: 113 ms gives 24 ms, a quantum of 1024
// frames. At 512 (118 ms, a change heard 20 ms sooner) its graph lost periods under ordinary
// load; at 1024 it did not.
constexpr int64_t PulseMinreq = ms(50);
constexpr int64_t PipeWireMinreq = ms(113);
// Switch frame after the playback position, and the old samples written again before it.
constexpr int64_t SwitchMargin = ms(10);
constexpr int64_t Overlap = ms(10);
// Beyond what a server that does not rewind may have taken already.
constexpr int64_t ReadMargin = ms(3);
constexpr int64_t ChunkFrames = 4096;
// The calls of one change (fade, reset, write, fade) share a switch frame and one rewrite a
// moment later: PulseAudio's rewinds for rewrites in quick succession do not add up.
constexpr pa_usec_t BatchUsec = 1000;
// A change placed later than the switch frame (after a fade still ahead) is written this long
// before a change told then would be placed there; the changes told meanwhile (a fast sweep's
// steps joining one fade) share that one rewrite.
constexpr pa_usec_t LeadUsec = 2000;
// The server's timing is asked for soon after a rewrite, whose rewind moves its read index,
// and seldom in steady play, where each answer costs about as much as the playing itself.
constexpr pa_usec_t TickUsec = 50000;
constexpr pa_usec_t SteadyTickUsec = 200000;
// No timing answer for this long: the server hangs.
constexpr pa_usec_t WatchdogUsec = 1500000;
constexpr auto OpenLimit = std::chrono::milliseconds(2000);
constexpr auto CallLimit = std::chrono::milliseconds(1000);
// A close waits until a fade told last has played, as the fade's wait did before.
constexpr auto DrainLimit = std::chrono::milliseconds(300);
constexpr uint32_t FullVolume = 0xFFFFFFFF;

constexpr int NoAnswerCode = 1000;
constexpr int EndedCode = 1001;
constexpr int CannotOpenCode = 1002;

struct TPulseOutput {
    explicit TPulseOutput(uint32_t volume) : timeline(volume) {}

    int index = 0;
    unsigned generation = 0;
    pa_stream* stream = nullptr;
    pa_time_event* tick = nullptr;
    pa_usec_t tickDue = 0;
    pa_time_event* flush = nullptr;
    int64_t batchSwitch = -1;
    pa_usec_t batchStart = 0;
    int64_t dirtyAt = -1; // the earliest change not yet written
    pa_usec_t flushDue = 0;
    bool pipeWire = false;
    TAudioTimeline timeline;
    int64_t written = 0; // frames written to the server, from the start of the stream
    bool started = false;
    bool rewinds = true;
    int64_t aheadFrames = 0; // how far the server may read ahead of what it plays
    pa_usec_t lastTiming = 0;
    bool timingAsked = false;
    // Timing questions whose answers come to this object. A hung server answers them once it
    // goes on, also after the object is gone, so they are cancelled when it goes.
    struct Cancel {
        void operator()(pa_operation* o) const {
            pa_operation_cancel(o);
            pa_operation_unref(o);
        }
    };
    std::vector<std::unique_ptr<pa_operation, Cancel>> asked;
    std::vector<float> scratch = std::vector<float>(ChunkFrames * 2);
    // Copies of buffers handed back while they still play, kept for reuse.
    std::vector<std::shared_ptr<std::vector<float>>> floatCopies;
    std::vector<std::shared_ptr<std::vector<int16_t>>> shortCopies;
    WaveHeader* queued = nullptr;
    int64_t queuedEnd = 0;
    // A server that does not rewind keeps what it had read before a rewrite arrived: a change
    // whose switch frame it had read already is heard from there on. There each rewrite asks
    // for the read index behind it; until the answer, the change counts as not yet heard.
    struct Landing {
        uint32_t mark;
        int64_t at;
    };
    std::deque<Landing> landings;
    uint32_t lateMark = 0;
    int64_t lateFrame = -1;

    bool failed(const TPulseServer& server) const {
        return !server.alive(generation) || pa_stream_get_state(stream) != PA_STREAM_READY;
    }

    // The server's read index, moved on by the time since it was reported.
    int64_t readFrame() const {
        const pa_timing_info* t = pa_stream_get_timing_info(stream);
        if (!t) return written;
        int64_t f = t->read_index / FrameBytes;
        if (t->playing) f += static_cast<int64_t>(pa_timeval_age(&t->timestamp)) * Rate / 1000000;
        return f;
    }

    // The frame that is heard now.
    int64_t heardFrame() const {
        if (!started) return 0;
        // PipeWire's stream time runs well behind; a frame is heard one graph period after the
        // read index passed it.
        if (pipeWire) return std::max<int64_t>(0, readFrame() - aheadFrames);
        pa_usec_t usec = 0;
        if (pa_stream_get_time(stream, &usec) < 0)
            return std::max<int64_t>(0, readFrame() - aheadFrames);
        return static_cast<int64_t>(usec) * Rate / 1000000;
    }

    // The earliest frame a change told now can take effect at.
    int64_t safeFrame() const {
        if (!started) return 0;
        const int64_t s = heardFrame() + SwitchMargin;
        return rewinds && !pipeWire ? s : std::max(s, readFrame() + aheadFrames + ReadMargin);
    }

    int64_t switchFrame() {
        const pa_usec_t now = pa_rtclock_now();
        if (batchSwitch < 0 || now - batchStart >= BatchUsec) {
            batchSwitch = safeFrame();
            batchStart = now;
        }
        return batchSwitch;
    }

    static pa_usec_t usecOf(int64_t frames) {
        return frames > 0 ? static_cast<pa_usec_t>(frames) * 1000000 / Rate : 0;
    }

    void armFlush(pa_usec_t due) {
        flushDue = due;
        pa_context_rttime_restart(pa_stream_get_context(stream), flush, due);
    }

    // How long until a change told now would take effect at `at`, less a moment's lead.
    pa_usec_t timeUntil(int64_t at, int64_t safe) const {
        // Before the stream runs the first write starts it.
        if (!started) return 0;
        const pa_usec_t lead = usecOf(at - safe);
        return lead > LeadUsec ? lead - LeadUsec : 0;
    }

    // The timeline changed from frame `at` on: the queue is written again a moment later, or
    // shortly before `at` is due when that is later.
    void changed(int64_t at) {
        const pa_usec_t due = batchStart + std::max(BatchUsec, timeUntil(at, switchFrame()));
        const bool armed = dirtyAt >= 0;
        dirtyAt = armed ? std::min(dirtyAt, at) : at;
        if (!armed || due + BatchUsec < flushDue) armFlush(due);
    }

    void flushNow() {
        if (dirtyAt < 0) return;
        const int64_t at = dirtyAt;
        dirtyAt = -1;
        batchSwitch = -1;
        if (pa_stream_get_state(stream) != PA_STREAM_READY) return;
        const bool running = started;
        rewrite(std::max<int64_t>(0, at - Overlap));
        if (running && (pipeWire || !rewinds)) askLanding(at);
    }

    void ask(pa_operation* o) {
        std::erase_if(asked, [](const auto& a) {
            return pa_operation_get_state(a.get()) != PA_OPERATION_RUNNING;
        });
        asked.emplace_back(o);
    }

    void askLanding(int64_t at) {
        if (pa_operation* o = pa_stream_update_timing_info(stream, &onLanded, this)) {
            landings.push_back({timeline.told(), at});
            ask(o);
        }
    }

    static void onLanded(pa_stream* s, int success, void* user) {
        auto* d = static_cast<TPulseOutput*>(user);
        if (d->landings.empty()) return;
        const Landing landing = d->landings.front();
        d->landings.pop_front();
        const pa_timing_info* t = success ? pa_stream_get_timing_info(s) : nullptr;
        if (t) {
            d->lastTiming = pa_rtclock_now();
            // What the server holds for its graph counts as read, as for the switch frame.
            const auto read = static_cast<int64_t>(t->read_index / FrameBytes) + d->aheadFrames;
            if (read > landing.at) {
                d->lateMark = landing.mark;
                d->lateFrame = std::max(d->lateFrame, read);
            }
        }
        TPulseServer::instance().wake();
    }

    // The frame from which on the change of `mark` is heard, or -1 while not yet known.
    int64_t frameOf(uint32_t mark) const {
        if (!landings.empty()) return -1;
        const int64_t planned = timeline.frameOf(mark);
        const bool late = lateFrame >= 0 && static_cast<int32_t>(lateMark - mark) >= 0;
        return late ? std::max(planned, lateFrame) : planned;
    }

    static void onFlush(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* d = static_cast<TPulseOutput*>(user);
        if (d->dirtyAt < 0 || pa_stream_get_state(d->stream) != PA_STREAM_READY)
            return d->flushNow();
        // The server's clock may have moved against the estimate since the change.
        const int64_t safe = d->safeFrame();
        if (const pa_usec_t wait = d->timeUntil(d->dirtyAt, safe); wait > BatchUsec)
            return d->armFlush(pa_rtclock_now() + wait);
        // What follows a fade-out's bottom still ahead is likely replaced by the next changes
        // (a fast sweep's steps join it): written when it is due.
        const int64_t bottom = d->timeline.bottom();
        if (bottom > d->dirtyAt && d->timeUntil(bottom, safe) > BatchUsec) {
            d->writeRange(std::max<int64_t>(0, d->dirtyAt - Overlap), std::min(bottom, d->written));
            d->tickSoon();
            if (d->started && (d->pipeWire || !d->rewinds)) d->askLanding(d->dirtyAt);
            d->dirtyAt = bottom;
            d->batchSwitch = -1;
            return d->armFlush(pa_rtclock_now() + d->timeUntil(bottom, safe));
        }
        d->flushNow();
    }

    // Rendered straight into the server's memory where libpulse offers it.
    void writeRange(int64_t from, int64_t to) {
        while (from < to) {
            void* data = nullptr;
            auto bytes = static_cast<size_t>((to - from) * FrameBytes);
            int64_t n = 0;
            const bool offered = pa_stream_begin_write(stream, &data, &bytes) == 0 && data;
            if (offered && bytes >= FrameBytes) {
                n = std::min(to - from, static_cast<int64_t>(bytes) / FrameBytes);
            } else {
                if (offered) pa_stream_cancel_write(stream);
                data = scratch.data();
                n = std::min(ChunkFrames, to - from);
            }
            timeline.render(from, n, static_cast<float*>(data));
            pa_stream_write(stream, data, static_cast<size_t>(n * FrameBytes), nullptr,
                            from * FrameBytes, PA_SEEK_ABSOLUTE);
            from += n;
        }
    }

    // Keeps the queue full; what the server has read already is not written again.
    void fill() {
        if (!stream || pa_stream_get_state(stream) != PA_STREAM_READY) return;
        if (const pa_timing_info* t = pa_stream_get_timing_info(stream))
            written = std::max(written, static_cast<int64_t>(t->read_index / FrameBytes));
        const int64_t target = (started ? readFrame() : 0) + TargetFrames;
        if (written < target) {
            writeRange(written, target);
            written = target;
        }
    }

    // Writes the queue again from `from` on.
    void rewrite(int64_t from) {
        if (from < written) writeRange(from, written);
        tickSoon();
        fill();
        if (!started) {
            started = true;
            pa_operation* o = pa_stream_cork(stream, 0, nullptr, nullptr);
            if (o) pa_operation_unref(o);
        }
    }

    template <typename Sample>
    static std::shared_ptr<const void> copy(std::vector<std::shared_ptr<std::vector<Sample>>>& pool,
                                            const WaveHeader& header) {
        std::shared_ptr<std::vector<Sample>> buffer;
        for (const auto& b : pool)
            if (b.use_count() == 1) buffer = b;
        if (!buffer) buffer = pool.emplace_back(std::make_shared<std::vector<Sample>>());
        buffer->resize(header.bufferLength / sizeof(Sample));
        std::memcpy(buffer->data(), header.data, buffer->size() * sizeof(Sample));
        return {buffer, buffer->data()};
    }

    // Hands the queued header back. The timeline reads the caller's buffer until then; where it
    // may still play the buffer (a fade-out of it), it reads a copy from now on.
    void release() {
        if (!queued) return;
        if (timeline.reads(queued->data, heardFrame() - Overlap - SwitchMargin))
            timeline.keep(queued->data, (queued->flags & WHDR_FLOAT32)
                                            ? copy(floatCopies, *queued)
                                            : copy(shortCopies, *queued));
        queued->flags = (queued->flags & ~WHDR_INQUEUE) | WHDR_DONE;
        queued = nullptr;
    }

    // While the stream lives: asks for the server's timing and keeps the queue full.
    static void onTick(pa_mainloop_api*, pa_time_event*, const struct timeval*, void* user) {
        auto* d = static_cast<TPulseOutput*>(user);
        if (pa_stream_get_state(d->stream) != PA_STREAM_READY) return;
        if (!d->timingAsked) {
            if (pa_operation* o = pa_stream_update_timing_info(d->stream, &onTiming, d)) {
                d->timingAsked = true;
                d->ask(o);
            }
        }
        d->fill();
        d->armTick(pa_rtclock_now() + SteadyTickUsec);
    }

    void armTick(pa_usec_t due) {
        tickDue = due;
        pa_context_rttime_restart(pa_stream_get_context(stream), tick, due);
    }

    void tickSoon() {
        const pa_usec_t due = pa_rtclock_now() + TickUsec;
        if (tick && tickDue > due) armTick(due);
    }

    static void onTiming(pa_stream*, int success, void* user) {
        auto* d = static_cast<TPulseOutput*>(user);
        d->timingAsked = false;
        if (success) d->lastTiming = pa_rtclock_now();
        TPulseServer::instance().wake();
    }

    static void onRequest(pa_stream*, size_t, void* user) {
        static_cast<TPulseOutput*>(user)->fill();
    }

    static void onState(pa_stream*, void*) { TPulseServer::instance().wake(); }
};

class TPulseWaveOut : public IWaveOut {
public:
    TPulseWaveOut() : server(TPulseServer::instance()) {}
    ~TPulseWaveOut() override {
        while (!outputs.empty())
            close(reinterpret_cast<WaveOutHandle>(outputs.back().get()));
    }

    int numDevs() override {
        TPulseServer::Lock lock(server);
        std::string defaultSink;
        if (!server.listSinks(sinks, defaultSink, OpenLimit)) {
            sinks.clear();
            return 0;
        }
        serverName = server.pipeWire() ? "PipeWire" : "PulseAudio";
        return static_cast<int>(sinks.size()) + 1;
    }

    int getDevCaps(int index, WaveOutCaps& caps) override {
        if (index < 0 || index > static_cast<int>(sinks.size())) return MMSYSERR_BADDEVICEID;
        if (index == 0) {
            caps.productName = "default";
            caps.longName = QString("default (%1)").arg(serverName);
            caps.isDefault = true;
        } else {
            const QString description =
                QString::fromStdString(sinks[static_cast<size_t>(index - 1)].description);
            caps.productName = description.left(31);
            caps.longName = description;
            caps.isDefault = false;
        }
        caps.nameGuid = QUuid();
        return MMSYSERR_NOERROR;
    }

    int open(WaveOutHandle& handle, int index, const WaveFormat& format) override {
        if (index < 0 || index > static_cast<int>(sinks.size())) return MMSYSERR_BADDEVICEID;
        if (format.formatTag != 1 || format.channels != 2 || format.samplesPerSec != 44100 ||
            format.bitsPerSample != 16 || format.blockAlign != 4)
            return WAVERR_BADFORMAT;
        TPulseServer::Lock lock(server);
        switch (server.connect(OpenLimit)) {
        case TPulseServer::State::Ready:
            break;
        case TPulseServer::State::NoAnswer:
            return NoAnswerCode;
        case TPulseServer::State::Failed:
            return CannotOpenCode;
        }
        const auto saved = savedVolumes.find(index);
        auto d = std::make_unique<TPulseOutput>(saved == savedVolumes.end() ? FullVolume
                                                                            : saved->second);
        d->index = index;
        d->generation = server.generation();
        const bool pipeWire = server.pipeWire();
        d->pipeWire = pipeWire;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, Rate, 2};
        d->stream = pa_stream_new(server.context(), "Zentavo", &sampleFormat, nullptr);
        if (!d->stream) return CannotOpenCode;
        pa_stream_set_state_callback(d->stream, &TPulseOutput::onState, d.get());
        pa_stream_set_write_callback(d->stream, &TPulseOutput::onRequest, d.get());
        const int64_t minreq = pipeWire ? PipeWireMinreq : PulseMinreq;
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = static_cast<uint32_t>(TargetFrames * FrameBytes);
        attr.prebuf = 0; // never stops on its own: the frame numbers stay those of the clock
        attr.minreq = static_cast<uint32_t>(minreq * FrameBytes);
        attr.fragsize = static_cast<uint32_t>(-1);
        const char* sink =
            index == 0 ? nullptr : sinks[static_cast<size_t>(index - 1)].name.c_str();
        const auto flags =
            static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_INTERPOLATE_TIMING |
                                           PA_STREAM_AUTO_TIMING_UPDATE | PA_STREAM_NOT_MONOTONIC);
        if (pa_stream_connect_playback(d->stream, sink, &attr, flags, nullptr, nullptr) < 0) {
            pa_stream_unref(d->stream);
            return CannotOpenCode;
        }
        TPulseOutput* out = d.get();
        const bool settled = server.waitFor(
            [out] { return pa_stream_get_state(out->stream) != PA_STREAM_CREATING; }, OpenLimit);
        if (!settled || pa_stream_get_state(d->stream) != PA_STREAM_READY) {
            TPulseServer::release(d->stream);
            return settled ? CannotOpenCode : NoAnswerCode;
        }
        if (const pa_buffer_attr* a = pa_stream_get_buffer_attr(d->stream))
            d->aheadFrames =
                std::max<int64_t>(0, (int64_t(a->tlength) - 2 * int64_t(a->minreq)) / FrameBytes);
        d->rewinds = !pipeWire && sinkRewinds(d->stream);
        d->lastTiming = pa_rtclock_now();
        d->fill();
        d->tickDue = pa_rtclock_now() + TickUsec;
        d->tick =
            pa_context_rttime_new(server.context(), d->tickDue, &TPulseOutput::onTick, d.get());
        d->flush = pa_context_rttime_new(server.context(), PA_USEC_INVALID, &TPulseOutput::onFlush,
                                         d.get());
        handle = reinterpret_cast<WaveOutHandle>(d.get());
        outputs.push_back(std::move(d));
        return MMSYSERR_NOERROR;
    }

    QString errorText(int code) override {
        switch (code) {
        case NoAnswerCode:
            return "The sound server does not answer.";
        case EndedCode:
            return "The sound output has stopped.";
        case CannotOpenCode:
            return "The output device cannot be opened.";
        default:
            return WaveOutErrorText(code);
        }
    }

    int close(WaveOutHandle handle) override {
        const auto it = find(handle);
        if (it == outputs.end()) return MMSYSERR_INVALHANDLE;
        std::unique_ptr<TPulseOutput> d = std::move(*it);
        outputs.erase(it);
        TPulseServer::Lock lock(server);
        savedVolumes[d->index] = d->timeline.volume();
        d->release();
        TPulseOutput* out = d.get();
        if (!d->failed(server)) d->flushNow();
        // A fade told just before is heard to its end.
        if (!d->failed(server) && d->started)
            server.waitFor([out] { return out->heardFrame() >= out->timeline.settled(); },
                           DrainLimit);
        if (d->tick) server.api()->time_free(d->tick);
        if (d->flush) server.api()->time_free(d->flush);
        d->asked.clear();
        TPulseServer::release(d->stream);
        return MMSYSERR_NOERROR;
    }

    int reset(WaveOutHandle handle) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        d->release();
        if (!d->failed(server)) d->changed(d->timeline.reset(d->switchFrame()));
        return MMSYSERR_NOERROR;
    }

    int prepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        if (!get(handle)) return MMSYSERR_INVALHANDLE;
        if (!header.data || header.bufferLength < frameBytes(header)) return MMSYSERR_INVALPARAM;
        header.flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int unprepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        collectFinished(*d);
        if (d->queued == &header || (header.flags & WHDR_INQUEUE)) return WAVERR_STILLPLAYING;
        header.flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int write(WaveOutHandle handle, WaveHeader& header) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (!(header.flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        TPulseServer::Lock lock(server);
        d->timeline.forget(d->heardFrame() - Overlap - SwitchMargin);
        d->release();
        if (const int error = state(*d); error != MMSYSERR_NOERROR) return error;
        const bool looping =
            (header.flags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        const uint32_t loops = looping ? std::max<uint32_t>(header.loops, 1) : 1;
        const bool float32 = header.flags & WHDR_FLOAT32;
        const int64_t frames = header.bufferLength / frameBytes(header);
        const int64_t at = d->timeline.play(d->switchFrame(), header.data, float32,
                                            static_cast<uint32_t>(frames), loops);
        header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
        d->queued = &header;
        d->queuedEnd = at + frames * loops;
        d->changed(at);
        return MMSYSERR_NOERROR;
    }

    int getVolume(WaveOutHandle handle, uint32_t& value) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        value = d->timeline.volume();
        return MMSYSERR_NOERROR;
    }

    int setVolume(WaveOutHandle handle, uint32_t value) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        const int64_t at = d->timeline.setVolume(d->switchFrame(), value);
        if (!d->failed(server)) d->changed(at);
        collectFinished(*d);
        return MMSYSERR_NOERROR;
    }

    int fadeVolume(WaveOutHandle handle, uint32_t level, bool down) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        const int64_t at = d->timeline.fade(d->switchFrame(), level, down);
        if (!d->failed(server)) d->changed(at);
        return MMSYSERR_NOERROR;
    }

    int getToldMark(WaveOutHandle handle, uint32_t& mark) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        mark = d->timeline.told();
        return MMSYSERR_NOERROR;
    }

    int isAudible(WaveOutHandle handle, uint32_t mark, bool& audible) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        // An output that no longer plays has nothing more to be heard.
        const int64_t frame = d->frameOf(mark);
        audible = d->failed(server) || !d->started || stalled(*d) ||
                  (frame >= 0 && d->heardFrame() >= frame);
        return MMSYSERR_NOERROR;
    }

    int checkDevice(WaveOutHandle handle) override {
        TPulseOutput* d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        TPulseServer::Lock lock(server);
        return state(*d);
    }

private:
    using Outputs = std::vector<std::unique_ptr<TPulseOutput>>;

    int state(const TPulseOutput& d) const {
        if (d.failed(server)) return EndedCode;
        if (stalled(d)) return NoAnswerCode;
        return MMSYSERR_NOERROR;
    }

    static bool stalled(const TPulseOutput& d) {
        return pa_rtclock_now() - d.lastTiming > WatchdogUsec;
    }

    // PulseAudio rewinds its sinks on a rewrite, except a null sink told not to.
    bool sinkRewinds(pa_stream* stream) {
        struct Info {
            bool dynamic = false;
            uint32_t module = PA_INVALID_INDEX;
            std::string arguments;
        } info;
        const auto sinkInfo = [](pa_context*, const pa_sink_info* i, int eol, void* user) {
            if (eol == 0 && i) {
                auto* r = static_cast<Info*>(user);
                r->dynamic = (i->flags & PA_SINK_DYNAMIC_LATENCY) != 0;
                r->module = i->owner_module;
            }
            TPulseServer::instance().wake();
        };
        if (!server.finish(pa_context_get_sink_info_by_index(server.context(),
                                                             pa_stream_get_device_index(stream),
                                                             sinkInfo, &info),
                           CallLimit))
            return false;
        if (info.module != PA_INVALID_INDEX) {
            const auto moduleInfo = [](pa_context*, const pa_module_info* i, int eol, void* user) {
                if (eol == 0 && i && i->argument) static_cast<Info*>(user)->arguments = i->argument;
                TPulseServer::instance().wake();
            };
            server.finish(
                pa_context_get_module_info(server.context(), info.module, moduleInfo, &info),
                CallLimit);
        }
        return info.dynamic && info.arguments.find("norewinds=1") == std::string::npos;
    }

    static uint32_t frameBytes(const WaveHeader& header) {
        return (header.flags & WHDR_FLOAT32) ? 8 : 4;
    }

    // A header whose loops ran out by the playback position is handed back.
    void collectFinished(TPulseOutput& d) {
        if (d.queued && d.started && d.heardFrame() >= d.queuedEnd) d.release();
    }

    Outputs::iterator find(WaveOutHandle handle) {
        return std::find_if(outputs.begin(), outputs.end(), [handle](const auto& d) {
            return reinterpret_cast<WaveOutHandle>(d.get()) == handle;
        });
    }

    TPulseOutput* get(WaveOutHandle handle) {
        const auto it = find(handle);
        return it == outputs.end() ? nullptr : it->get();
    }

    TPulseServer& server;
    std::vector<TPulseServer::Sink> sinks;
    QString serverName;
    Outputs outputs;
    std::map<int, uint32_t> savedVolumes;
};

} // namespace

IWaveOut& PulseWaveOut() {
    static TPulseWaveOut waveOut;
    return waveOut;
}
