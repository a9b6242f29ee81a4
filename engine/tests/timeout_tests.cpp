// PortAudio's calls that overrun: what their jobs and a closed device own while the worker does
// not answer. A stream on ALSA's file plugin writes into a pipe that the test reads; when the test
// stops reading, the stream's thread blocks as on a sound server that hangs, and so does
// PortAudio's abort. No sound server is needed.
#include "engine/BoundedCaller.h"
#include "engine/PortAudioWaveOut.h"

#include <QDir>
#include <QTemporaryDir>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using namespace std::chrono_literals;

// Waits for `done` up to a bound that only a fault reaches.
template <typename F> bool eventually(F done) {
    for (int i = 0; i < 2000 && !done(); ++i)
        std::this_thread::sleep_for(10ms);
    return done();
}

// A worker that answers through a real one until told not to. Then, as a worker stuck in the
// sound server, it keeps the first job that run() gives it and refuses the next ones, keeps
// every job that later() gives it, and hands them on only once it answers again.
class TNeverAnswering : public IBoundedCaller {
public:
    bool run(std::function<void()> job, std::chrono::milliseconds limit) override {
        if (onRun) std::exchange(onRun, nullptr)();
        if (answering) return worker.run(std::move(job), limit);
        if (held.empty()) held.push_back(std::move(job));
        return false;
    }
    void later(std::function<void()> job) override {
        if (answering)
            worker.later(std::move(job));
        else
            held.push_back(std::move(job));
    }
    bool idle() override { return held.empty() && worker.idle(); }

    void answerLate() {
        answering = true;
        for (auto& job : held)
            worker.later(std::move(job));
        held.clear();
    }

    bool answering = true;
    std::function<void()> onRun; // once, on the next run()
    std::vector<std::function<void()>> held;

private:
    TBoundedCaller worker;
};

// The pipe and the ALSA configuration that names it, once for the process: ALSA reads its
// configuration once.
struct TPipe {
    TPipe() {
        const QByteArray path = QDir(home.path()).filePath("samples").toLocal8Bit();
        if (!home.isValid() || mkfifo(path.constData(), 0600) != 0) return;
        std::ofstream(QDir(home.path()).filePath(".asoundrc").toStdString())
            << "pcm.zentavo_sink { type null }\n"
               "pcm.zentavo_pipe { type file slave.pcm zentavo_sink file \""
            << path.constData() << "\" format raw }\n";
        // ALSA reads the user's configuration from the home folder; no server is reached.
        setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        setenv("PULSE_SERVER", "unix:/nonexistent", 1);
        // Open before the plugin opens it for writing, which would wait for a reader.
        reader = open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        // The smallest pipe stalls the stream a few periods after the reading stops.
        if (reader >= 0) fcntl(reader, F_SETPIPE_SZ, 4096);
    }
    ~TPipe() {
        if (reader >= 0) close(reader);
    }
    QTemporaryDir home;
    int reader = -1;
};

TPipe& samplePipe() {
    static TPipe pipe;
    return pipe;
}

class StallingOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_GE(samplePipe().reader, 0);
        drain(true);
        waveOut = MakePortAudioWaveOut(caller);
        const int count = waveOut->numDevs();
        for (int i = 0; i < count; ++i) {
            WaveOutCaps caps;
            if (waveOut->getDevCaps(i, caps) == MMSYSERR_NOERROR &&
                caps.productName == "zentavo_pipe")
                index = i;
        }
        ASSERT_GE(index, 0);
        ASSERT_EQ(waveOut->open(handle, index, WaveFormat{}), MMSYSERR_NOERROR);
        header.data = reinterpret_cast<const char*>(samples.data());
        header.bufferLength = static_cast<uint32_t>(samples.size() * sizeof(int16_t));
        header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP;
        header.loops = 1000000;
        ASSERT_EQ(waveOut->prepareHeader(handle, header), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOut->write(handle, header), MMSYSERR_NOERROR);
    }

    void TearDown() override {
        drain(true);
        waveOut.reset();
        caller.answerLate();
        EXPECT_TRUE(eventually([&] { return caller.idle(); }));
        drain(false);
    }

    // Stops reading the pipe and waits until the stream has stalled on it. A volume that its
    // callback has not reached keeps reset() waiting for it, until reset() aborts the stream.
    void stall() {
        drain(false);
        ASSERT_TRUE(eventually([&] { return waveOut->checkDevice(handle) != MMSYSERR_NOERROR; }));
        ASSERT_EQ(waveOut->setVolume(handle, 0), MMSYSERR_NOERROR);
    }

    // Lets the worker answer and waits until it has run every job it kept, and every stream on
    // the pipe is closed.
    void answerAndCheckClosed() {
        writersGone = false;
        drain(true);
        caller.answerLate();
        EXPECT_TRUE(eventually([&] { return caller.idle(); }));
        EXPECT_TRUE(eventually([&] { return writersGone.load(); }));
    }

    void drain(bool on) {
        if (on == draining.joinable()) return;
        if (!on) {
            stopDraining = true;
            draining.join();
            return;
        }
        stopDraining = false;
        // The small pipe keeps this to a few times the pace of the samples, so the stream's
        // thread does not spin.
        draining = std::thread([this] {
            char buffer[4096];
            while (!stopDraining) {
                ssize_t got = 0;
                while ((got = read(samplePipe().reader, buffer, sizeof buffer)) > 0) {
                }
                // The end of the pipe: no stream holds it open any more.
                writersGone = got == 0;
                std::this_thread::sleep_for(5ms);
            }
        });
    }

    TNeverAnswering caller;
    std::unique_ptr<IWaveOut> waveOut;
    int index = -1;
    WaveOutHandle handle = nullptr;
    std::vector<int16_t> samples = std::vector<int16_t>(2 * 441, 1000);
    WaveHeader header;
    std::thread draining;
    std::atomic<bool> stopDraining{false};
    std::atomic<bool> writersGone{false};
};

enum class Overrun {
    Close,     // the close itself does not answer
    Busy,      // another call overruns, so the close is refused
    HungAbort, // reset() aborts a stalled stream, and the abort hangs in the library
};

class ClosedDevice : public StallingOutput, public ::testing::WithParamInterface<Overrun> {};

// close() and the end of the wave-out while the worker does not answer: the device stays with
// a job until its stream is closed, and the job runs once the worker answers.
TEST_P(ClosedDevice, StaysWithAJobUntilItsStreamIsClosed) {
    size_t jobsBefore = 0;
    switch (GetParam()) {
    case Overrun::Close:
        caller.answering = false;
        break;
    case Overrun::Busy:
        caller.answering = false;
        caller.run([] {}, 0ms);
        jobsBefore = 1;
        break;
    case Overrun::HungAbort:
        stall();
        EXPECT_EQ(waveOut->reset(handle), MMSYSERR_NOERROR);
        EXPECT_EQ(waveOut->errorText(waveOut->checkDevice(handle)),
                  "The sound server does not answer.");
        break;
    }
    EXPECT_EQ(waveOut->close(handle), MMSYSERR_NOERROR);
    EXPECT_FALSE(caller.idle());
    if (GetParam() != Overrun::HungAbort) {
        EXPECT_EQ(caller.held.size(), jobsBefore + 1);
    }
    waveOut.reset();
    answerAndCheckClosed();
}

INSTANTIATE_TEST_SUITE_P(Overruns, ClosedDevice,
                         ::testing::Values(Overrun::Close, Overrun::Busy, Overrun::HungAbort));

// A restart that does not answer: the stream may start later, with the closed device as its
// callback's data.
TEST_F(StallingOutput, LateStartOwnsTheDevice) {
    stall();
    // The stalled stream is aborted after the acknowledgement failed to come; reading again
    // lets the abort finish in time.
    caller.onRun = [this] { drain(true); };
    EXPECT_EQ(waveOut->reset(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOut->checkDevice(handle), MMSYSERR_NOERROR);
    caller.answering = false;
    EXPECT_NE(waveOut->write(handle, header), MMSYSERR_NOERROR);
    ASSERT_EQ(caller.held.size(), 1u);
    EXPECT_EQ(waveOut->close(handle), MMSYSERR_NOERROR);
    EXPECT_EQ(caller.held.size(), 2u); // the close waits behind the start
    waveOut.reset();
    answerAndCheckClosed();
}

// An open that does not answer: the job closes the stream it made by itself.
TEST_F(StallingOutput, LateOpenClosesItsStream) {
    caller.answering = false;
    WaveOutHandle late = nullptr;
    EXPECT_EQ(waveOut->errorText(waveOut->open(late, index, WaveFormat{})),
              "The sound server does not answer.");
    EXPECT_EQ(caller.held.size(), 1u);
    EXPECT_EQ(waveOut->close(handle), MMSYSERR_NOERROR);
    answerAndCheckClosed();
}

} // namespace
