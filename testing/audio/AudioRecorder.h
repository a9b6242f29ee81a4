#pragma once

#include <QString>
#include <mutex>
#include <sys/types.h>
#include <thread>
#include <vector>

// Two channels of float samples as the private sink played them.
struct TRecording {
    int rate = 44100;
    std::vector<float> left, right;

    // When frame 0 played at the sink, on the steady clock in seconds: the earliest bound the
    // arrival of the recorded blocks gives (a block arrives only after its last frame played).
    double start = 0;

    double seconds() const { return static_cast<double>(left.size()) / rate; }
    // The steady-clock time at which `frame` played.
    double timeOf(size_t frame) const { return start + static_cast<double>(frame) / rate; }
    // The part from `from` to `to` seconds (clamped to the recording).
    TRecording slice(double from, double to) const;
    size_t frameAt(double second) const;

    // How long after a rewind the recording may still show what played before it. A
    // rewinding PulseAudio sink renders ahead and rewinds to mix in a stream that has just
    // started or a queue that was rewritten; its monitor has already handed on the first
    // rendering of those frames (paplay's start is cut the same way). The rewind reaches back
    // at most the recorder's latency. A sink that does not rewind shows every frame as played.
    static double rewindShadow();
};

// Records a source of the pulse protocol (the private sink's monitor) with parec as raw float32
// stereo at 44100 Hz. A thread drains parec's pipe all the time, so nothing is lost while a test
// waits.
class TAudioRecorder {
public:
    explicit TAudioRecorder(QString source = "zentavo_sink.monitor");
    ~TAudioRecorder();
    TAudioRecorder(const TAudioRecorder&) = delete;
    TAudioRecorder& operator=(const TAudioRecorder&) = delete;

    // Starts parec and returns once samples arrive (false if none came within five seconds).
    bool start();
    // Waits until the recording reaches the time of the call (at most a second), stops parec
    // with SIGTERM and returns what it recorded.
    TRecording stop();

private:
    void drain(int fd);

    QString source;
    pid_t pid = -1;
    std::thread reader;
    std::mutex mutex;
    std::vector<char> bytes;
    size_t droppedFrames = 0; // taken off the front by start()
    size_t receivedBytes = 0; // every byte parec delivered
    double earliestStart = 0; // the least arrival time less the frames before it
};

// The steady clock in seconds, the time base of TRecording::start.
double SteadySeconds();
