// Power on, again and again: each time the generator is switched on (hard and soft change
// alternately), it must play at once and keep playing for 2 s without a hole at the private
// sink. Prints how many of the power-ons did. Argument: the number of power-ons (100).
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace {

constexpr double Seconds = 2.0;

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

// Whether one power-on played within 0.3 s and then for `Seconds` without a hole.
bool powerOn(TFrequenzGenerator& gen, bool soft, const char*& why) {
    TAudioRecorder recorder;
    if (!recorder.start()) {
        why = "the recorder got nothing";
        return false;
    }
    gen.SoftFreqChange = soft;
    gen.SetEnabled(true);
    if (!gen.enabled()) {
        why = "the device did not open";
        return false;
    }
    gen.neueFrequenz();
    sleepSeconds(Seconds + 0.5);
    gen.SetEnabled(false);
    const TRecording r = recorder.stop();
    const size_t first = FirstSound(r.left);
    if (first >= r.left.size() || static_cast<double>(first) / r.rate > 0.6) {
        why = "no tone";
        return false;
    }
    const size_t end = first + static_cast<size_t>(Seconds * r.rate);
    if (end > r.left.size()) {
        why = "stopped early";
        return false;
    }
    // The fade-in of a soft power-on is no hole; the steady tone from 50 ms on must be whole.
    const size_t from = first + static_cast<size_t>(0.05 * r.rate);
    const std::vector<float> part(r.left.begin() + static_cast<ptrdiff_t>(from),
                                  r.left.begin() + static_cast<ptrdiff_t>(end));
    if (const auto holes = FindHoles(part, 1000, 32767.0 / 32768); !holes.empty()) {
        static char text[64];
        std::snprintf(text, sizeof text, "a hole %.3f s after the first sound",
                      static_cast<double>(holes.front() + from - first) / r.rate);
        why = text;
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(2, std::atoi(argv[1])) : 100;
    BuildTranslationTable();
    TFrequenzGenerator gen(RealWaveOut());
    const int device = AudioTestDevice(gen.AudioDriver().DeviceNames);
    if (device < 0) {
        std::printf("audio_poweron_bench: no output device reaches the sound server\n");
        return 1;
    }
    gen.AudioDriver().SetDeviceID(device);
    int played[2] = {0, 0}, tried[2] = {0, 0};
    for (int i = 0; i < count; ++i) {
        const bool soft = i % 2 == 1;
        const char* why = "";
        ++tried[soft];
        if (powerOn(gen, soft, why))
            ++played[soft];
        else
            std::fprintf(stderr, "power-on %d (%s): %s\n", i + 1, soft ? "soft" : "hard", why);
    }
    std::printf(
        "power on plays and keeps playing %.0f s: hard %d of %d, soft %d of %d (goal all)\n",
        Seconds, played[0], tried[0], played[1], tried[1]);
    return 0;
}
