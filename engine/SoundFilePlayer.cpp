#include "engine/SoundFilePlayer.h"

#include "engine/PortAudioWaveOut.h"

#include <portaudio.h>
#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr unsigned long FramesPerCallback = 512;
constexpr sf_count_t ReadFrames = 4096;
// A file is started and left to play, so a long device buffer costs nothing audible and keeps
// a busy desktop from starving the stream.
constexpr double MinimumLatency = 0.25;

// Interleaved stereo frames from one producer (the reader thread) to one consumer (the
// callback). Each side owns its own counter; the counters only grow.
class TFrameRing {
public:
    void reset(size_t frames) {
        buffer.assign(frames * 2, 0.0f);
        capacity = frames;
        written.store(0, std::memory_order_relaxed);
        read.store(0, std::memory_order_relaxed);
    }
    size_t space() const {
        return capacity -
               (written.load(std::memory_order_relaxed) - read.load(std::memory_order_acquire));
    }
    size_t available() const {
        return written.load(std::memory_order_acquire) - read.load(std::memory_order_relaxed);
    }
    // Producer: `frames` must not exceed space().
    void push(const float* stereo, size_t frames) {
        size_t w = written.load(std::memory_order_relaxed);
        for (size_t i = 0; i < frames; ++i, ++w) {
            const size_t at = (w % capacity) * 2;
            buffer[at] = stereo[2 * i];
            buffer[at + 1] = stereo[2 * i + 1];
        }
        written.store(w, std::memory_order_release);
    }
    // Consumer: copies up to `frames` frames, returns how many.
    size_t pop(float* out, size_t frames) {
        const size_t n = std::min(frames, available());
        size_t r = read.load(std::memory_order_relaxed);
        for (size_t i = 0; i < n; ++i, ++r) {
            const size_t at = (r % capacity) * 2;
            out[2 * i] = buffer[at];
            out[2 * i + 1] = buffer[at + 1];
        }
        read.store(r, std::memory_order_release);
        return n;
    }

private:
    std::vector<float> buffer;
    size_t capacity = 1;
    std::atomic<size_t> written{0};
    std::atomic<size_t> read{0};
};

// The bounds of PortAudio's calls, which may wait for the sound server.
constexpr auto StartTimeout = std::chrono::milliseconds(2000);
constexpr auto StopTimeout = std::chrono::milliseconds(1000);

class TSoundFilePlayer : public ISoundPlayer {
public:
    // Asking for the worker makes it first, so it outlives this object.
    TSoundFilePlayer() { PortAudioCallsIdle(); }
    ~TSoundFilePlayer() override {
        stop();
        // With a call stuck in the sound server, the library is left as it is.
        if (initialised && PortAudioCallsIdle())
            RunPortAudioCall([] { Pa_Terminate(); }, StopTimeout);
    }

    bool play(const QString& fileName, bool loop) override {
        stop();
        if (!ensureLibrary()) return false;

        SF_INFO info{};
        file = sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info);
        if (!file) return false;
        if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
            closeFile();
            return false;
        }
        channels = info.channels;
        looping = loop;
        // One second in flight keeps memory bounded whatever the length of the file.
        ring.reset(static_cast<size_t>(info.samplerate));
        chunk.assign(static_cast<size_t>(ReadFrames * channels), 0.0f);
        stereo.assign(static_cast<size_t>(ReadFrames * 2), 0.0f);
        quit.store(false);
        endOfFile.store(false);
        drained.store(false);
        fill(); // the first second is there before the stream starts

        // The stream's callback only reaches this object, which lives to the end of the
        // program, so a call that overruns may finish by itself.
        auto opened = std::make_shared<std::atomic<PaStream*>>(nullptr);
        const int rate = info.samplerate;
        const bool answered = RunPortAudioCall(
            [this, opened, rate] {
                const PaDeviceIndex output = Pa_GetDefaultOutputDevice();
                const PaDeviceInfo* device =
                    output == paNoDevice ? nullptr : Pa_GetDeviceInfo(output);
                if (!device) return;
                PaStreamParameters parameters{};
                parameters.device = output;
                parameters.channelCount = 2;
                parameters.sampleFormat = paFloat32;
                parameters.suggestedLatency =
                    std::max(device->defaultHighOutputLatency, MinimumLatency);
                PaStream* s = nullptr;
                if (Pa_OpenStream(&s, nullptr, &parameters, rate, FramesPerCallback, paClipOff,
                                  &TSoundFilePlayer::callback, this) != paNoError)
                    return;
                if (Pa_StartStream(s) != paNoError) {
                    Pa_CloseStream(s);
                    return;
                }
                opened->store(s);
            },
            StartTimeout);
        stream = answered ? opened->load() : nullptr;
        if (!stream) {
            closeFile();
            return false;
        }
        reader = std::thread([this] { readLoop(); });
        return true;
    }

    void stop() override {
        if (stream) {
            RunPortAudioCall(
                [s = stream] {
                    Pa_AbortStream(s);
                    Pa_CloseStream(s);
                },
                StopTimeout);
            stream = nullptr;
        }
        quit.store(true);
        if (reader.joinable()) reader.join();
        closeFile();
        drained.store(true);
    }

    bool isPlaying() const override { return stream && !drained.load(); }

private:
    bool ensureLibrary() {
        if (!tried) {
            tried = true;
            auto result = std::make_shared<std::atomic<int>>(paNotInitialized);
            initialised =
                RunPortAudioCall([result] { result->store(QuietPaInitialize()); }, StartTimeout) &&
                result->load() == paNoError;
        }
        return initialised;
    }

    void closeFile() {
        if (file) sf_close(file);
        file = nullptr;
    }

    // Reads as much of the file as the ring takes; at the end it starts over when looping.
    void fill() {
        while (!endOfFile.load(std::memory_order_relaxed)) {
            const sf_count_t want = std::min<sf_count_t>(ReadFrames, ring.space());
            if (want == 0) return;
            const sf_count_t got = sf_readf_float(file, chunk.data(), want);
            if (got > 0) {
                for (sf_count_t f = 0; f < got; ++f) {
                    const float* in = chunk.data() + f * channels;
                    stereo[2 * f] = in[0];
                    stereo[2 * f + 1] = channels > 1 ? in[1] : in[0];
                }
                ring.push(stereo.data(), static_cast<size_t>(got));
            }
            if (got < want) {
                if (!looping || sf_seek(file, 0, SEEK_SET) < 0)
                    endOfFile.store(true, std::memory_order_release);
                else if (got == 0 && ++emptyReads > 1)
                    endOfFile.store(true, std::memory_order_release);
            } else {
                emptyReads = 0;
            }
        }
    }

    void readLoop() {
        while (!quit.load() && !endOfFile.load(std::memory_order_relaxed)) {
            fill();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }

    // The audio thread only copies from the ring, pads with silence and raises `drained`
    // once the whole file has been handed on: no allocation, no lock, no wait, no logging.
    // The stream runs on with silence until stop, so that the last samples are played, not
    // dropped with a finishing stream.
    int render(float* out, unsigned long frames) {
        const size_t got = ring.pop(out, frames);
        for (size_t i = got * 2; i < frames * 2; ++i)
            out[i] = 0.0f;
        if (got < frames && endOfFile.load(std::memory_order_acquire) && ring.available() == 0)
            drained.store(true);
        return paContinue;
    }

    static int callback(const void*, void* output, unsigned long frames,
                        const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags, void* user) {
        return static_cast<TSoundFilePlayer*>(user)->render(static_cast<float*>(output), frames);
    }

    bool tried = false;
    bool initialised = false;
    SNDFILE* file = nullptr;
    int channels = 2;
    bool looping = false;
    int emptyReads = 0;
    std::vector<float> chunk;
    std::vector<float> stereo;
    TFrameRing ring;
    PaStream* stream = nullptr;
    std::thread reader;
    std::atomic<bool> quit{false};
    std::atomic<bool> endOfFile{false};
    std::atomic<bool> drained{true};
};

} // namespace

ISoundPlayer& RealSoundPlayer() {
    static TSoundFilePlayer player;
    return player;
}
