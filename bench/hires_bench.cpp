// The tone generator's output measured through the private sound server's sink, with the
// high-resolution option off and on: the SINAD of a 1 kHz sine at each attenuator step, each
// step's level against its factor, frequency and phase. The output repeats each second, so whole
// seconds are measured, without a window.
#include "engine/FrequenzGenerator.h"
#include "engine/RealWaveOut.h"
#include "i18n/Translator.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace {

constexpr int Rate = 44100;
constexpr int32_t Steps[] = {0, -3, -6, -10, -20, -30};

void sleepSeconds(double s) {
    std::this_thread::sleep_for(std::chrono::duration<double>(s));
}

struct TFigures {
    double sinad = 0;      // left channel, at the step
    double levelError = 0; // left at the step against right at 0 dB, less the factor, dB
    double frequencyError = 0;
    double phaseError = 0; // right ahead of left, less the 90 degrees set
};

// One whole second of what the sink plays now.
bool measure(TFigures& f, double factor) {
    TAudioRecorder recorder;
    if (!recorder.start()) return false;
    sleepSeconds(1.2);
    const TRecording r = recorder.stop();
    const size_t begin = r.frameAt(0.05);
    if (r.left.size() < begin + Rate) return false;
    const std::vector<float> left(r.left.begin() + static_cast<std::ptrdiff_t>(begin),
                                  r.left.begin() + static_cast<std::ptrdiff_t>(begin + Rate));
    const std::vector<float> right(r.right.begin() + static_cast<std::ptrdiff_t>(begin),
                                   r.right.begin() + static_cast<std::ptrdiff_t>(begin + Rate));
    const TSineFit l = FitSine(left, 1000), rr = FitSine(right, 1000);
    f.sinad = l.sinadDb();
    f.levelError = l.levelDb() - rr.levelDb() - 20 * std::log10(factor);
    f.frequencyError = Frequency(left) - 1000;
    f.phaseError = LeadDegrees(left, right, 1000) - 90;
    return true;
}

} // namespace

int main() {
    BuildTranslationTable();
    TFrequenzGenerator gen(RealWaveOut());
    const int device = AudioTestDevice(gen.AudioDriver().DeviceNames);
    if (device < 0) {
        std::printf("hires_bench: no output device reaches the sound server\n");
        return 1;
    }
    gen.DBFaktor = {0.7079457843841379, 0.5011872336272722, 0.31622776601683794, 0.1,
                    0.03162277660168379};
    gen.BerechneSignale();
    gen.SoftFreqChange = false;
    gen.AudioDriver().SetDeviceID(device);
    gen.SetEnabled(true);
    if (!gen.enabled()) {
        std::printf("hires_bench: the output device does not open\n");
        return 1;
    }
    gen.SetPhase(90);

    std::printf("1 kHz sine, left at the step, right at 0 dB, right 90 degrees ahead\n");
    std::printf("%-8s %6s %10s %14s %16s %14s\n", "output", "step", "SINAD", "level error",
                "frequency error", "phase error");
    TFigures worst[2];
    double sinad0[2] = {}, sinad30[2] = {};
    for (const bool hires : {false, true}) {
        gen.SetHighResolution(hires);
        for (size_t s = 0; s < std::size(Steps); ++s) {
            const int32_t dB = Steps[s];
            gen.SetDaempfungL(dB);
            gen.neueFrequenz();
            sleepSeconds(0.4); // past the device's 0.2 s buffer
            const double factor = s == 0 ? 1.0 : gen.DBFaktor[s - 1];
            TFigures f;
            if (!measure(f, factor)) {
                std::printf("hires_bench: the recording failed\n");
                return 1;
            }
            std::printf("%-8s %3d dB %7.2f dB %+11.6f dB %+13.6f Hz %+10.6f deg\n",
                        hires ? "float" : "16 bit", dB, f.sinad, f.levelError, f.frequencyError,
                        f.phaseError);
            TFigures& w = worst[hires];
            w.levelError = std::max(w.levelError, std::fabs(f.levelError));
            w.frequencyError = std::max(w.frequencyError, std::fabs(f.frequencyError));
            w.phaseError = std::max(w.phaseError, std::fabs(f.phaseError));
            if (dB == 0) sinad0[hires] = f.sinad;
            if (dB == -30) sinad30[hires] = f.sinad;
        }
    }
    gen.SetEnabled(false);

    std::printf("float SINAD at 0 dB: %.2f dB (goal at least 130 dB; 16 bit %.2f dB)\n", sinad0[1],
                sinad0[0]);
    std::printf("float SINAD at -30 dB: %.2f dB (goal at least 125 dB; 16 bit %.2f dB)\n",
                sinad30[1], sinad30[0]);
    std::printf("float, largest step level error: %.6f dB (goal at most 0.001 dB; 16 bit "
                "%.6f dB)\n",
                worst[1].levelError, worst[0].levelError);
    std::printf("largest frequency error: float %.6f Hz, 16 bit %.6f Hz (goal: as exact)\n",
                worst[1].frequencyError, worst[0].frequencyError);
    std::printf("largest phase error: float %.6f deg, 16 bit %.6f deg (goal: as exact)\n",
                worst[1].phaseError, worst[0].phaseError);
    return 0;
}
