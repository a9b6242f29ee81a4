#include "engine/FrequenzGenerator.h"

#include "common/Rounding.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <numeric>
#include <random>

namespace {
constexpr int N = TFrequenzGenerator::TableLength;
constexpr int H = N / 2;
constexpr double A = 32767.0;

// Clamped first: a calibration factor above 1 would overflow, such products saturate.
int16_t toSample(double x) {
    return static_cast<int16_t>(RoundHalfEven(std::clamp(x, -A, A)));
}

// The same value at full scale 1.0, as the device plays a 16-bit sample s as s / 32768.
float toFloatSample(double x) {
    return static_cast<float>(std::clamp(x, -A, A) / 32768.0);
}

// A factor that is not a finite number gives a silent step rather than undefined samples.
double usableFactor(double factor) {
    return std::isfinite(factor) ? factor : 0.0;
}

// Step i = k + 1 of a full-scale waveform other than noise, before rounding.
double waveValue(TFGMode mode, int k) {
    const double i = k + 1;
    switch (mode) {
    case FGSinus:
        return std::sin(i * 2 * std::numbers::pi / N) * A;
    case FGRechteck:
        return i < H ? A : -A;
    case FGDreieck:
        return i < H ? i / H * 65534 - A : (H - i) * 65534 / H + A;
    case FGRampeAuf:
        return i / N * 65534 - A;
    case FGRampeAb:
        return A - i / N * 65534;
    case FGNoise:
        break;
    }
    return 0;
}

// Seeded once per program run; every recomputation draws a new pattern.
std::mt19937& noiseSource() {
    static std::mt19937 engine(static_cast<std::mt19937::result_type>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    return engine;
}

int stepForAttenuation(int32_t dB) {
    switch (dB) {
    case 0:
        return 0;
    case -3:
        return 1;
    case -6:
        return 2;
    case -10:
        return 3;
    case -20:
        return 4;
    default:
        return 5; // -30 dB and every value that is not a step
    }
}
} // namespace

TFrequenzGenerator::TFrequenzGenerator(IWaveOut& waveOut, const QString& noDeviceText)
    : audioDriver(std::make_unique<TAudioDriver>(waveOut, noDeviceText)),
      tables(static_cast<size_t>(WaveformCount) * StepsPerWaveform * N, 0) {
    for (WaveBuffer& w : welle)
        w.data.resize(FramesPerBuffer * 2);
    BerechneSignale();
}

TFrequenzGenerator::~TFrequenzGenerator() {
    // The device must have let go of every buffer before they are released.
    SetEnabled(false);
    audioDriver->Close();
}

size_t TFrequenzGenerator::tableOffset(TFGMode mode, int step) {
    return (static_cast<size_t>(mode) * StepsPerWaveform + static_cast<size_t>(step)) * N;
}

int16_t* TFrequenzGenerator::table(TFGMode mode, int step) {
    return tables.data() + tableOffset(mode, step);
}

const int16_t* TFrequenzGenerator::Table(TFGMode mode, int step) const {
    return tables.data() + tableOffset(mode, step);
}

const float* TFrequenzGenerator::FloatTable(TFGMode mode, int step) const {
    return floatTables.empty() ? nullptr : floatTables.data() + tableOffset(mode, step);
}

void TFrequenzGenerator::BerechneSignale() {
    tableFactors = DBFaktor;
    for (int mode = FGSinus; mode <= FGRampeAb; ++mode)
        BerechneTabelle(static_cast<TFGMode>(mode));
}

void TFrequenzGenerator::BerechneTabelle(TFGMode mode) {
    int16_t* full = table(mode, 0);
    // Each draw of the engine gives 32 fair coin flips for the noise table.
    uint32_t coins = 0;
    for (int k = 0; k < N; ++k) {
        double v = 0;
        if (mode == FGNoise) {
            if (k % 32 == 0) coins = static_cast<uint32_t>(noiseSource()());
            v = static_cast<double>((coins & 1u) - 1.0) * A;
            coins >>= 1;
        } else {
            v = waveValue(mode, k);
        }
        full[k] = toSample(v);
    }
    for (int j = 0; j < 5; ++j)
        DaempfeTabelle(table(mode, j + 1), full, j);
    if (fHighResolution) BerechneFloatTabellen(mode);
}

void TFrequenzGenerator::DaempfeTabelle(int16_t* destination, const int16_t* source,
                                        int factorIndex) {
    const double factor = usableFactor(DBFaktor[factorIndex]);
    for (int k = 0; k < N; ++k)
        destination[k] = toSample(source[k] * factor);
}

// The six float tables of a waveform from the unrounded full-scale values and the factors of the
// last BerechneSignale. Noise takes its pattern from the 16-bit table, whose samples 0 and -32767
// are exact, so both resolutions play the same draw.
void TFrequenzGenerator::BerechneFloatTabellen(TFGMode mode) {
    std::array<double, StepsPerWaveform> factor{1.0};
    for (int j = 0; j < 5; ++j)
        factor[j + 1] = usableFactor(tableFactors[j]);
    float* first = floatTables.data() + tableOffset(mode, 0);
    const int16_t* noise = table(FGNoise, 0);
    for (int k = 0; k < N; ++k) {
        const double v = mode == FGNoise ? noise[k] : waveValue(mode, k);
        for (int step = 0; step < StepsPerWaveform; ++step)
            first[static_cast<size_t>(step) * N + k] = toFloatSample(v * factor[step]);
    }
}

size_t TFrequenzGenerator::channelTable(TChannel channel) const {
    const bool left = channel == TChannel::Left;
    const TFGMode mode = left ? fModusL : fModusR;
    // A waveform value beyond the enumeration plays the sine tables rather than reading past them.
    const TFGMode safeMode = mode <= FGRampeAb ? mode : FGSinus;
    return tableOffset(safeMode, stepForAttenuation(left ? fDaempfungL : fDaempfungR));
}

const int16_t* TFrequenzGenerator::WaehleTabelle(TChannel channel) const {
    return tables.data() + channelTable(channel);
}

template <typename Sample>
void TFrequenzGenerator::render(const Sample* tl, const Sample* tr, Sample* out) const {
    const int64_t fl = fModusL == FGNoise ? 1 : fFrequenzL;
    const int64_t fr = fModusR == FGNoise ? 1 : fFrequenzR;
    const auto p = static_cast<int64_t>(RoundHalfEven(fPhase / 180.0 * 44100 / 2 + 44100));
    // Index arithmetic stays in 64 bits and non-negative modulo, so no value reads out of range.
    auto index = [](int64_t v) { return static_cast<size_t>(((v % N) + N) % N); };
    // Frame i reads (F x i) mod N: each frame adds F mod N, and one subtraction keeps the
    // position in range, which spares two divisions per sample.
    const size_t stepL = index(fl), stepR = index(fr);
    size_t il = index(fl), ir = index(p + fr);
    const bool muteL = fMuteL, muteR = fMuteR;
    // The index sequence of a channel repeats after N / gcd(F, N) frames, both together after
    // the least common multiple of the two (a divisor of N): only that many frames are read
    // from the tables, the rest of the second is copies of them.
    const size_t period = std::lcm(N / std::gcd(stepL, size_t{N}), N / std::gcd(stepR, size_t{N}));
    for (size_t i = 0; i < period; ++i) {
        out[2 * i] = muteL ? Sample{0} : tl[il];
        out[2 * i + 1] = muteR ? Sample{0} : tr[ir];
        il += stepL;
        il -= il >= N ? N : 0;
        ir += stepR;
        ir -= ir >= N ? N : 0;
    }
    constexpr size_t frames = FramesPerBuffer;
    for (size_t done = period; done < frames;) {
        const size_t n = std::min(done, frames - done);
        std::memcpy(out + 2 * done, out, n * 2 * sizeof(Sample));
        done += n;
    }
}

void TFrequenzGenerator::FuelleWelle(int b) {
    if (!fEnabled) return;
    WaveBuffer& w = welle[b - 1];
    const size_t left = channelTable(TChannel::Left), right = channelTable(TChannel::Right);
    if (fHighResolution)
        render(floatTables.data() + left, floatTables.data() + right, w.floatData.data());
    else
        render(tables.data() + left, tables.data() + right, w.data.data());
}

void TFrequenzGenerator::SetHighResolution(bool on) {
    if (on == fHighResolution) return;
    fHighResolution = on;
    if (on) {
        // Only a program that uses the option pays for its memory, once.
        if (floatTables.empty()) {
            floatTables.resize(tables.size());
            for (WaveBuffer& w : welle)
                w.floatData.resize(FramesPerBuffer * 2);
        }
        // While the option was off the float tables were not kept up to date.
        for (int mode = FGSinus; mode <= FGRampeAb; ++mode)
            BerechneFloatTabellen(static_cast<TFGMode>(mode));
    }
    if (fEnabled) neueFrequenz();
}

void TFrequenzGenerator::setFrequency(int32_t& field, int32_t f) {
    if (f < 1 || f > 20000 || f == field) return;
    field = f;
    if (fEnabled) neueFrequenz();
}

void TFrequenzGenerator::SetPegelL(uint16_t w) {
    if (w == fPegelL) return;
    fPegelL = w;
    AltVolume.L = w;
    if (fEnabled) neuerPegel();
}

void TFrequenzGenerator::SetPegelR(uint16_t w) {
    if (w == fPegelR) return;
    fPegelR = w;
    AltVolume.R = w;
    if (fEnabled) neuerPegel();
}

void TFrequenzGenerator::SetPegel(uint16_t l, uint16_t r) {
    fPegelL = l;
    fPegelR = r;
    neuerPegel();
}

void TFrequenzGenerator::neuerPegel() {
    AltVolume = {fPegelL, fPegelR};
    if (fEnabled)
        device().setVolume(audioDriver->Output, uint32_t(fPegelL) | (uint32_t(fPegelR) << 16));
}

TFrequenzGenerator::TChange::TChange(TFrequenzGenerator& g) : generator(g) {
    ++generator.changeDepth;
}

TFrequenzGenerator::TChange::~TChange() {
    if (--generator.changeDepth > 0 || !generator.restartPending) return;
    generator.restartPending = false;
    generator.restart();
}

void TFrequenzGenerator::neueFrequenz() {
    if (changeDepth > 0)
        restartPending = true;
    else
        restart();
}

void TFrequenzGenerator::restart() {
    if (!fEnabled) return;
    int b = 0;
    for (int candidate : {3, 2, 1}) {
        if (!(welle[candidate - 1].header.flags & WHDR_PREPARED)) {
            b = candidate;
            break;
        }
    }
    if (b == 0) return;

    WaveBuffer& w = welle[b - 1];
    if (fHighResolution) {
        w.header.data = reinterpret_cast<const char*>(w.floatData.data());
        w.header.bufferLength = FloatBufferBytes;
    } else {
        w.header.data = reinterpret_cast<const char*>(w.data.data());
        w.header.bufferLength = BufferBytes;
    }
    w.header.loops = 65535;
    w.header.flags = WHDR_BEGINLOOP | WHDR_ENDLOOP | (fHighResolution ? WHDR_FLOAT32 : 0);
    FuelleWelle(b);

    const WaveOutHandle out = audioDriver->Output;
    device().prepareHeader(out, w.header);
    FadeOut();
    device().reset(out);
    device().write(out, w.header);
    written = true;
    FadeIn();
    for (int j = 1; j <= 3; ++j)
        if (j != b) device().unprepareHeader(out, welle[j - 1].header);
}

void TFrequenzGenerator::FadeOut() {
    if (!SoftFreqChange) return;
    if (++fadeLevel != 1) return;
    // Without an open device there is no volume to ramp, and nothing to wait for.
    if (!audioDriver->isOpen) return;
    uint32_t volume = 0;
    if (device().getVolume(audioDriver->Output, volume) == MMSYSERR_NOERROR)
        AltVolume = {static_cast<uint16_t>(volume & 0xFFFF), static_cast<uint16_t>(volume >> 16)};
    // Nothing plays yet right after the device opened: the level goes to zero without a fade.
    if (!written) {
        device().setVolume(audioDriver->Output, 0);
        return;
    }
    device().fadeVolume(audioDriver->Output, altLevel(), true);
}

void TFrequenzGenerator::FadeIn() {
    if (!SoftFreqChange) return;
    if (--fadeLevel != 0) return;
    if (!audioDriver->isOpen) return;
    device().fadeVolume(audioDriver->Output, altLevel(), false);
}

void TFrequenzGenerator::SetEnabled(bool on) {
    if (on == fEnabled) return;
    if (on) {
        audioDriver->open();
        fEnabled = audioDriver->isOpen;
        written = false;
        return;
    }
    FadeOut();
    device().reset(audioDriver->Output);
    FadeIn();
    audioDriver->Close();
    fEnabled = audioDriver->isOpen;
}
