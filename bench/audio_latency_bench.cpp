// How soon the built ZentavoGen's output follows its controls: a frequency change over the socket
// with soft change off and on, the time the window thread is held by a soft change (the round
// trip of the command), and power on. Each is timed from the command to the first 5 ms window of
// the private sink's recording that holds the new tone steady at full level; the median and the
// 95th percentile are printed against the goals of the sound server it runs on
// (ZENTAVO_SOUND_SERVER). The hard changes are also searched for clicks: a phase step beyond the
// change itself, where the new tone does not start at its buffer's first frame right at the cut.
// The tones alternate, so the cuts are found in order along the recording.
// The changes are also timed by the device's own clock: from the command to the answer of
// message 1, which comes once the stream's timing says the new tone plays (the recording's
// clock runs early where the sink renders ahead).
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
#include <cmath>
#include <csignal>
#include <cstdio>
#include <numbers>
#include <thread>
#include <vector>

namespace {

constexpr int Rate = 44100;
constexpr size_t Window = Rate / 200; // 5 ms
constexpr int Repeats = 12;
constexpr int HardChanges = 40;

struct Event {
    double at;        // steady clock, seconds
    double frequency; // the tone that should follow
    double before = 0;
};

struct Rows {
    std::vector<double> change, powerOn, held, heard;
    int clicks = 0, checked = 0;
};

constexpr double Amplitude = 32767.0 / 32768;

struct Cut {
    ptrdiff_t newTone = -1; // the first window of the new tone, -1 where it was not found
    bool clean = false;
};

// Whether the change after `e` is a clean cut: the old tone runs on unchanged up to a frame J,
// and from J on the new tone plays from its buffer's first frame (which holds table index F).
// `from` is where the recording holds the old tone already: the search does not lean on the
// recording's clock, which runs early where the sink renders ahead.
Cut findCut(const TRecording& r, const Event& e, ptrdiff_t from) {
    const auto b = static_cast<ptrdiff_t>(
        FirstToneWindow(r.left, static_cast<size_t>(from), Window, e.frequency, Amplitude));
    const ptrdiff_t fitFrom = b - static_cast<ptrdiff_t>(Rate / 1000 * 60);
    if (b + 882 >= static_cast<ptrdiff_t>(r.left.size()) || fitFrom < from) return {};
    const std::vector<float> window(r.left.begin() + fitFrom, r.left.begin() + fitFrom + Rate / 50);
    const double phase = PhaseDegrees(window, e.before) * std::numbers::pi / 180;
    const auto old = [&](ptrdiff_t n) {
        return Amplitude *
               std::sin(2 * std::numbers::pi * e.before * static_cast<double>(n - fitFrom) / Rate +
                        phase);
    };
    // The fit passes a window that begins with a few frames of the old tone: the cut may lie
    // just after `b`.
    ptrdiff_t cut = fitFrom;
    while (cut < b + static_cast<ptrdiff_t>(Window) &&
           std::abs(r.left[static_cast<size_t>(cut)] - old(cut)) < 2e-3)
        ++cut;
    const auto after = static_cast<size_t>(cut + 2);
    if (!HoldsTone(r.left, after, 441, e.frequency, Amplitude)) return {b, false};
    const std::vector<float> next(r.left.begin() + static_cast<ptrdiff_t>(after),
                                  r.left.begin() + static_cast<ptrdiff_t>(after) + 441);
    // x[after + n] = sin(2 pi F (after + n - S + 1) / rate): the start frame S it implies.
    const double period = Rate / e.frequency;
    const double start =
        static_cast<double>(after) + 1 - PhaseDegrees(next, e.frequency) / 360 * period;
    double d = std::fmod(start - static_cast<double>(cut), period);
    if (d > period / 2) d -= period;
    if (d < -period / 2) d += period;
    return {b, std::abs(d) <= 1.5};
}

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
    for (int i = 0; i < (soft ? Repeats : HardChanges); ++i) {
        const double f = i % 2 == 0 ? 1500 : 1000;
        const double t = SteadySeconds();
        changes.push_back({t, f, i % 2 == 0 ? 1000.0 : 1500.0});
        if (program.command(40, static_cast<int32_t>(f)) != 0) return false;
        if (soft) rows.held.push_back((SteadySeconds() - t) * 1000);
        if (program.remote().request(TRemoteClient::WaitMessage, 0, 0) != 0) return false;
        rows.heard.push_back((SteadySeconds() - t) * 1000);
        sleepSeconds(0.4);
    }
    const TRecording r = recorder.stop();
    program.stop(SIGTERM);
    for (double d : delays(r, changes))
        rows.change.push_back(d);
    for (double d : delays(r, powerOn))
        rows.powerOn.push_back(d);
    // The first cut is searched for from the steady tone before it, each later one after the last.
    if (!soft && !changes.empty()) {
        ptrdiff_t from = std::max<ptrdiff_t>(
            0, static_cast<ptrdiff_t>((changes.front().at - r.start - 0.4) * Rate));
        for (const Event& e : changes) {
            ++rows.checked;
            const Cut cut = findCut(r, e, from);
            if (!cut.clean) ++rows.clicks;
            if (cut.newTone >= 0) from = cut.newTone + static_cast<ptrdiff_t>(Window);
        }
    }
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
    const QByteArray server = qgetenv("ZENTAVO_SOUND_SERVER");
    const bool pipeWire = server == "pipewire";
    std::printf("on %s\n", server.isEmpty() ? "the sound server" : server.constData());
    print("hard change (SoftChange=0)", hard.change, pipeWire ? 30 : 15);
    if (!pipeWire) std::printf("%-38s p95 goal <= 20 ms\n", "");
    print("soft change (SoftChange=1)", soft.change, pipeWire ? 100 : 80);
    print("hard change by the device's clock", hard.heard, pipeWire ? 30 : 15);
    print("soft change by the device's clock", soft.heard, pipeWire ? 100 : 80);
    print("window thread held by a soft change", soft.held, 70);
    print("power on -> tone (SoftChange=0)", hard.powerOn, pipeWire ? 40 : 20);
    print("power on -> tone (SoftChange=1)", soft.powerOn, 100);
    std::printf("%-38s %d of %d (goal 0)\n", "clicks at a hard change", hard.clicks, hard.checked);
    // The monitor of a sink that rewinds hands each frame on as first rendered: its recording
    // splices old and new where the sink had rendered to, not where a listener hears the cut.
    if (server == "pulse")
        std::printf("%-38s not a measure on a sink that rewinds: its monitor records each frame "
                    "as first rendered, not as heard after the rewind (pulse_norewinds shows the "
                    "cut)\n",
                    "");
    if (server == "pulse" || pipeWire)
        std::printf("the rows timed by the recording show its 5 ms window where the sink renders "
                    "ahead of its clock; those by the device's clock are the measure\n");
    return 0;
}
