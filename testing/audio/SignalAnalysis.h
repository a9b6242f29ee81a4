#pragma once

#include <cstddef>
#include <vector>

// Measurements on recorded samples (full scale = 1.0).

// Frequency from the rising zero crossings, each placed by linear interpolation between the two
// samples around it; the count of whole periods between the first and the last crossing over
// their distance. 0 without two crossings.
double Frequency(const std::vector<float>& x, double rate = 44100);

// 20 log10 of the RMS value; -400 for digital silence.
double RmsDb(const std::vector<float>& x);
double PeakDb(const std::vector<float>& x);
bool IsSilent(const std::vector<float>& x, double belowDb = -90);

// Phase in degrees of x as sin(2 pi f n / rate + phase), fitted over the whole signal.
double PhaseDegrees(const std::vector<float>& x, double frequency, double rate = 44100);
// How far `right` runs ahead of `left`, in degrees (-180, 180].
double LeadDegrees(const std::vector<float>& left, const std::vector<float>& right,
                   double frequency, double rate = 44100);

// The sine at `frequency` plus a constant that fits x best, for x spanning whole periods of the
// tone (then sine, cosine and constant are orthogonal and no window is needed).
struct TSineFit {
    double amplitude = 0;
    double offset = 0;
    double residualPower = 0; // mean square of what the fit leaves: noise and distortion
    double levelDb() const;   // 20 log10 of the amplitude
    double sinadDb() const;   // the tone's power against the residual's
};
TSineFit FitSine(const std::vector<float>& x, double frequency, double rate = 44100);

// First index whose value is above `thresholdDb` (peak), or x.size().
size_t FirstSound(const std::vector<float>& x, double thresholdDb = -60);

// RMS in dB over consecutive windows of `window` samples.
std::vector<double> WindowRmsDb(const std::vector<float>& x, size_t window);

// The longest run of samples below `thresholdDb` within [begin, end): its start and length.
struct TRun {
    size_t begin = 0;
    size_t length = 0;
};
TRun LongestQuietRun(const std::vector<float>& x, size_t begin, size_t end,
                     double thresholdDb = -80);

// A step in the waveform: the second difference x[n+1] - 2 x[n] + x[n-1] beyond what a smooth
// tone of the given highest frequency and amplitude reaches. Returns the index of the first
// such sample, or -1.
std::ptrdiff_t FindStep(const std::vector<float>& x, double highestFrequency,
                        double amplitude = 1.0, double rate = 44100);

// Whether x[begin, begin + length) is a steady sine of `frequency` at peak `amplitude`: the
// least-squares fit at that frequency is within 0.5 dB of the amplitude and leaves less than
// 3 % of it as residue. A fade, another frequency or a cut between two tones fails.
bool HoldsTone(const std::vector<float>& x, size_t begin, size_t length, double frequency,
               double amplitude = 1.0, double rate = 44100);

// The start of the first window of `length` samples at or after `from` (stepping by a quarter
// window) that holds the tone; x.size() if none does.
size_t FirstToneWindow(const std::vector<float>& x, size_t from, size_t length, double frequency,
                       double amplitude = 1.0, double rate = 44100);

// The places where a steady tone breaks (steps as FindStep sees them, or runs of at least
// `minimumQuiet` samples below -80 dB); places closer than `merge` samples count once. With a
// highest frequency of 0 only the silences count.
std::vector<size_t> FindHoles(const std::vector<float>& x, double highestFrequency,
                              double amplitude = 1.0, size_t minimumQuiet = 4, size_t merge = 441,
                              double rate = 44100);
