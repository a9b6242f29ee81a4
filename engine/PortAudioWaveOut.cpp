// The wave-out interface on PortAudio's output streams.
//
// The hand-off between the window thread (every IWaveOut call) and the stream's callback, all
// through the atomics of one WaveOutDevice:
// - `request` (window thread): the number r of the newest play record; plays[r % 4] is written
//   before r is stored and not again until two more waits for the callback have passed.
// - `acknowledged` (callback, at the end of each period): the newest request it has taken over.
// - `finished` (callback): the request whose loops ran out.
// - `volume` (window thread) is the level word asked for; `renderedVolume` (callback) the one
//   the last period ended at; `rendering` (callback) is true inside a period.
// - `released` (window thread): requests before this one may be left without finishing a
//   volume ramp, so the callback takes the newest request over at once.
// - `told` (window thread) counts every write, reset and volume; `heardMark` and `heardAt`
//   (callback) say up to which count the output holds it, and from when on (steady clock).
// - `ended` (finished callback): the stream stopped while `stopping` (window thread, set before
//   this side aborts or closes it) was not set, which only a failure does.
// - `lastPeriodAt` (callback): when the last period ran, to see a stream that stalled.
// The one rule: `reset` (and every write, which resets first) returns only when the callback
// can no longer read the buffer it played: it has acknowledged the silence request, or it stands
// between two periods with the volume still and `released` now forbids it to finish a ramp on
// the old buffer, or the stream was aborted, with `released` recorded before, so that a restart
// cannot play a period of the handed-back buffer again.
//
// PortAudio's calls that may wait for the sound server (initialise, open, start, stop, abort,
// close) run on one worker thread and are waited for a bounded time, so a server that went away
// or hangs never holds the window thread. While a call overruns, further ones fail at once.
// Every job owns the device it touches, the callback's user data: a closed device whose stream
// could not be closed in time stays with the job that closes it, behind the call that hangs.
#include "engine/PortAudioWaveOut.h"

#include "engine/BoundedCaller.h"

#include <pa_linux_alsa.h>
#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
#include <mutex>
#include <sched.h>
#include <string_view>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);
void ignoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

// ALSA reports every device it cannot open on stderr, also later when a stream opens. The
// handler is looked up at run time because PortAudio, not this program, links ALSA.
void silenceAlsa() {
    using SetHandler = int (*)(AlsaErrorHandler);
    if (auto set = reinterpret_cast<SetHandler>(dlsym(RTLD_DEFAULT, "snd_lib_error_set_handler")))
        set(ignoreAlsaError);
}

// A descriptor that closes itself.
struct TFd {
    explicit TFd(int descriptor) : fd(descriptor) {}
    ~TFd() {
        if (fd >= 0) close(fd);
    }
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    const int fd;
};

// Runs `f` with stderr on /dev/null: PortAudio's host APIs (ALSA, JACK) probe loudly.
template <typename F> auto withoutStderr(F f) {
    std::fflush(stderr);
    const TFd saved(dup(STDERR_FILENO));
    if (const TFd null(open("/dev/null", O_WRONLY | O_CLOEXEC)); saved.fd >= 0 && null.fd >= 0)
        dup2(null.fd, STDERR_FILENO);
    auto result = f();
    std::fflush(stderr);
    if (saved.fd >= 0) dup2(saved.fd, STDERR_FILENO);
    return result;
}

struct DirCloser {
    void operator()(DIR* dir) const { closedir(dir); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

constexpr double SampleRate = 44100;
// Short periods on a real-time callback thread keep a change audible within a few tens of
// milliseconds; the buffer holds a few of them, enough for a busy desktop.
constexpr unsigned long FramesPerCallback = 256;
constexpr double SuggestedLatency = 0.03;
constexpr auto AcknowledgeTimeout = std::chrono::seconds(1);
// Bounds of the calls that talk to the sound server.
constexpr auto OpenTimeout = std::chrono::milliseconds(2000);
constexpr auto StopTimeout = std::chrono::milliseconds(1000);
// A stream whose callback has not run for this long has stalled.
constexpr double StallSeconds = 1.0;
constexpr uint32_t FullVolume = 0xFFFFFFFF;
// errorText's words for a call the sound server did not answer, and for a stream that stopped
// by itself (the server went away).
constexpr PaError LostCode = -1;
constexpr PaError EndedCode = -2;

double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool newerOrEqual(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) >= 0;
}

bool newer(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
}

// PulseAudio's client library, under ALSA's "pulse" device, sends the samples to the server on a
// thread of its own ("threaded-ml"). On a busy machine that thread must not queue behind ordinary
// ones, or the short buffer runs dry: it gets the callback thread's real-time class, where the
// system allows it.
void raiseSoundServerThreads() {
    const std::unique_ptr<DIR, DirCloser> tasks(opendir("/proc/self/task"));
    if (!tasks) return;
    sched_param priority{};
    priority.sched_priority = sched_get_priority_min(SCHED_FIFO);
    while (const dirent* entry = readdir(tasks.get())) {
        const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
        if (tid <= 0) continue;
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/comm", static_cast<int>(tid));
        const std::unique_ptr<std::FILE, FileCloser> comm(std::fopen(path, "re"));
        char name[32] = {};
        if (comm && std::fgets(name, sizeof name, comm.get()) &&
            std::string_view(name).starts_with("threaded-ml") &&
            sched_getscheduler(tid) == SCHED_OTHER)
            sched_setscheduler(tid, SCHED_FIFO, &priority);
    }
}

// A device's stream is closed on the worker thread, in the job that owns the device.
struct StreamCloser {
    void operator()(PaStream* stream) const { Pa_CloseStream(stream); }
};
using StreamPtr = std::unique_ptr<PaStream, StreamCloser>;

TBoundedCaller& boundedCaller() {
    static TBoundedCaller caller;
    return caller;
}

} // namespace

int QuietPaInitialize() {
    silenceAlsa();
    return withoutStderr([] { return Pa_Initialize(); });
}

// One open output stream. The window thread publishes what to play (data, length, loops) and
// then bumps `request`; the callback takes a new request over at the start of a period, or,
// while a volume ramp is under way, at its end, and reports the last request it has taken over
// in `acknowledged`.
struct WaveOutDevice {
    StreamPtr stream;
    int index = -1;

    // Window thread only.
    WaveHeader* queued = nullptr;
    uint32_t playRequest = 0;
    uint32_t lastRequest = 0;
    bool lost = false; // a call the server did not answer in time: the stream is left alone

    // Shared; see the top of the file.
    struct Play {
        const void* data = nullptr; // int16 frames, or float ones with `isFloat`
        uint32_t frames = 0;
        uint32_t loops = 0;
        bool isFloat = false;
    };
    std::array<Play, 4> plays;
    std::atomic<uint32_t> request{0};
    std::atomic<uint32_t> acknowledged{0};
    std::atomic<uint32_t> finished{0};
    std::atomic<uint32_t> volume{FullVolume};
    std::atomic<uint32_t> renderedVolume{FullVolume};
    std::atomic<bool> rendering{false};
    std::atomic<uint32_t> released{0};
    std::atomic<uint32_t> told{0};
    std::atomic<uint32_t> heardMark{0};
    std::atomic<double> heardAt{0};
    std::atomic<double> lastPeriodAt{0};
    std::atomic<bool> ended{false};
    std::atomic<bool> stopping{false}; // this side stops the stream: its end is no failure

    // Callback only.
    uint32_t seen = 0;
    const void* playing = nullptr;
    bool playingFloat = false;
    uint32_t playingFrames = 0;
    uint32_t position = 0;
    uint32_t loopsLeft = 0;
    uint32_t lastVolume = FullVolume;
    uint32_t toldBefore = 0; // `told` as the previous period began
    float gainL = 1.0f;
    float gainR = 1.0f;

    // Starts at `level` with no ramp, as a device that was left there.
    void setInitialVolume(uint32_t level) {
        volume.store(level);
        renderedVolume.store(level);
        lastVolume = level;
        gainL = static_cast<float>(level & 0xFFFF) / 65535.0f;
        gainR = static_cast<float>(level >> 16) / 65535.0f;
    }

    void tell() { told.fetch_add(1, std::memory_order_release); }

    uint32_t publish(const void* samples, uint32_t frameCount, uint32_t loopCount,
                     bool isFloat = false) {
        const uint32_t r = lastRequest + 1;
        plays[r % plays.size()] = {samples, frameCount, loopCount, isFloat};
        request.store(r);
        lastRequest = r;
        tell();
        return r;
    }

    // Whether the callback is done with every buffer published before `r`: it has taken `r`
    // over, or it is between two periods and will take `r` over at the start of the next one
    // (the volume stands still, so no ramp needs the old buffer). In the second case `released`
    // keeps it to that even if the volume moves before the next period.
    bool letGo(uint32_t r) {
        if (newerOrEqual(acknowledged.load(std::memory_order_acquire), r)) return true;
        if (rendering.load() || renderedVolume.load(std::memory_order_acquire) !=
                                    volume.load(std::memory_order_relaxed))
            return false;
        released.store(r);
        return true;
    }

    // The audio thread. It only reads the published request, the buffer it names and the
    // volume word, and writes its own position and the acknowledgements. It never allocates,
    // locks, logs or waits: everything it needs was set up before the stream started.
    void render(float* out, unsigned long n, const PaStreamCallbackTimeInfo* time) {
        rendering.store(true);
        // First: the request and the volume read after it are at least as new as this count.
        const uint32_t toldNow = told.load(std::memory_order_acquire);
        const uint32_t r = request.load();
        const uint32_t v = volume.load(std::memory_order_acquire);
        // While the volume moves, a buffer that plays finishes this period ramped to the new
        // volume before a new request takes over; so a reset after a fade to zero is as
        // silent as the fade. Otherwise the new request starts with this period.
        if (r != seen && (!playing || v == lastVolume || newer(released.load(), seen))) takeOver(r);
        const float targetL = static_cast<float>(v & 0xFFFF) / 65535.0f;
        const float targetR = static_cast<float>(v >> 16) / 65535.0f;
        // The gain moves from the value of the last period to the new one across this period,
        // so a volume step is heard as a ramp whatever the period length.
        const float stepL = (targetL - gainL) / static_cast<float>(n);
        const float stepR = (targetR - gainR) / static_cast<float>(n);
        for (unsigned long i = 0; i < n; ++i) {
            if (!playing) {
                out[2 * i] = 0.0f;
                out[2 * i + 1] = 0.0f;
                continue;
            }
            const float gl = gainL + stepL * static_cast<float>(i + 1);
            const float gr = gainR + stepR * static_cast<float>(i + 1);
            out[2 * i] = sample(2 * position) * gl;
            out[2 * i + 1] = sample(2 * position + 1) * gr;
            if (++position == playingFrames) {
                position = 0;
                if (--loopsLeft == 0) {
                    playing = nullptr;
                    finished.store(seen, std::memory_order_release);
                }
            }
        }
        gainL = targetL;
        gainR = targetR;
        lastVolume = v;
        if (r != seen) takeOver(r);
        // What was told before the previous period began is in the output from this period
        // on at the latest (a request taken over at a period's end plays from the next one).
        // The host's times may count on another clock: only their difference is used.
        const double now = steadySeconds();
        const double delay =
            time ? std::max(0.0, time->outputBufferDacTime - time->currentTime) : 0;
        // The time belongs to the period in which the mark last moved.
        if (toldBefore != heardMark.load(std::memory_order_relaxed)) {
            heardAt.store(now + delay, std::memory_order_relaxed);
            heardMark.store(toldBefore, std::memory_order_release);
        }
        lastPeriodAt.store(now, std::memory_order_relaxed);
        toldBefore = toldNow;
        renderedVolume.store(v, std::memory_order_release);
        acknowledged.store(r, std::memory_order_release);
        rendering.store(false);
    }

    float sample(uint32_t i) const {
        return playingFloat ? static_cast<const float*>(playing)[i]
                            : static_cast<const int16_t*>(playing)[i] / 32768.0f;
    }

    void takeOver(uint32_t r) {
        seen = r;
        const Play& p = plays[r % plays.size()];
        playing = p.data;
        playingFloat = p.isFloat;
        playingFrames = p.frames;
        loopsLeft = p.loops;
        position = 0;
        if (playingFrames == 0 || loopsLeft == 0) playing = nullptr;
    }

    static int callback(const void*, void* output, unsigned long frameCount,
                        const PaStreamCallbackTimeInfo* time, PaStreamCallbackFlags, void* user) {
        static_cast<WaveOutDevice*>(user)->render(static_cast<float*>(output), frameCount, time);
        return paContinue;
    }

    // Only a failure ends a stream that this side neither stopped nor aborted.
    static void streamEnded(void* user) {
        auto* d = static_cast<WaveOutDevice*>(user);
        if (!d->stopping.load()) d->ended.store(true);
    }
};

namespace {

class TPortAudioWaveOut : public IWaveOut {
public:
    explicit TPortAudioWaveOut(IBoundedCaller& worker) : caller(worker) {}
    ~TPortAudioWaveOut() override {
        for (auto& device : devices)
            closeStream(device);
        devices.clear();
        // With a call still stuck in the sound server, the library is left as it is.
        if (initialised && caller.idle()) caller.run([] { Pa_Terminate(); }, StopTimeout);
    }

    int numDevs() override {
        ensureLibrary();
        return static_cast<int>(outputs.size());
    }

    bool onAlsa(int index) {
        ensureLibrary();
        return index >= 0 && index < numDevs() && outputs[static_cast<size_t>(index)].alsa;
    }

    int getDevCaps(int index, WaveOutCaps& caps) override {
        ensureLibrary();
        if (index < 0 || index >= numDevs()) return MMSYSERR_BADDEVICEID;
        const Output& o = outputs[static_cast<size_t>(index)];
        caps.productName = o.name.left(31);
        caps.longName = QString("%1 (%2)").arg(o.name, o.hostApi);
        caps.nameGuid = QUuid();
        caps.isDefault = o.paIndex == Pa_GetDefaultOutputDevice();
        return MMSYSERR_NOERROR;
    }

    int open(WaveOutHandle& handle, int index, const WaveFormat& format) override {
        ensureLibrary();
        if (!initialised) return paFailure(MMSYSERR_NODRIVER, initError);
        if (index < 0 || index >= numDevs()) return MMSYSERR_BADDEVICEID;
        if (format.formatTag != 1 || format.channels != 2 || format.samplesPerSec != 44100 ||
            format.bitsPerSample != 16 || format.blockAlign != 4)
            return WAVERR_BADFORMAT;

        const Output& o = outputs[static_cast<size_t>(index)];
        auto device = std::make_shared<WaveOutDevice>();
        device->index = index;
        const auto saved = savedVolumes.find(index);
        device->setInitialVolume(saved == savedVolumes.end() ? FullVolume : saved->second);

        // The job owns what it needs: if it overruns, it finishes (and cleans up) by itself.
        struct Result {
            PaError error = paNoError;
            bool done = false;
            bool abandoned = false;
            std::mutex mutex;
        };
        auto result = std::make_shared<Result>();
        const PaDeviceIndex paIndex = o.paIndex;
        caller.run(
            [device, result, paIndex] {
                const PaError error = openAndStart(*device, paIndex);
                std::lock_guard lock(result->mutex);
                result->error = error;
                result->done = true;
                if (result->abandoned && device->stream) {
                    device->stopping.store(true);
                    Pa_AbortStream(device->stream.get());
                    device->stream.reset();
                }
            },
            OpenTimeout);
        std::lock_guard lock(result->mutex);
        if (!result->done) {
            result->abandoned = true;
            return paFailure(MMSYSERR_NODRIVER, LostCode);
        }
        if (result->error != paNoError) return paFailure(codeFor(result->error), result->error);
        handle = device.get();
        devices.push_back(std::move(device));
        return MMSYSERR_NOERROR;
    }

    QString errorText(int code) override {
        if (const auto it = paErrors.find(code); it != paErrors.end()) {
            if (it->second == LostCode) return "The sound server does not answer.";
            if (it->second == EndedCode) return "The sound output has stopped.";
            // ALSA's host API reports a device it cannot open (a sound server that is gone) so.
            if (it->second == paBadIODeviceCombination)
                return "The output device cannot be opened.";
            QString text = QString::fromUtf8(Pa_GetErrorText(it->second));
            if (it->second == paUnanticipatedHostError) {
                const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
                if (host && host->errorText && *host->errorText)
                    text += QString(": %1").arg(QString::fromUtf8(host->errorText));
            }
            return text;
        }
        return WaveOutErrorText(code);
    }

    int close(WaveOutHandle handle) override {
        const auto it = find(handle);
        if (it == devices.end()) return MMSYSERR_INVALHANDLE;
        std::shared_ptr<WaveOutDevice> d = *it;
        stopPlaying(d);
        savedVolumes[d->index] = d->volume.load();
        devices.erase(it);
        closeStream(d);
        return MMSYSERR_NOERROR;
    }

    int reset(WaveOutHandle handle) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        stopPlaying(d);
        return MMSYSERR_NOERROR;
    }

    int prepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        if (!get(handle)) return MMSYSERR_INVALHANDLE;
        if (!header.data || header.bufferLength < frameBytes(header)) return MMSYSERR_INVALPARAM;
        header.flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int unprepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        collectFinished(*d);
        if (d->queued == &header || (header.flags & WHDR_INQUEUE)) return WAVERR_STILLPLAYING;
        header.flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int write(WaveOutHandle handle, WaveHeader& header) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (!(header.flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        stopPlaying(d);
        if (const int error = checkDevice(handle); error != MMSYSERR_NOERROR) return error;
        if (Pa_IsStreamActive(d->stream.get()) != 1) {
            // A stream that was aborted after a missed acknowledgement starts again here.
            auto error = std::make_shared<std::atomic<PaError>>(paNoError);
            d->stopping.store(false);
            d->lastPeriodAt.store(steadySeconds());
            if (!caller.run([d, error] { error->store(Pa_StartStream(d->stream.get())); },
                            OpenTimeout)) {
                d->lost = true;
                return paFailure(MMSYSERR_ERROR, LostCode);
            }
            if (error->load() != paNoError) return paFailure(codeFor(error->load()), *error);
        }
        const bool looping =
            (header.flags & (WHDR_BEGINLOOP | WHDR_ENDLOOP)) == (WHDR_BEGINLOOP | WHDR_ENDLOOP);
        const uint32_t loops = looping ? std::max<uint32_t>(header.loops, 1) : 1;
        header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
        d->queued = &header;
        d->playRequest = d->publish(header.data, header.bufferLength / frameBytes(header), loops,
                                    (header.flags & WHDR_FLOAT32) != 0);
        return MMSYSERR_NOERROR;
    }

    int getVolume(WaveOutHandle handle, uint32_t& value) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        value = d->volume.load(std::memory_order_relaxed);
        return MMSYSERR_NOERROR;
    }

    int setVolume(WaveOutHandle handle, uint32_t value) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        d->volume.store(value, std::memory_order_release);
        d->tell();
        collectFinished(*d);
        return MMSYSERR_NOERROR;
    }

    int getToldMark(WaveOutHandle handle, uint32_t& mark) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        mark = d->told.load(std::memory_order_relaxed);
        return MMSYSERR_NOERROR;
    }

    int isAudible(WaveOutHandle handle, uint32_t mark, bool& audible) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        // A stream that does not run has nothing more to be heard.
        if (d->lost || d->ended.load() || Pa_IsStreamActive(d->stream.get()) != 1) {
            audible = true;
            return MMSYSERR_NOERROR;
        }
        // The mark first: the time stored before it is that of the same period or a later one.
        const uint32_t heard = d->heardMark.load(std::memory_order_acquire);
        const double at = d->heardAt.load(std::memory_order_relaxed);
        audible = newerOrEqual(heard, mark) && steadySeconds() >= at;
        return MMSYSERR_NOERROR;
    }

    int checkDevice(WaveOutHandle handle) override {
        const auto d = get(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (d->lost) return paFailure(MMSYSERR_ERROR, LostCode);
        if (d->ended.load()) return paFailure(MMSYSERR_ERROR, EndedCode);
        // A stream that runs but whose callback no longer comes hangs in the sound server.
        if (Pa_IsStreamActive(d->stream.get()) == 1) {
            const double last = d->lastPeriodAt.load(std::memory_order_relaxed);
            if (last > 0 && steadySeconds() - last > StallSeconds)
                return paFailure(MMSYSERR_ERROR, LostCode);
        }
        return MMSYSERR_NOERROR;
    }

private:
    struct Output {
        PaDeviceIndex paIndex;
        QString name;
        QString hostApi;
        bool alsa;
    };
    using Devices = std::vector<std::shared_ptr<WaveOutDevice>>;

    static PaError openAndStart(WaveOutDevice& device, PaDeviceIndex paIndex) {
        PaStreamParameters parameters{};
        parameters.device = paIndex;
        parameters.channelCount = 2;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency = SuggestedLatency;
        PaStream* opened = nullptr;
        PaError error = withoutStderr([&] {
            return Pa_OpenStream(&opened, nullptr, &parameters, SampleRate, FramesPerCallback,
                                 paClipOff, &WaveOutDevice::callback, &device);
        });
        if (error != paNoError) return error;
        StreamPtr stream(opened);
        // Where the system allows it; otherwise the thread runs at normal priority.
        if (Pa_GetHostApiInfo(Pa_GetDeviceInfo(paIndex)->hostApi)->type == paALSA) {
            PaAlsa_EnableRealtimeScheduling(stream.get(), 1);
            raiseSoundServerThreads();
        }
        Pa_SetStreamFinishedCallback(stream.get(), &WaveOutDevice::streamEnded);
        error = Pa_StartStream(stream.get());
        if (error != paNoError) return error;
        device.stream = std::move(stream);
        return paNoError;
    }

    void ensureLibrary() {
        if (tried) return;
        tried = true;
        // A sound server that hangs must not hold the start of the program; a late answer is
        // not used.
        struct Found {
            PaError error = LostCode;
            std::vector<Output> outputs;
        };
        auto found = std::make_shared<Found>();
        const bool answered = caller.run(
            [found] {
                found->error = QuietPaInitialize();
                if (found->error != paNoError) return;
                const PaDeviceIndex count = Pa_GetDeviceCount();
                for (PaDeviceIndex i = 0; i < count; ++i) {
                    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
                    if (!info || info->maxOutputChannels < 2) continue;
                    const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
                    found->outputs.push_back({i, QString::fromUtf8(info->name).trimmed(),
                                              api ? QString::fromUtf8(api->name) : QString(),
                                              api && api->type == paALSA});
                }
            },
            OpenTimeout);
        initError = answered ? found->error : LostCode;
        initialised = answered && found->error == paNoError;
        if (initialised) outputs = std::move(found->outputs);
    }

    static int codeFor(PaError error) {
        switch (error) {
        case paInvalidDevice:
            return MMSYSERR_BADDEVICEID;
        case paDeviceUnavailable:
            return MMSYSERR_ALLOCATED;
        case paInvalidSampleRate:
        case paInvalidChannelCount:
        case paSampleFormatNotSupported:
            return WAVERR_BADFORMAT;
        case paNotInitialized:
            return MMSYSERR_NODRIVER;
        default:
            return MMSYSERR_ERROR;
        }
    }

    static uint32_t frameBytes(const WaveHeader& header) {
        return (header.flags & WHDR_FLOAT32) ? 8 : 4;
    }

    // Remembers the library's error so that errorText can show its own words.
    int paFailure(int code, PaError error) {
        paErrors[code] = error;
        return code;
    }

    Devices::iterator find(WaveOutHandle handle) {
        return std::find_if(devices.begin(), devices.end(),
                            [handle](const auto& d) { return d.get() == handle; });
    }

    std::shared_ptr<WaveOutDevice> get(WaveOutHandle handle) {
        const auto it = find(handle);
        return it == devices.end() ? nullptr : *it;
    }

    static void markDone(WaveOutDevice& d) {
        d.queued->flags = (d.queued->flags & ~WHDR_INQUEUE) | WHDR_DONE;
        d.queued = nullptr;
    }

    // A header whose loops ran out is handed back on the next call from the window thread.
    static void collectFinished(WaveOutDevice& d) {
        if (d.queued && d.finished.load(std::memory_order_acquire) == d.playRequest) markDone(d);
    }

    // Publishes silence and waits until the callback has let go of the buffer, so that it is
    // not read any more when this returns.
    void stopPlaying(const std::shared_ptr<WaveOutDevice>& device) {
        WaveOutDevice& d = *device;
        collectFinished(d);
        if (!d.queued) return;
        const uint32_t r = d.publish(nullptr, 0, 0);
        if (!d.lost && !d.ended.load() && Pa_IsStreamActive(d.stream.get()) == 1) {
            const auto begin = std::chrono::steady_clock::now();
            while (!d.letGo(r)) {
                const auto waited = std::chrono::steady_clock::now() - begin;
                if (waited > AcknowledgeTimeout) {
                    // A stuck stream must not hang the window thread: stopping it ends the
                    // callbacks for certain. The next period after a restart must not finish
                    // a ramp on the buffer handed back now.
                    d.released.store(r);
                    d.stopping.store(true);
                    if (!caller.run([device] { Pa_AbortStream(device->stream.get()); },
                                    StopTimeout))
                        d.lost = true;
                    break;
                }
                // A wait lasts until the next period, a few milliseconds, like the fade steps
                // that poll the clock too.
                if (waited < std::chrono::milliseconds(50))
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        } else {
            d.released.store(r);
        }
        markDone(d);
    }

    // The job keeps the device (the callback's user data) alive until the stream is closed.
    // Behind a call that overruns, it waits its turn: only this thread hands jobs over, so an
    // idle worker takes the job now.
    void closeStream(const std::shared_ptr<WaveOutDevice>& d) {
        if (!d->stream) return;
        d->stopping.store(true);
        auto job = [d] {
            if (Pa_IsStreamStopped(d->stream.get()) == 0) Pa_AbortStream(d->stream.get());
            d->stream.reset();
        };
        if (caller.idle())
            caller.run(std::move(job), StopTimeout);
        else
            caller.later(std::move(job));
    }

    IBoundedCaller& caller;
    bool tried = false;
    bool initialised = false;
    PaError initError = paNoError;
    std::vector<Output> outputs;
    Devices devices;
    std::map<int, uint32_t> savedVolumes; // the level each device was left at
    std::map<int, PaError> paErrors;
};

} // namespace

IWaveOut& PortAudioWaveOut() {
    // The worker is made first, so it outlives this object.
    static TPortAudioWaveOut waveOut(boundedCaller());
    return waveOut;
}

std::unique_ptr<IWaveOut> MakePortAudioWaveOut(IBoundedCaller& caller) {
    return std::make_unique<TPortAudioWaveOut>(caller);
}

bool PortAudioOnAlsa(int index) {
    return static_cast<TPortAudioWaveOut&>(PortAudioWaveOut()).onAlsa(index);
}
