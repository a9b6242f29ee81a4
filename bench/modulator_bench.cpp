// The modulator's longest file (600 s of FM, LfoUp 1000 to 2000 Hz) against sox writing the same
// sweep, in one run; then the memory the program needs to compute and to play that file.
// Playing needs a sound server (PULSE_SERVER); without one only computing is measured.

#include "common/ProgramFolder.h"
#include "engine/MultimediaServices.h"
#include "i18n/Sprachen.h"
#include "modulator/Modulator.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sys/resource.h>

namespace {

struct Times {
    double wall = 0, cpu = 0; // seconds
};

double CpuSeconds(int who) {
    rusage u{};
    getrusage(who, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

template <class F> Times Measure(int who, F&& work) {
    const double cpu0 = CpuSeconds(who);
    const auto t0 = std::chrono::steady_clock::now();
    work();
    const std::chrono::duration<double> wall = std::chrono::steady_clock::now() - t0;
    return {wall.count(), CpuSeconds(who) - cpu0};
}

// Resident set (kB) now, or its peak since start, from /proc/self/status.
long StatusKb(const char* key) {
    QFile f("/proc/self/status");
    if (!f.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qstrlen(key)).trimmed().split(' ')[0].toLong();
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    SetProgramFolder(dir.path() + "/");
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;

    TModulator mod;
    mod.SetDuration(6000);
    mod.SetFu(1000);
    mod.SetFo(2000);
    mod.SetFM(true);
    mod.SetLFOMode(LfoUp);
    // As cheap as the panel's handler: act only when the percentage moves.
    int shown = -1, repaints = 0;
    mod.onCalc = [&](TModulator* m) {
        if (m->CalcPercent == shown) return;
        shown = m->CalcPercent;
        ++repaints;
    };
    const long idleKb = StatusKb("VmRSS:");

    Times best{1e9, 1e9}, soxBest{1e9, 1e9};
    const QString soxFile = dir.path() + "/f.wav";
    for (int r = 0; r < rounds; ++r) {
        const Times t = Measure(RUSAGE_SELF, [&] { mod.CalcWave(); });
        const Times s = Measure(RUSAGE_CHILDREN, [&] {
            QProcess::execute("sox", {"-n", "-r", "44100", "-c", "2", "-b", "16", soxFile, "synth",
                                      "600", "sine", "1000-2000"});
        });
        best = {std::min(best.wall, t.wall), std::min(best.cpu, t.cpu)};
        soxBest = {std::min(soxBest.wall, s.wall), std::min(soxBest.cpu, s.cpu)};
        QFile::remove(soxFile);
    }
    const long computeKb = StatusKb("VmHWM:");

    std::printf("CalcWave 600 s (26,460,000 frames), best of %d:\n", rounds);
    std::printf("  modulator  wall %7.3f s  cpu %7.3f s  (%d progress steps)\n", best.wall,
                best.cpu, repaints / rounds);
    std::printf("  sox        wall %7.3f s  cpu %7.3f s\n", soxBest.wall, soxBest.cpu);
    std::printf("  ratio      wall %7.3f    cpu %7.3f    (goal <= 0.5)\n", best.wall / soxBest.wall,
                best.cpu / soxBest.cpu);
    std::printf("  file size  %lld bytes\n", static_cast<long long>(QFile(mod.FileName()).size()));
    std::printf("Memory: idle %ld kB, peak while computing %+ld kB (goal < 40 MB)\n", idleKb,
                computeKb - idleKb);

    if (qEnvironmentVariableIsEmpty("PULSE_SERVER")) {
        std::printf("  playing not measured: no sound server (PULSE_SERVER unset)\n");
        return 0;
    }
    mod.Start(); // Changed is still set: computes once more, then plays
    const bool playing = SoundPlayer().isPlaying();
    QThread::msleep(5000);
    SoundPlayer().stop();
    std::printf("  peak while computing and playing 5 s %+ld kB (%s)\n",
                StatusKb("VmHWM:") - idleKb, playing ? "playing" : "player did not start");
    return 0;
}
