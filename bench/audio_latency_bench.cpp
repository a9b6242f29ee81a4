// How soon the built ZentavoGen's output follows its controls: a frequency change over the socket
// with soft change off and on, the time the window thread is held by a soft change (the round
// trip of the command), and power on. Each is timed from the command to the first 5 ms window of
// the private sink's recording that holds the new tone steady at full level; the median and the
// 95th percentile are printed.
#include "engine/AudioDriver.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"
#include "tests_program/ProgramUnderTest.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr size_t Window = Rate / 200; // 5 ms
constexpr int Repeats = 12;

struct Event {
    double at;        // steady clock, seconds
    double frequency; // the tone that should follow
};

struct Rows {
    std::vector<double> change, powerOn, held;
};

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

int sinkEntry() {
    BuildTranslationTable();
    const TAudioDriver driver(RealWaveOut());
    const int device = AudioTestDevice(driver.DeviceNames);
    return device < 0 ? -1 : device + 1;
}

// Milliseconds from each event to the end of the first window that holds its tone; events whose
// tone never came are left out (and counted on stderr).
std::vector<double> delays(const TRecording& r, const std::vector<Event>& events) {
    std::vector<double> out;
    for (const Event& e : events) {
        const double from = (e.at - r.start) * Rate;
        if (from < 0) continue;
        const size_t b = FirstToneWindow(r.left, static_cast<size_t>(from), Window, e.frequency,
                                         32767.0 / 32768);
        if (b >= r.left.size()) {
            std::fprintf(stderr, "no %g Hz after an event\n", e.frequency);
            continue;
        }
        out.push_back((r.timeOf(b + Window) - e.at) * 1000);
    }
    return out;
}

// One run of the program with the given soft-change setting.
bool measure(int entry, bool soft, Rows& rows) {
    TProgramUnderTest program;
    if (!program.setupError().isEmpty() ||
        !program.writeSettings({{"ShowTitle", "0"},
                                {"AudioDriver", QString::number(entry)},
                                {"SoftChange", soft ? "1" : "0"}}))
        return false;
    if (const QString failure = program.start(); !failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(failure));
        return false;
    }
    TAudioRecorder recorder;
    if (!recorder.start()) return false;
    sleepSeconds(0.3);
    std::vector<Event> powerOn, changes;
    for (int i = 0; i < Repeats; ++i) {
        powerOn.push_back({SteadySeconds(), 1000});
        if (program.command(33, 1) != 0) return false;
        sleepSeconds(0.5);
        if (program.command(33, 0) != 0) return false;
        sleepSeconds(0.2);
    }
    if (program.command(33, 1) != 0) return false;
    sleepSeconds(0.5);
    for (int i = 0; i < Repeats; ++i) {
        const double f = i % 2 == 0 ? 1500 : 1000;
        const double t = SteadySeconds();
        changes.push_back({t, f});
        if (program.command(40, static_cast<int32_t>(f)) != 0) return false;
        if (soft) rows.held.push_back((SteadySeconds() - t) * 1000);
        sleepSeconds(0.4);
    }
    const TRecording r = recorder.stop();
    program.stop(SIGTERM);
    for (double d : delays(r, changes))
        rows.change.push_back(d);
    for (double d : delays(r, powerOn))
        rows.powerOn.push_back(d);
    return true;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const auto k = static_cast<size_t>(p * static_cast<double>(v.size() - 1) + 0.5);
    return v[std::min(k, v.size() - 1)];
}

void print(const char* what, const std::vector<double>& v, double goal) {
    std::printf("%-38s median %6.1f ms  p95 %6.1f ms  (n=%zu, goal <= %.0f ms)\n", what,
                percentile(v, 0.5), percentile(v, 0.95), v.size(), goal);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int entry = sinkEntry();
    if (entry < 1) {
        std::printf("audio_latency_bench: no output device reaches the sound server\n");
        return 1;
    }
    Rows hard, soft;
    if (!measure(entry, false, hard) || !measure(entry, true, soft)) {
        std::printf("audio_latency_bench: the program could not be driven\n");
        return 1;
    }
    print("hard change (SoftChange=0)", hard.change, 40);
    print("soft change (SoftChange=1)", soft.change, 100);
    print("window thread held by a soft change", soft.held, 75);
    print("power on -> tone (SoftChange=0)", hard.powerOn, 100);
    print("power on -> tone (SoftChange=1)", soft.powerOn, 100);
    return 0;
}
