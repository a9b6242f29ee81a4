// CPU time per second of steady output: the generator playing into the private sound server,
// against sox playing a sine to ALSA's default device (which goes to the same server) in the
// same run. Then a stepped frequency sweep with 10 ms steps and the soft change: its CPU against
// the steady tone's, how long each step holds the calling thread (a remote reply waits that
// long) and how long after a step the wait for the sound (message 1) answers.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/TestDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double Seconds = 10;

double processCpu() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

struct Generator {
    double steady = -1; // CPU seconds per second
    double sweep = -1;
    std::vector<double> held, heard; // ms per step
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Generator generatorCpu() {
    Generator g;
    BuildTranslationTable();
    TFrequenzGenerator gen(RealWaveOut());
    const int device = AudioTestDevice(gen.AudioDriver().DeviceNames);
    if (device < 0) return g;
    gen.AudioDriver().SetDeviceID(device);
    gen.SetEnabled(true);
    if (!gen.enabled()) return g;
    gen.neueFrequenz();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    double cpu0 = processCpu(), wall0 = wall();
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    g.steady = (processCpu() - cpu0) / (wall() - wall0);

    // The sweep as its timer runs it: a step every 10 ms, each a soft change. The first half
    // is timed for CPU; in the second every tenth step also waits for the sound, as a script
    // would with message 1.
    gen.SoftFreqChange = true;
    int32_t f = 100;
    const auto sweep = [&](double seconds, bool wait) {
        const double begin = wall();
        double next = begin;
        while (wall() - begin < seconds) {
            const double t = wall();
            f = f >= 10000 ? 100 : f + 10;
            gen.SetFrequenzL(f);
            const TAudioDriver::SoundMark mark = gen.AudioDriver().Mark();
            g.held.push_back((wall() - t) * 1000);
            if (wait && g.held.size() % 10 == 0) {
                while (!gen.AudioDriver().Audible(mark) && wall() - t < 3)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                g.heard.push_back((wall() - t) * 1000);
            }
            next += 0.01;
            std::this_thread::sleep_for(
                std::chrono::duration<double>(std::max(0.0, next - wall())));
        }
    };
    cpu0 = processCpu();
    wall0 = wall();
    sweep(Seconds, false);
    g.sweep = (processCpu() - cpu0) / (wall() - wall0);
    sweep(Seconds / 2, true);
    gen.SetEnabled(false);
    return g;
}

// The same for sox, from the rusage of the finished child; negative when it failed.
double soxCpu() {
    const char* args[] = {"sox",   "-q", "-n",   "-t",   "alsa", "default",
                          "synth", "10", "sine", "1000", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = -1;
    const double wall0 = wall();
    const int spawned =
        posix_spawnp(&pid, "sox", &actions, nullptr, const_cast<char* const*>(args), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    const double elapsed = wall() - wall0;
    return (seconds(usage.ru_utime) + seconds(usage.ru_stime)) / elapsed;
}

} // namespace

int main() {
    const Generator g = generatorCpu();
    if (g.steady < 0) {
        std::printf("audio_cpu_bench: no output device reaches the sound server\n");
        return 1;
    }
    const double sox = soxCpu();
    std::printf("CPU per second of output: generator %.2f ms, sox %.2f ms\n", g.steady * 1000,
                sox * 1000);
    if (sox > 0)
        std::printf("generator / sox: %.2f (goal at most 0.5)\n", g.steady / sox);
    else
        std::printf("sox could not play to ALSA's default device\n");
    std::printf("soft sweep, 10 ms steps: CPU %.2f ms per second, %.2f x the steady tone (goal at "
                "most 2)\n",
                g.sweep * 1000, g.sweep / g.steady);
    std::printf("soft sweep: a step holds the thread %.2f ms median (goal replies <= 5 ms), "
                "the wait for the sound answers after %.1f ms median\n",
                median(g.held), median(g.heard));
    return 0;
}
