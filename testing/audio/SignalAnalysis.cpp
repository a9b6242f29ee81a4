/*
 * Measures blocks of samples: level, frequency, phase, the purity of a sine, and where sound
 * starts, pauses or breaks. The functions share no state; each reads a float vector at full scale
 * 1.0, and positions are sample indices into it. The tone functions need the expected frequency
 * from the caller and correlate the samples with a sine and a cosine of it. The broader checks
 * repeat the simpler ones over windows or channels.
 */
#include "testing/audio/SignalAnalysis.h"

#include <algorithm>
#include <cmath>
#include <numbers>

// Averages over the span between the first and last upward zero crossing, so a partial period at
// either end does not count. Noise around zero adds crossings and raises the result.
double Frequency(const std::vector<float>& x, double rate) {
    double first = -1, last = -1;
    // Starts at -1 because n crossings enclose n - 1 periods; fewer than two crossings give 0.
    long periods = -1;
    for (size_t n = 1; n < x.size(); ++n) {
        if (x[n - 1] < 0 && x[n] >= 0) {
            // Interpolates between the two samples: -0.25 followed by 0.75 crosses a quarter of a
            // sample after n - 1.
            const double t = static_cast<double>(n - 1) + x[n - 1] / (x[n - 1] - x[n]);
            if (first < 0) first = t;
            last = t;
            ++periods;
        }
    }
    if (periods < 1) return 0;
    return periods / (last - first) * rate;
}

double RmsDb(const std::vector<float>& x) {
    if (x.empty()) return -400;
    double sum = 0;
    for (float v : x)
        sum += static_cast<double>(v) * v;
    const double rms = std::sqrt(sum / static_cast<double>(x.size()));
    return rms > 0 ? 20 * std::log10(rms) : -400;
}

double PeakDb(const std::vector<float>& x) {
    double peak = 0;
    for (float v : x)
        peak = std::max(peak, std::fabs(static_cast<double>(v)));
    return peak > 0 ? 20 * std::log10(peak) : -400;
}

// Judges by the peak, so a single click makes a block not silent.
bool IsSilent(const std::vector<float>& x, double belowDb) {
    return PeakDb(x) < belowDb;
}

// Phase at sample 0 relative to a sine: a cosine gives 90. It is exact only over whole periods, as
// a partial one skews the two sums.
double PhaseDegrees(const std::vector<float>& x, double frequency, double rate) {
    const double w = 2 * std::numbers::pi * frequency / rate;
    double s = 0, c = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        s += x[n] * std::sin(w * static_cast<double>(n));
        c += x[n] * std::cos(w * static_cast<double>(n));
    }
    // sin(wn + p) = sin(wn) cos(p) + cos(wn) sin(p)
    return std::atan2(c, s) * 180 / std::numbers::pi;
}

// Positive when right is ahead, wrapped to above -180 and up to 180: right 170 and left -170
// differ by 340, which becomes -20.
double LeadDegrees(const std::vector<float>& left, const std::vector<float>& right,
                   double frequency, double rate) {
    double d = PhaseDegrees(right, frequency, rate) - PhaseDegrees(left, frequency, rate);
    while (d <= -180)
        d += 360;
    while (d > 180)
        d -= 360;
    return d;
}

TSineFit FitSine(const std::vector<float>& x, double frequency, double rate) {
    TSineFit fit;
    if (x.empty()) return fit;
    const double w = 2 * std::numbers::pi * frequency / rate;
    const double n = static_cast<double>(x.size());
    double s = 0, c = 0, sum = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        s += x[k] * std::sin(w * static_cast<double>(k));
        c += x[k] * std::cos(w * static_cast<double>(k));
        sum += x[k];
    }
    // Over whole periods sin² and cos² each sum to n / 2, hence the factor 2 / n.
    const double a = 2 * s / n, b = 2 * c / n;
    fit.amplitude = std::hypot(a, b);
    fit.offset = sum / n;
    double residual = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        const double t = w * static_cast<double>(k);
        const double r = x[k] - (a * std::sin(t) + b * std::cos(t) + fit.offset);
        residual += r * r;
    }
    fit.residualPower = residual / n;
    return fit;
}

double TSineFit::levelDb() const {
    return amplitude > 0 ? 20 * std::log10(amplitude) : -400;
}

// The offset is already out of the residual, so DC does not count as noise. Amplitude 1 with
// residual power 0.0005 gives 0.5 / 0.0005, or 30 dB.
double TSineFit::sinadDb() const {
    const double tone = amplitude * amplitude / 2;
    if (residualPower <= 0) return tone > 0 ? 400 : -400;
    return 10 * std::log10(tone / residualPower);
}

size_t FirstSound(const std::vector<float>& x, double thresholdDb) {
    const double limit = std::pow(10, thresholdDb / 20);
    for (size_t n = 0; n < x.size(); ++n)
        if (std::fabs(x[n]) > limit) return n;
    return x.size();
}

// A tail shorter than the window is dropped: 10 samples with window 4 give two values. Window 0
// would never advance, so it gives none.
std::vector<double> WindowRmsDb(const std::vector<float>& x, size_t window) {
    std::vector<double> out;
    for (size_t b = 0; window > 0 && b + window <= x.size(); b += window)
        out.push_back(
            RmsDb(std::vector<float>(x.begin() + static_cast<std::ptrdiff_t>(b),
                                     x.begin() + static_cast<std::ptrdiff_t>(b + window))));
    return out;
}

TRun LongestQuietRun(const std::vector<float>& x, size_t begin, size_t end, double thresholdDb) {
    const double limit = std::pow(10, thresholdDb / 20);
    TRun best, current;
    end = std::min(end, x.size());
    for (size_t n = begin; n < end; ++n) {
        if (std::fabs(x[n]) <= limit) {
            if (current.length == 0) current.begin = n;
            // Copying while the run grows covers one that lasts to the end; of equal runs the
            // first stays.
            if (++current.length > best.length) best = current;
        } else {
            current.length = 0;
        }
    }
    return best;
}

// A smooth sine's second difference is at most amplitude * w². For 1000 Hz at 0.5 and 44100 Hz the
// limit is about 0.021, so a jump of 0.1 shows. Returns the sample before the jump, or -1.
std::ptrdiff_t FindStep(const std::vector<float>& x, double highestFrequency, double amplitude,
                        double rate) {
    const double w = 2 * std::numbers::pi * highestFrequency / rate;
    // Twice the largest second difference of the smooth tone, plus room for 16-bit rounding.
    const double limit = 2 * amplitude * w * w + 1e-3;
    for (size_t n = 1; n + 1 < x.size(); ++n)
        if (std::fabs(static_cast<double>(x[n + 1]) - 2.0 * x[n] + x[n - 1]) > limit)
            return static_cast<std::ptrdiff_t>(n);
    return -1;
}

// Solves the full least-squares equations, so unlike FitSine the window need not hold whole
// periods. There is no offset term: DC counts as residue.
bool HoldsTone(const std::vector<float>& x, size_t begin, size_t length, double frequency,
               double amplitude, double rate) {
    if (length == 0 || begin + length > x.size()) return false;
    const double w = 2 * std::numbers::pi * frequency / rate;
    double ss = 0, cc = 0, sc = 0, xs = 0, xc = 0;
    for (size_t i = 0; i < length; ++i) {
        const double s = std::sin(w * static_cast<double>(i));
        const double c = std::cos(w * static_cast<double>(i));
        const double v = x[begin + i];
        ss += s * s;
        cc += c * c;
        sc += s * c;
        xs += v * s;
        xc += v * c;
    }
    const double det = ss * cc - sc * sc;
    // Zero when the window cannot tell sine from cosine, as with a single sample.
    if (det <= 0) return false;
    const double a = (xs * cc - xc * sc) / det;
    const double b = (xc * ss - xs * sc) / det;
    const double fitted = std::hypot(a, b);
    if (std::fabs(20 * std::log10(fitted / amplitude)) > 0.5) return false;
    double residue = 0;
    for (size_t i = 0; i < length; ++i) {
        const double e = x[begin + i] - a * std::sin(w * static_cast<double>(i)) -
                         b * std::cos(w * static_cast<double>(i));
        residue += e * e;
    }
    return std::sqrt(residue / static_cast<double>(length)) < 0.03 * amplitude;
}

size_t FirstToneWindow(const std::vector<float>& x, size_t from, size_t length, double frequency,
                       double amplitude, double rate) {
    // Windows overlap by three quarters, so the start found is only as fine as this hop; at least
    // 1 keeps the loop moving.
    const size_t hop = std::max<size_t>(1, length / 4);
    for (size_t b = from; b + length <= x.size(); b += hop)
        if (HoldsTone(x, b, length, frequency, amplitude, rate)) return b;
    return x.size();
}

std::vector<size_t> FindHoles(const std::vector<float>& x, double highestFrequency,
                              double amplitude, size_t minimumQuiet, size_t merge, double rate) {
    const double w = 2 * std::numbers::pi * highestFrequency / rate;
    const double stepLimit = 2 * amplitude * w * w + 1e-3;
    const double quietLimit = std::pow(10, -80 / 20.0);
    std::vector<size_t> holes;
    auto add = [&](size_t n) {
        // Distance is measured from the last hole kept, not the last one seen: with merge 100,
        // hits at 500, 580 and 650 leave 500 and 650.
        if (holes.empty() || n > holes.back() + merge) holes.push_back(n);
    };
    size_t quiet = 0;
    for (size_t n = 1; n + 1 < x.size(); ++n) {
        if (highestFrequency > 0 &&
            std::fabs(static_cast<double>(x[n + 1]) - 2.0 * x[n] + x[n - 1]) > stepLimit)
            add(n);
        quiet = std::fabs(x[n]) <= quietLimit ? quiet + 1 : 0;
        // Equality reports each run once, at its first sample: with a minimum of 5, quiet from 10
        // to 14 adds 10.
        if (quiet == minimumQuiet) add(n + 1 - minimumQuiet);
    }
    return holes;
}
