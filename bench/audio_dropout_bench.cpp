// Drop-outs under load: 60 s of the generator's steady tone, then 60 s of a looping modulator
// file, each played into the private sink while every CPU but one runs a busy loop (which ends
// by itself). The sink's recording is searched for holes: runs of silence, and for the tone also
// steps in its waveform. Beside the tone, in the same graph, sox plays 1000 Hz on the right
// channel (the generator's right is muted), so holes that come from the server show in both.
// It runs as a desktop user does, without real-time rights: as root it becomes nobody.
// Arguments (for a look at a cause): the seconds, and "idle" for no load.
#include "common/ProgramFolder.h"
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "engine/SoundFilePlayer.h"
#include "i18n/Translator.h"
#include "modulator/Modulator.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <grp.h>
#include <pwd.h>
#include <string_view>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

double Seconds = 60;
bool Idle = false;

// Every CPU but one spins until the deadline, so the load cannot outlive a crashed run.
class TBusyCpus {
public:
    explicit TBusyCpus(double seconds) {
        const unsigned cpus = std::max(2u, std::thread::hardware_concurrency());
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        for (unsigned i = 0; i + 1 < cpus; ++i)
            threads.emplace_back([this, deadline] {
                while (!stop.load(std::memory_order_relaxed) &&
                       std::chrono::steady_clock::now() < deadline) {
                }
            });
    }
    ~TBusyCpus() {
        stop.store(true);
        for (auto& t : threads)
            t.join();
    }
    TBusyCpus(const TBusyCpus&) = delete;
    TBusyCpus& operator=(const TBusyCpus&) = delete;
    size_t count() const { return threads.size(); }

private:
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
};

// No real-time priority, and as root the user nobody, who must still reach the private server's
// socket through its folders.
bool dropRights() {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_RTPRIO, &none) != 0) return false;
    if (geteuid() != 0) return true;
    const passwd* nobody = getpwnam("nobody");
    if (!nobody) return false;
    namespace fs = std::filesystem;
    if (const char* server = std::getenv("PULSE_SERVER");
        server && std::string_view(server).starts_with("unix:")) {
        const fs::path socket = server + 5;
        for (const fs::path& dir : {socket.parent_path(), socket.parent_path().parent_path()}) {
            std::error_code error;
            fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add, error);
        }
    }
    setenv("HOME", "/tmp", 1);
    return setgroups(0, nullptr) == 0 && setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0;
}

// Records `Seconds` of the sink under load; false when the recorder got nothing.
bool recordUnderLoad(TRecording& recording, size_t& busy) {
    TAudioRecorder recorder;
    if (!recorder.start()) return false;
    {
        TBusyCpus load(Idle ? 0 : Seconds + 5);
        busy = Idle ? 0 : load.count();
        std::this_thread::sleep_for(std::chrono::duration<double>(Seconds));
    }
    recording = recorder.stop();
    return true;
}

void print(const char* what, const TRecording& r, const std::vector<size_t>& holes, size_t busy,
           const char* goal = "goal 0") {
    std::printf("%-34s %5.1f s recorded with %zu CPUs busy: %zu holes (%s)", what, r.seconds(),
                busy, holes.size(), goal);
    for (size_t i = 0; i < holes.size() && i < 5; ++i)
        std::printf("%s%.3f s", i == 0 ? " at " : ", ", static_cast<double>(holes[i]) / r.rate);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1) Seconds = std::max(1.0, std::atof(argv[1]));
    Idle = argc > 2 && std::string_view(argv[2]) == "idle";
    if (!dropRights()) {
        std::printf("audio_dropout_bench: cannot give up real-time rights\n");
        return 1;
    }
    const passwd* user = getpwuid(geteuid());
    std::printf("as user %s, RLIMIT_RTPRIO 0\n", user ? user->pw_name : "?");
    BuildTranslationTable();
    size_t busy = 0;
    const bool pipeWire =
        std::string_view(std::getenv("ZENTAVO_SOUND_SERVER") ? std::getenv("ZENTAVO_SOUND_SERVER")
                                                             : "") == "pipewire";

    TRecording tone;
    {
        TFrequenzGenerator gen(RealWaveOut());
        const int device = AudioTestDevice(gen.AudioDriver().DeviceNames);
        if (device < 0) {
            std::printf("audio_dropout_bench: no output device reaches the sound server\n");
            return 1;
        }
        gen.AudioDriver().SetDeviceID(device);
        gen.SoftFreqChange = false;
        gen.SetMuteR(true);
        gen.SetEnabled(true);
        if (!gen.enabled()) return 1;
        gen.SetFrequenzL(997);
        gen.SetFrequenzR(997);
        gen.neueFrequenz();
        QProcess sox;
        sox.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        sox.start("sox", {"-q", "-n", "-t", "pulseaudio", "default", "synth",
                          QString::number(Seconds + 10), "sine", "1000", "remix", "0", "1"});
        if (!sox.waitForStarted()) std::printf("sox cannot be started\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const bool recorded = recordUnderLoad(tone, busy);
        sox.kill();
        sox.waitForFinished();
        if (!recorded) return 1;
    }
    // The last 50 ms can hold the stop of the recorder.
    tone = tone.slice(0, tone.seconds() - 0.05);
    const auto holes = FindHoles(tone.left, 997);
    const auto soxHoles = FindHoles(tone.right, 1000);
    print("steady tone (997 Hz)", tone, holes, busy, pipeWire ? "goal at most sox's" : "goal 0");
    print("sox beside it (1000 Hz, right)", tone, soxHoles, busy, "for comparison");
    if (!HoldsTone(tone.right, tone.right.size() / 2, 4410, 1000))
        std::printf("sox did not play beside it\n");
    else if (soxHoles.empty())
        std::printf("tone / sox holes: %zu / 0\n", holes.size());
    else
        std::printf("tone / sox holes: %zu / %zu = %.2f\n", holes.size(), soxHoles.size(),
                    static_cast<double>(holes.size()) / static_cast<double>(soxHoles.size()));

    QTemporaryDir dir;
    if (!dir.isValid()) return 1;
    SetProgramFolder(dir.path() + "/");
    TAudioDriver format(RealWaveOut());
    TModulator mod;
    mod.AudioDriver = &format;
    mod.SetDuration(20);
    mod.SetFu(500);
    mod.SetFo(1500);
    mod.SetLFOMode(LfoSinus);
    mod.SetFM(true);
    mod.SetLoop(true);
    mod.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    TRecording file;
    const bool recorded = recordUnderLoad(file, busy);
    mod.Stop();
    if (!recorded) return 1;
    file = file.slice(0, file.seconds() - 0.05);
    // Only silence counts: the file's own loop joint may be a step.
    print("looping modulator file (FM)", file,
          FindHoles(file.left, 0, 1.0, 4, static_cast<size_t>(file.rate) / 100), busy);
    return 0;
}
