// Remote commands against the built ZentavoGen: one client, one connection, each command waiting
// for its reply before the next, as a test script drives the program. Power stays off, so the
// figure is the socket, the dispatch and the controller, not the sound.
#include "tests_program/ProgramUnderTest.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <sched.h>
#include <vector>

namespace {

constexpr int Commands = 10000;
constexpr int Rounds = 3;

struct TRound {
    double perSecond = 0;
    double p50us = 0, p99us = 0, maxUs = 0;
};

// Code 40 `Commands` times, between two frequencies so that every command changes the
// controller.
bool runRound(TRemoteClient& client, TRound& round) {
    std::vector<double> us;
    us.reserve(Commands);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < Commands; ++i) {
        const auto start = std::chrono::steady_clock::now();
        if (client.command(40, i % 2 ? 441 : 440) != 0) return false;
        us.push_back(
            std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
                .count());
    }
    const double total =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::sort(us.begin(), us.end());
    round.perSecond = Commands / total;
    round.p50us = us[us.size() / 2];
    round.p99us = us[static_cast<size_t>(0.99 * static_cast<double>(us.size() - 1))];
    round.maxUs = us.back();
    return true;
}

// Keeps this process, and the program it starts meanwhile, on its first CPU.
class OneCpu {
public:
    explicit OneCpu(bool on) : fOn(on) {
        if (!fOn) return;
        sched_getaffinity(0, sizeof(fSaved), &fSaved);
        cpu_set_t one;
        CPU_ZERO(&one);
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
            if (CPU_ISSET(cpu, &fSaved)) {
                CPU_SET(cpu, &one);
                break;
            }
        sched_setaffinity(0, sizeof(one), &one);
    }
    ~OneCpu() {
        if (fOn) sched_setaffinity(0, sizeof(fSaved), &fSaved);
    }
    OneCpu(const OneCpu&) = delete;
    OneCpu& operator=(const OneCpu&) = delete;

private:
    bool fOn;
    cpu_set_t fSaved{};
};

// One program, `Rounds` rounds; false when something failed.
bool measure(bool pinned) {
    const OneCpu cpu(pinned);
    TProgramUnderTest program;
    if (!program.setupError().isEmpty()) {
        std::printf("program_remote_bench: %s\n", qPrintable(program.setupError()));
        return false;
    }
    program.writeSettings({{"ShowTitle", "0"}, {"AudioDriver", "0"}});
    if (const QString failure = program.start(); !failure.isEmpty()) {
        std::printf("program_remote_bench: %s\n%s\n", qPrintable(failure),
                    qPrintable(program.output()));
        return false;
    }
    TRemoteClient& client = program.remote();
    for (int i = 0; i < 200; ++i)
        client.command(40, 440); // warm-up

    bool ok = true;
    for (int r = 0; r < Rounds && ok; ++r) {
        TRound round;
        ok = runRound(client, round);
        if (ok)
            std::printf("  %-14s round %d: %7.0f commands/s   p50 %6.1f us   p99 %6.1f us   "
                        "max %7.1f us\n",
                        pinned ? "one CPU" : "any CPU", r + 1, round.perSecond, round.p50us,
                        round.p99us, round.maxUs);
        else
            std::printf("program_remote_bench: no reply\n");
    }
    if (!program.stop(SIGTERM) || program.exitCode() != 0) {
        std::printf("program_remote_bench: the program did not end cleanly\n");
        ok = false;
    }
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    std::printf("ZentavoGen: %d commands of code 40, one connection, power off (goal: at least "
                "20000 per second)\n"
                "  any CPU: client and program where the scheduler puts them; one CPU: both on "
                "one CPU, without the wake-ups across CPUs\n",
                Commands);
    const bool spread = measure(false);
    const bool pinned = measure(true);
    return spread && pinned ? 0 : 1;
}
