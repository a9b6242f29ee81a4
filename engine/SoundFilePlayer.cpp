#include "engine/SoundFilePlayer.h"

#include "engine/PulseServer.h"

#include <sndfile.h>

#include <QFile>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr sf_count_t ReadFrames = 4096;

struct SndFileCloser {
    void operator()(SNDFILE* file) const { sf_close(file); }
};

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

constexpr auto StartLimit = std::chrono::milliseconds(2000);

class TSoundFilePlayer : public ISoundPlayer {
public:
    // The server connection is made first, so it outlives this object.
    TSoundFilePlayer() : server(TPulseServer::instance()) {}
    ~TSoundFilePlayer() override { stop(); }

    bool play(const QString& fileName, bool loop) override {
        stop();
        SF_INFO info{};
        file.reset(sf_open(QFile::encodeName(fileName).constData(), SFM_READ, &info));
        if (!file) return false;
        if (info.channels < 1 || info.samplerate < 1 || info.frames < 1) {
            file.reset();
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
        if (!openStream(info.samplerate)) {
            file.reset();
            drained.store(true);
            return false;
        }
        reader = std::thread([this] { readLoop(); });
        return true;
    }

    void stop() override {
        if (stream) {
            TPulseServer::Lock lock(server);
            TPulseServer::release(stream);
            stream = nullptr;
        }
        quit.store(true);
        if (reader.joinable()) reader.join();
        file.reset();
        drained.store(true);
    }

    bool isPlaying() const override {
        if (!stream || drained.load()) return false;
        TPulseServer::Lock lock(server);
        return pa_stream_get_state(stream) == PA_STREAM_READY;
    }

private:
    bool openStream(int rate) {
        TPulseServer::Lock lock(server);
        if (server.connect(StartLimit) != TPulseServer::State::Ready) return false;
        const pa_sample_spec sampleFormat{PA_SAMPLE_FLOAT32LE, static_cast<uint32_t>(rate), 2};
        pa_stream* s =
            pa_stream_new(server.context(), "Zentavo sound file", &sampleFormat, nullptr);
        if (!s) return false;
        pa_stream_set_state_callback(
            s, [](pa_stream*, void*) { TPulseServer::instance().wake(); }, nullptr);
        pa_stream_set_write_callback(
            s,
            [](pa_stream* st, size_t bytes, void* user) {
                static_cast<TSoundFilePlayer*>(user)->render(st, bytes);
            },
            this);
        // A file is started and left to play: a deep queue costs nothing audible.
        const auto bytes = [rate](int ms) { return static_cast<uint32_t>(rate / 1000.0 * ms) * 8; };
        pa_buffer_attr attr{};
        attr.maxlength = static_cast<uint32_t>(-1);
        attr.tlength = bytes(250);
        attr.prebuf = static_cast<uint32_t>(-1);
        attr.minreq = bytes(50);
        attr.fragsize = static_cast<uint32_t>(-1);
        const bool ready =
            pa_stream_connect_playback(s, nullptr, &attr, PA_STREAM_NOFLAGS, nullptr, nullptr) >=
                0 &&
            server.waitFor([s] { return pa_stream_get_state(s) != PA_STREAM_CREATING; },
                           StartLimit) &&
            pa_stream_get_state(s) == PA_STREAM_READY;
        if (!ready) {
            TPulseServer::release(s);
            return false;
        }
        stream = s;
        return true;
    }

    // Reads as much of the file as the ring takes; at the end it starts over when looping.
    void fill() {
        while (!endOfFile.load(std::memory_order_relaxed)) {
            const sf_count_t want = std::min<sf_count_t>(ReadFrames, ring.space());
            if (want == 0) return;
            const sf_count_t got = sf_readf_float(file.get(), chunk.data(), want);
            if (got > 0) {
                for (sf_count_t f = 0; f < got; ++f) {
                    const float* in = chunk.data() + f * channels;
                    stereo[2 * f] = in[0];
                    stereo[2 * f + 1] = channels > 1 ? in[1] : in[0];
                }
                ring.push(stereo.data(), static_cast<size_t>(got));
            }
            if (got < want) {
                if (!looping || sf_seek(file.get(), 0, SEEK_SET) < 0)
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

    // The mainloop thread copies from the ring into the server's buffer, pads with silence and
    // raises `drained` once the whole file has been handed on. The stream runs on with silence
    // until stop, so that the last samples are played, not dropped with a finishing stream.
    void render(pa_stream* s, size_t bytes) {
        while (bytes >= 8) {
            void* data = nullptr;
            size_t n = bytes;
            if (pa_stream_begin_write(s, &data, &n) < 0 || !data || n < 8) return;
            const size_t frames = n / 8;
            auto* out = static_cast<float*>(data);
            const size_t got = ring.pop(out, frames);
            std::fill(out + got * 2, out + frames * 2, 0.0f);
            if (got < frames && endOfFile.load(std::memory_order_acquire) && ring.available() == 0)
                drained.store(true);
            pa_stream_write(s, data, frames * 8, nullptr, 0, PA_SEEK_RELATIVE);
            bytes -= frames * 8;
        }
    }

    TPulseServer& server;
    std::unique_ptr<SNDFILE, SndFileCloser> file;
    int channels = 2;
    bool looping = false;
    int emptyReads = 0;
    std::vector<float> chunk;
    std::vector<float> stereo;
    TFrameRing ring;
    pa_stream* stream = nullptr;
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
