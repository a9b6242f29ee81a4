// CPU time per second of steady output: the generator playing into the private sound server,
// against sox playing a sine to ALSA's default device (which goes to the same server) in the
// same run. Then a stepped frequency sweep with 10 ms steps and the soft change: its CPU against
// the steady tone's, how long each step holds the calling thread (a remote reply waits that
// long) and how long after a step the wait for the sound (message 1) answers. For both it also
// prints where the CPU goes: this process's threads by name (the calling thread, the sound server
// thread) and the private sound server's own processes, so a gain of ours is not the server's loss.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/MemoryMultimedia.h"
#include "testing/audio/TestDevice.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

constexpr double Seconds = 10;

// CPU seconds of this process (CLOCK_PROCESS_CPUTIME_ID) or of the calling thread.
double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

double callingThreadCpu() {
    return cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
}

double wall() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double seconds(const timeval& t) {
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

// CPU seconds the threads of process `pid` ran, by thread name.
std::map<std::string, double> threadCpu(const std::string& pid) {
    std::map<std::string, double> byName;
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + pid + "/task", error)) {
        std::ifstream stat(task.path() / "schedstat");
        std::ifstream comm(task.path() / "comm");
        double ns = 0;
        std::string name;
        if (stat >> ns && std::getline(comm, name)) byName[name] += ns / 1e9;
    }
    return byName;
}

double total(const std::map<std::string, double>& byName) {
    double sum = 0;
    for (const auto& [name, seconds] : byName)
        sum += seconds;
    return sum;
}

// CPU seconds of the private sound server's processes (its runtime folder lists them), -1
// without that list.
double serverCpu() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::ifstream list(std::string(runtime ? runtime : "") + "/pids");
    if (!runtime || !list) return -1;
    double sum = 0;
    std::string pid, name;
    while (list >> pid >> name)
        sum += total(threadCpu(pid));
    return sum;
}

// CPU per second of this process, by thread, and of the server, over one stretch.
struct Usage {
    std::map<std::string, double> threads;
    double server = -1;
};

struct Meter {
    std::map<std::string, double> threads0 = threadCpu("self");
    double server0 = serverCpu();
    double wall0 = wall();
    Usage read() const {
        Usage u;
        const double seconds = wall() - wall0;
        for (const auto& [name, cpu] : threadCpu("self"))
            u.threads[name] = (cpu - (threads0.count(name) ? threads0.at(name) : 0)) / seconds;
        if (server0 >= 0) u.server = (serverCpu() - server0) / seconds;
        return u;
    }
};

struct Generator {
    double steady = -1; // CPU seconds per second
    double sweep = -1;
    Usage steadyUsage, sweepUsage;
    std::vector<double> held, heard; // ms per step
};

double median(std::vector<double> v) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The sweep as its timer runs it: a step every 10 ms, each a soft change. With `wait` every
// tenth step also waits for the sound, as a script would with message 1.
void sweep(TFrequenzGenerator& gen, double seconds, bool wait, Generator& g) {
    int32_t f = 100;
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
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, next - wall())));
    }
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
    double cpu0 = cpuSeconds(), wall0 = wall();
    Meter meter;
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    g.steady = (cpuSeconds() - cpu0) / (wall() - wall0);
    g.steadyUsage = meter.read();

    // The first run is timed for CPU, the second waits for the sound.
    gen.SoftFreqChange = true;
    cpu0 = cpuSeconds();
    wall0 = wall();
    meter = Meter();
    sweep(gen, Seconds, false, g);
    g.sweep = (cpuSeconds() - cpu0) / (wall() - wall0);
    g.sweepUsage = meter.read();
    sweep(gen, Seconds / 2, true, g);
    gen.SetEnabled(false);
    return g;
}

// A device that takes every call at once and does nothing with it, its fades included.
class TIdleWaveOut : public TMemoryWaveOut {
public:
    int fadeVolume(WaveOutHandle, uint32_t, bool) override { return MMSYSERR_NOERROR; }
};

// CPU per second of a timer alone that wakes every 10 ms, as the sweep's does.
double timerCpu() {
    const double cpu0 = callingThreadCpu(), begin = wall();
    for (double next = begin + 0.01; wall() - begin < Seconds; next += 0.01)
        std::this_thread::sleep_for(std::chrono::duration<double>(std::max(0.0, next - wall())));
    return (callingThreadCpu() - cpu0) / (wall() - begin);
}

// CPU per second of the same sweep's steps on a device that costs nothing: the timer and the
// generator's own work, the part of the sweep no output can save.
double stepsCpu() {
    TIdleWaveOut idle;
    TFrequenzGenerator gen(idle);
    gen.SetEnabled(true);
    gen.neueFrequenz();
    gen.SoftFreqChange = true;
    Generator g;
    const double cpu0 = callingThreadCpu(), wall0 = wall();
    sweep(gen, Seconds, false, g);
    const double cpu = (callingThreadCpu() - cpu0) / (wall() - wall0);
    gen.SetEnabled(false);
    return cpu;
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

void print(const char* what, const Usage& u) {
    std::printf("%s: by thread", what);
    for (const auto& [name, cpu] : u.threads)
        if (cpu >= 0.00005) std::printf(" %s %.2f ms,", name.c_str(), cpu * 1000);
    if (u.server >= 0) std::printf(" the sound server's processes %.2f ms", u.server * 1000);
    std::printf(" per second\n");
}

} // namespace

int main() {
    const Generator g = generatorCpu();
    if (g.steady < 0) {
        std::printf("audio_cpu_bench: no output device reaches the sound server\n");
        return 1;
    }
    const double steps = stepsCpu();
    const double timer = timerCpu();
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
    std::printf("soft sweep: its steps alone (timer and generator, on a device that costs nothing) "
                "%.2f ms per second, so the sweep costs at least %.2f x the steady tone\n",
                steps * 1000, 1 + steps / g.steady);
    std::printf("soft sweep: of that its timer alone %.2f ms per second\n", timer * 1000);
    print("steady tone", g.steadyUsage);
    print("soft sweep", g.sweepUsage);
    return 0;
}
