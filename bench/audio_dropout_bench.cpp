// Drop-outs under load: 60 s of the generator's steady tone, then 60 s of a looping modulator
// file, each played into the private sink while every CPU but one runs a busy loop (which ends
// by itself). The sink's recording is searched for holes: runs of silence, and for the tone also
// steps in its waveform. Arguments (for a look at a cause): the seconds, and "idle" for no load.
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
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <thread>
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

void print(const char* what, const TRecording& r, const std::vector<size_t>& holes, size_t busy) {
    std::printf("%-34s %5.1f s recorded with %zu CPUs busy: %zu holes (goal 0)", what, r.seconds(),
                busy, holes.size());
    for (size_t i = 0; i < holes.size() && i < 5; ++i)
        std::printf("%s%.3f s", i == 0 ? " at " : ", ", static_cast<double>(holes[i]) / r.rate);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1) Seconds = std::max(1.0, std::atof(argv[1]));
    Idle = argc > 2 && std::string_view(argv[2]) == "idle";
    BuildTranslationTable();
    size_t busy = 0;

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
        gen.SetEnabled(true);
        if (!gen.enabled()) return 1;
        gen.SetFrequenzL(997);
        gen.SetFrequenzR(997);
        gen.neueFrequenz();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        if (!recordUnderLoad(tone, busy)) return 1;
    }
    // The last 50 ms can hold the stop of the recorder.
    tone = tone.slice(0, tone.seconds() - 0.05);
    print("steady tone (997 Hz)", tone, FindHoles(tone.left, 997), busy);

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
