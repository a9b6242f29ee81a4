#include "testing/audio/SignalAnalysis.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

namespace {

constexpr double Rate = 44100;

// One second of a * sin(2 pi 1000 t + phase) + offset + h * sin(2 pi 3000 t), each sample
// passed through `quantise`.
template <typename Q>
std::vector<float> tone(double a, double phase, double offset, double h, Q quantise) {
    std::vector<float> x(44100);
    for (size_t n = 0; n < x.size(); ++n) {
        const double t = static_cast<double>(n) / Rate;
        x[n] = static_cast<float>(quantise(a * std::sin(2 * std::numbers::pi * 1000 * t + phase) +
                                           offset + h * std::sin(2 * std::numbers::pi * 3000 * t)));
    }
    return x;
}

double unchanged(double v) {
    return v;
}

TEST(FitSine, AmplitudeOffsetAndWhatIsLeft) {
    const struct {
        double amplitude, phase, offset, harmonic;
    } cases[] = {{0.5, 0.0, 0.0, 0.005}, {1.0, 1.0, 0.01, 1e-4}, {0.03, -2.0, -0.2, 3e-5}};
    for (const auto& c : cases) {
        const TSineFit fit =
            FitSine(tone(c.amplitude, c.phase, c.offset, c.harmonic, unchanged), 1000);
        EXPECT_NEAR(fit.amplitude, c.amplitude, c.amplitude * 1e-6) << c.amplitude;
        EXPECT_NEAR(fit.offset, c.offset, 1e-6);
        // The harmonic is all that is left: the ratio of the two amplitudes.
        EXPECT_NEAR(fit.sinadDb(), 20 * std::log10(c.amplitude / c.harmonic), 0.01);
    }
    EXPECT_EQ(FitSine({}, 1000).levelDb(), -400);
}

TEST(FitSine, FloorsOfSixteenBitsAndOfFloat) {
    // A full-scale sine rounded to 16 bits: 6.02 x 16 + 1.76 dB.
    const auto sixteen = [](double v) { return std::nearbyint(v * 32767) / 32768; };
    EXPECT_NEAR(FitSine(tone(1.0, 0.3, 0, 0, sixteen), 1000).sinadDb(), 98.1, 0.2);
    // In float the measurement itself stays far below what the output must reach.
    EXPECT_GT(FitSine(tone(1.0, 0.3, 0, 0, unchanged), 1000).sinadDb(), 140);
    EXPECT_GT(FitSine(tone(0.0316, 0.3, 0, 0, unchanged), 1000).sinadDb(), 140);
}

} // namespace
