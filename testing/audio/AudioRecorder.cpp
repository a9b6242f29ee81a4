#include "testing/audio/AudioRecorder.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {
// Fragments of 50 ms: at least PipeWire's largest quantum (2048 frames), so the recorder
// never sets the graph's quantum (or PulseAudio's sink latency) below what the player
// asks for, as no recorder does on a user's desktop.
constexpr int LatencyMs = 50;
} // namespace

double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

TRecording TRecording::slice(double from, double to) const {
    TRecording part;
    part.rate = rate;
    const size_t b = frameAt(from);
    part.start = timeOf(b);
    const size_t e = std::max(b, frameAt(to));
    part.left.assign(left.begin() + static_cast<std::ptrdiff_t>(b),
                     left.begin() + static_cast<std::ptrdiff_t>(e));
    part.right.assign(right.begin() + static_cast<std::ptrdiff_t>(b),
                      right.begin() + static_cast<std::ptrdiff_t>(e));
    return part;
}

size_t TRecording::frameAt(double second) const {
    const double f = std::clamp(second * rate, 0.0, static_cast<double>(left.size()));
    return static_cast<size_t>(f);
}

double TRecording::rewindShadow() {
    return qgetenv("ZENTAVO_SOUND_SERVER") == "pulse" ? LatencyMs / 1000.0 : 0.0;
}

TAudioRecorder::TAudioRecorder(QString src) : source(std::move(src)) {}

TAudioRecorder::~TAudioRecorder() {
    if (pid > 0) stop();
}

bool TAudioRecorder::start() {
    if (pid > 0) return false;
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return false;

    const QByteArray device = "--device=" + source.toUtf8();
    const std::string latency = "--latency-msec=" + std::to_string(LatencyMs);
    std::vector<const char*> args = {
        "parec",        "--raw",        device.constData(), "--format=float32le",
        "--rate=44100", "--channels=2", latency.c_str(),    nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const int spawned = posix_spawnp(&pid, "parec", &actions, nullptr,
                                     const_cast<char* const*>(args.data()), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        pid = -1;
        close(pipeFds[0]);
        return false;
    }
    {
        std::lock_guard lock(mutex);
        bytes.clear();
        droppedFrames = receivedBytes = 0;
        earliestStart = 1e300;
    }
    reader = std::thread([this, fd = pipeFds[0]] { drain(fd); });

    // The first block a new record stream delivers can be silence from before it was
    // connected; a tenth of a second is dropped so the recording starts with what plays now.
    // An idle rewinding null sink renders two seconds at a time: its first block may take that.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (bytes.size() >= 44100 / 10 * 8) {
                droppedFrames = bytes.size() / 8;
                bytes.erase(bytes.begin(),
                            bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 8 * 8));
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

void TAudioRecorder::drain(int fd) {
    char chunk[65536];
    for (;;) {
        const ssize_t n = read(fd, chunk, sizeof chunk);
        if (n > 0) {
            const double now = SteadySeconds();
            std::lock_guard lock(mutex);
            bytes.insert(bytes.end(), chunk, chunk + n);
            receivedBytes += static_cast<size_t>(n);
            earliestStart =
                std::min(earliestStart, now - static_cast<double>(receivedBytes / 8) / 44100);
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    close(fd);
}

TRecording TAudioRecorder::stop() {
    TRecording r;
    if (pid <= 0) return r;
    // The last fragment arrives only once it is full: wait for what played up to now.
    const double until = SteadySeconds();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
    while (std::chrono::steady_clock::now() < deadline) {
        {
            std::lock_guard lock(mutex);
            if (earliestStart + static_cast<double>(receivedBytes / 8) / 44100 >= until) break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, SIGTERM);
    if (reader.joinable()) reader.join();
    int status = 0;
    waitpid(pid, &status, 0);
    pid = -1;

    std::lock_guard lock(mutex);
    r.start = earliestStart + static_cast<double>(droppedFrames) / r.rate;
    const size_t frames = bytes.size() / 8;
    r.left.resize(frames);
    r.right.resize(frames);
    for (size_t f = 0; f < frames; ++f) {
        std::memcpy(&r.left[f], bytes.data() + 8 * f, 4);
        std::memcpy(&r.right[f], bytes.data() + 8 * f + 4, 4);
    }
    return r;
}
