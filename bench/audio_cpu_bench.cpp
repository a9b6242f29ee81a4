// CPU time per second of steady output: the generator playing through PortAudio into the
// private sound server, against sox playing a sine to ALSA's default device in the same run.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/TestDevice.h"

#include <chrono>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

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

// CPU seconds per second of output of our own process; negative when it cannot play.
double generatorCpu() {
    BuildTranslationTable();
    TFrequenzGenerator gen(RealWaveOut());
    const int device = AudioTestDevice(gen.AudioDriver().DeviceNames);
    if (device < 0) return -1;
    gen.AudioDriver().SetDeviceID(device);
    gen.SetEnabled(true);
    if (!gen.enabled()) return -1;
    gen.neueFrequenz();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    const double cpu0 = processCpu(), wall0 = wall();
    std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    const double cpu = processCpu() - cpu0, elapsed = wall() - wall0;
    gen.SetEnabled(false);
    return cpu / elapsed;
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
    const double ours = generatorCpu();
    if (ours < 0) {
        std::printf("audio_cpu_bench: no output device reaches the sound server\n");
        return 1;
    }
    const double sox = soxCpu();
    std::printf("CPU per second of output: generator %.2f ms, sox %.2f ms\n", ours * 1000,
                sox * 1000);
    if (sox > 0)
        std::printf("generator / sox: %.2f (goal at most 1.0)\n", ours / sox);
    else
        std::printf("sox could not play to ALSA's default device\n");
    return 0;
}
