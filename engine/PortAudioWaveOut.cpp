#include "engine/PortAudioWaveOut.h"

#include <portaudio.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <fcntl.h>
#include <map>
#include <memory>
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

// Runs `f` with stderr on /dev/null: PortAudio's host APIs (ALSA, JACK) probe loudly.
template <typename F> auto withoutStderr(F f) {
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) dup2(null, STDERR_FILENO);
    auto result = f();
    std::fflush(stderr);
    if (saved >= 0) {
        dup2(saved, STDERR_FILENO);
        close(saved);
    }
    if (null >= 0) close(null);
    return result;
}

constexpr double SampleRate = 44100;
constexpr unsigned long FramesPerCallback = 1024;
// At least 0.2 s in the device keeps the tone free of drop-outs on a busy desktop and lets the
// sound server wake the stream seldom; a change is heard that much later.
constexpr double MinimumLatency = 0.2;
constexpr auto AcknowledgeTimeout = std::chrono::seconds(1);

bool newerOrEqual(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) >= 0;
}

bool newer(uint32_t a, uint32_t b) {
    return static_cast<int32_t>(a - b) > 0;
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
    PaStream* stream = nullptr;

    // Window thread only.
    WaveHeader* queued = nullptr;
    uint32_t playRequest = 0;
    uint32_t lastRequest = 0;

    // Shared. Request r names plays[r % 4], written before r is published and not again until
    // two more waits for the callback have passed (a reset publishes and waits, a write only
    // publishes), so the callback always reads a whole record.
    struct Play {
        const void* data = nullptr; // int16 frames, or float ones with `isFloat`
        uint32_t frames = 0;
        uint32_t loops = 0;
        bool isFloat = false;
    };
    std::array<Play, 4> plays;
    std::atomic<uint32_t> request{0};
    std::atomic<uint32_t> acknowledged{0};
    std::atomic<uint32_t> finished{0}; // the request whose loops ran out
    std::atomic<uint32_t> volume{0xFFFFFFFF};
    std::atomic<uint32_t> renderedVolume{0xFFFFFFFF}; // the volume the last period ended at
    std::atomic<bool> rendering{false};
    std::atomic<uint32_t> released{0}; // the window thread counts on no ramp before this one

    // Callback only.
    uint32_t seen = 0;
    const void* playing = nullptr;
    bool playingFloat = false;
    uint32_t playingFrames = 0;
    uint32_t position = 0;
    uint32_t loopsLeft = 0;
    uint32_t lastVolume = 0xFFFFFFFF;
    float gainL = 1.0f;
    float gainR = 1.0f;

    uint32_t publish(const void* samples, uint32_t frameCount, uint32_t loopCount,
                     bool isFloat = false) {
        const uint32_t r = lastRequest + 1;
        plays[r % plays.size()] = {samples, frameCount, loopCount, isFloat};
        request.store(r);
        lastRequest = r;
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
    void render(float* out, unsigned long n) {
        rendering.store(true);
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
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        static_cast<WaveOutDevice*>(user)->render(static_cast<float*>(output), frameCount);
        return paContinue;
    }
};

namespace {

class TPortAudioWaveOut : public IWaveOut {
public:
    ~TPortAudioWaveOut() override {
        for (auto& device : devices)
            closeStream(*device);
        devices.clear();
        if (initialised) Pa_Terminate();
    }

    int numDevs() override {
        ensureLibrary();
        return static_cast<int>(outputs.size());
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
        const PaDeviceInfo* info = Pa_GetDeviceInfo(o.paIndex);
        PaStreamParameters parameters{};
        parameters.device = o.paIndex;
        parameters.channelCount = 2;
        parameters.sampleFormat = paFloat32;
        parameters.suggestedLatency =
            std::max(info ? info->defaultHighOutputLatency : 0.0, MinimumLatency);

        auto device = std::make_unique<WaveOutDevice>();
        PaStream* stream = nullptr;
        PaError error = withoutStderr([&] {
            return Pa_OpenStream(&stream, nullptr, &parameters, SampleRate, FramesPerCallback,
                                 paClipOff, &WaveOutDevice::callback, device.get());
        });
        if (error != paNoError) return paFailure(codeFor(error), error);
        device->stream = stream;
        error = Pa_StartStream(stream);
        if (error != paNoError) {
            Pa_CloseStream(stream);
            return paFailure(codeFor(error), error);
        }
        handle = device.get();
        devices.push_back(std::move(device));
        return MMSYSERR_NOERROR;
    }

    QString errorText(int code) override {
        if (const auto it = paErrors.find(code); it != paErrors.end()) {
            QString text = QString::fromUtf8(Pa_GetErrorText(it->second));
            if (it->second == paUnanticipatedHostError) {
                const PaHostErrorInfo* host = Pa_GetLastHostErrorInfo();
                if (host && host->errorText && *host->errorText)
                    text += QString(": %1").arg(QString::fromUtf8(host->errorText));
            }
            return text;
        }
        switch (code) {
        case MMSYSERR_NOERROR:
            return "No error.";
        case MMSYSERR_ERROR:
            return "Unspecified error.";
        case MMSYSERR_BADDEVICEID:
            return "The device index is out of range.";
        case MMSYSERR_ALLOCATED:
            return "The device is already in use.";
        case MMSYSERR_INVALHANDLE:
            return "The device handle is invalid.";
        case MMSYSERR_NODRIVER:
            return "No audio driver is available.";
        case MMSYSERR_INVALPARAM:
            return "An invalid parameter was passed.";
        case WAVERR_BADFORMAT:
            return "Only 16-bit stereo PCM at 44100 Hz can be played.";
        case WAVERR_STILLPLAYING:
            return "The buffer is still playing.";
        case WAVERR_UNPREPARED:
            return "The buffer has not been prepared.";
        default:
            return QString("Unknown audio error %1.").arg(code);
        }
    }

    int close(WaveOutHandle handle) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        stopPlaying(*d);
        closeStream(*d);
        std::erase_if(devices, [d](const auto& p) { return p.get() == d; });
        return MMSYSERR_NOERROR;
    }

    int reset(WaveOutHandle handle) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        stopPlaying(*d);
        return MMSYSERR_NOERROR;
    }

    int prepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (!header.data || header.bufferLength < frameBytes(header)) return MMSYSERR_INVALPARAM;
        header.flags |= WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int unprepareHeader(WaveOutHandle handle, WaveHeader& header) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        collectFinished(*d);
        if (d->queued == &header || (header.flags & WHDR_INQUEUE)) return WAVERR_STILLPLAYING;
        header.flags &= ~WHDR_PREPARED;
        return MMSYSERR_NOERROR;
    }

    int write(WaveOutHandle handle, WaveHeader& header) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        if (!(header.flags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
        stopPlaying(*d);
        if (Pa_IsStreamActive(d->stream) != 1) {
            // A stream that was aborted after a missed acknowledgement starts again here.
            if (const PaError error = Pa_StartStream(d->stream); error != paNoError)
                return paFailure(codeFor(error), error);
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
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        value = d->volume.load(std::memory_order_relaxed);
        return MMSYSERR_NOERROR;
    }

    int setVolume(WaveOutHandle handle, uint32_t value) override {
        WaveOutDevice* d = find(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        d->volume.store(value, std::memory_order_release);
        collectFinished(*d);
        return MMSYSERR_NOERROR;
    }

private:
    struct Output {
        PaDeviceIndex paIndex;
        QString name;
        QString hostApi;
    };

    void ensureLibrary() {
        if (tried) return;
        tried = true;
        initError = QuietPaInitialize();
        initialised = initError == paNoError;
        if (!initialised) return;
        const PaDeviceIndex count = Pa_GetDeviceCount();
        for (PaDeviceIndex i = 0; i < count; ++i) {
            const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
            if (!info || info->maxOutputChannels < 2) continue;
            const PaHostApiInfo* api = Pa_GetHostApiInfo(info->hostApi);
            outputs.push_back({i, QString::fromUtf8(info->name).trimmed(),
                               api ? QString::fromUtf8(api->name) : QString()});
        }
    }

    static uint32_t frameBytes(const WaveHeader& header) {
        return (header.flags & WHDR_FLOAT32) ? 8 : 4;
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

    // Remembers the library's error so that errorText can show its own words.
    int paFailure(int code, PaError error) {
        paErrors[code] = error;
        return code;
    }

    WaveOutDevice* find(WaveOutHandle handle) const {
        for (const auto& d : devices)
            if (d.get() == handle) return d.get();
        return nullptr;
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
    static void stopPlaying(WaveOutDevice& d) {
        collectFinished(d);
        if (!d.queued) return;
        const uint32_t r = d.publish(nullptr, 0, 0);
        if (Pa_IsStreamActive(d.stream) == 1) {
            const auto begin = std::chrono::steady_clock::now();
            while (!d.letGo(r)) {
                const auto waited = std::chrono::steady_clock::now() - begin;
                if (waited > AcknowledgeTimeout) {
                    // A stuck stream must not hang the window thread: stopping it ends the
                    // callbacks for certain.
                    Pa_AbortStream(d.stream);
                    break;
                }
                // A wait lasts until the next period, a few milliseconds, like the fade steps
                // that poll the clock too.
                if (waited < std::chrono::milliseconds(50))
                    std::this_thread::yield();
                else
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        }
        markDone(d);
    }

    static void closeStream(WaveOutDevice& d) {
        if (!d.stream) return;
        if (Pa_IsStreamStopped(d.stream) == 0) Pa_StopStream(d.stream);
        Pa_CloseStream(d.stream);
        d.stream = nullptr;
    }

    bool tried = false;
    bool initialised = false;
    PaError initError = paNoError;
    std::vector<Output> outputs;
    std::vector<std::unique_ptr<WaveOutDevice>> devices;
    std::map<int, PaError> paErrors;
};

} // namespace

IWaveOut& RealWaveOut() {
    static TPortAudioWaveOut waveOut;
    return waveOut;
}
