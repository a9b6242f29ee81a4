/*
 * Turns the parameters of one FM, AM or noise signal into a 16-bit stereo WAV file and hands that
 * file to the sound player. The setters that shape the signal end in SetChanged, which stops
 * playback and raises a flag; Start reads this flag and the file's size to decide whether CalcWave
 * must run before playing. CalcWave fills one reused buffer, first with the header and then with
 * blocks of frames, and reports progress through CalcPercent and onCalc on the calling thread.
 */
#include "modulator/Modulator.h"
#include "common/DataFolder.h"

#include "common/Rounding.h"
#include "i18n/Sprachen.h"
#include "persistence/IniFile.h"

#include <QFileInfo>
#include <QSaveFile>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <numbers>
#include <random>

static_assert(std::endian::native == std::endian::little,
              "frames are copied as they lie in memory");

namespace {
constexpr int HeaderBytes = 46;

WaveFormat FormatOf(const TAudioDriver* driver) {
    return driver ? driver->Format : WaveFormat{};
}

int64_t FrameCount(const WaveFormat& format, int32_t duration) {
    return static_cast<int64_t>(RoundHalfEven(double(format.samplesPerSec) * duration / 10.0));
}

// 100 * k / n rounded, in integers so that the exact halves go to the even neighbour.
int PercentAt(int64_t k, int64_t n) {
    // Adding n, half the denominator, turns the truncating division into rounding. With n = 200, k
    // = 1 (0.5 %) gives 400 / 400 = 1 without remainder, and the odd 1 drops to 0; k = 3 (1.5 %)
    // gives 2, which stays.
    const int64_t num = 200 * k + n, den = 2 * n;
    int64_t q = num / den;
    if (num % den == 0 && (q & 1)) --q;
    return int(q);
}

// First frame after k0 whose percentage exceeds `percent`.
int64_t NextPercentFrame(int percent, int64_t n) {
    // Starts at the frame where the share reaches percent + 0.5 and corrects by single steps. For
    // percent 0 and n = 88200 that is 441, an exact half that rounds to 0, so 442 is returned. At
    // 100 percent the result is n or more, which CalcWave's loop never reaches.
    int64_t k = (int64_t(2 * percent + 1) * n) / 200;
    while (k > 0 && PercentAt(k - 1, n) > percent)
        --k;
    while (PercentAt(k, n) <= percent)
        ++k;
    return k;
}

void Put32(char* p, uint32_t v) {
    std::memcpy(p, &v, 4);
}
void Put16(char* p, uint16_t v) {
    std::memcpy(p, &v, 2);
}

// splitmix64: fast, and good enough for a noise signal.
double NextUniform(uint64_t& state) {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    z ^= z >> 31;
    // Keeps the top 53 bits, as many as a double holds exactly, so the product cannot round up to
    // 1.
    return double(z >> 11) * 0x1.0p-53; // [0, 1)
}
} // namespace

TModulator::TModulator() : buffer(new char[BufferSize]), noiseState(std::random_device{}()) {}

TModulator::~TModulator() = default;

void TModulator::SetFM(bool on) {
    if (on == fFM) return;
    fFM = on;
    // The partner flag falls before SetChanged, so an OnChange handler sees both in their final
    // state.
    if (on) fNoise = false;
    SetChanged(true);
}

void TModulator::SetNoise(bool on) {
    if (on == fNoise) return;
    fNoise = on;
    if (on) fFM = false;
    SetChanged(true);
}

void TModulator::SetAM(bool on) {
    if (on == fAM) return;
    fAM = on;
    SetChanged(true);
}

void TModulator::SetLoop(bool on) {
    fLoop = on;
}

namespace {
// Returns true only when the field was written, which tells the setters whether to raise Changed.
// A value out of range is refused, not clamped.
bool Store(int32_t& field, int32_t value, int32_t lo, int32_t hi) {
    if (value < lo || value > hi || value == field) return false;
    field = value;
    return true;
}
} // namespace

void TModulator::SetDuration(int32_t tenths) {
    if (Store(fDuration, tenths, 1, 6000)) SetChanged(true);
}
void TModulator::SetFo(int32_t hz) {
    if (Store(fFo, hz, 1, 20000)) SetChanged(true);
}
void TModulator::SetFu(int32_t hz) {
    if (Store(fFu, hz, 1, 20000)) SetChanged(true);
}
void TModulator::SetAMPercent(int32_t percent) {
    if (Store(fAMPercent, percent, 1, 100)) SetChanged(true);
}

void TModulator::SetLFOMode(TLFOMode mode) {
    if (mode == fLFOMode) return;
    fLFOMode = mode;
    SetChanged(true);
}

void TModulator::SetChanged(bool changed) {
    // Further changes while the flag is already set end here, so they neither stop playback nor
    // fire OnChange.
    if (changed == fChanged) return;
    Stop();
    fChanged = changed;
    if (OnChange) OnChange(this);
}

QString TModulator::FileName() const {
    return DataFolder() + "Temp.wav";
}

void TModulator::Start() {
    Stop();
    const QString name = FileName();
    // A missing or truncated file (first run, full disk) is computed even without a change.
    const WaveFormat format = FormatOf(AudioDriver);
    // For 2 s at 44100 Hz and a blockAlign of 4 this is 46 + 88200 * 4 = 352846 bytes.
    const int64_t expected = HeaderBytes + FrameCount(format, fDuration) * format.blockAlign;
    if ((fChanged || QFileInfo(name).size() != expected) && !CalcWave()) {
        // What the file holds is not this signal.
        fChanged = true;
        return;
    }
    // Assigned directly, so OnChange does not fire for a finished computation.
    fChanged = false;
    SoundPlayer().play(name, fLoop);
}

void TModulator::Stop() {
    SoundPlayer().stop();
}

bool TModulator::CalcWave() {
    const WaveFormat format = FormatOf(AudioDriver);
    const int64_t n = FrameCount(format, fDuration);
    const uint32_t dataBytes = uint32_t(n * format.blockAlign);

    // Written beside the old file and renamed at the end: a failed write leaves the old one.
    errno = 0; // read when the write fails
    QSaveFile file(FileName());
    // After a failure the writes stop but the loop runs on, so onCalc is still called for every
    // frame.
    bool ok = file.open(QIODevice::WriteOnly);

    char* buf = buffer.get();
    std::memcpy(buf, "RIFF", 4);
    // RIFF counts what follows its first 8 bytes: 46 + dataBytes - 8.
    Put32(buf + 4, 38 + dataBytes);
    std::memcpy(buf + 8, "WAVEfmt ", 8);
    Put32(buf + 16, 18);
    Put16(buf + 20, format.formatTag);
    Put16(buf + 22, format.channels);
    Put32(buf + 24, format.samplesPerSec);
    Put32(buf + 28, format.avgBytesPerSec);
    Put16(buf + 32, format.blockAlign);
    Put16(buf + 34, format.bitsPerSample);
    Put16(buf + 36, format.cbSize);
    std::memcpy(buf + 38, "data", 4);
    Put32(buf + 42, dataBytes);
    if (ok) ok = file.write(buf, HeaderBytes) == HeaderBytes;

    constexpr double twoPi = 2 * std::numbers::pi;
    const TLFOMode mode = fLFOMode >= LfoUp && fLFOMode <= LfoSinus ? fLFOMode : LfoUp;
    const double v = fDuration / 10.0;
    const double m = fAMPercent / 100.0;
    const double fu = fFu, fo = fFo, df = fo - fu;
    const double n1 = double(n + 1), nd = double(n);
    const bool fm = fFM, am = fAM, noise = fNoise;

    int percent = 0;
    int64_t nextPercent = n > 0 ? NextPercentFrame(0, n) : 0;
    CalcPercent = 0;
    int pos = 0;
    for (int64_t k = 0; k < n; ++k) {
        if (k == nextPercent) {
            percent = PercentAt(k, n);
            nextPercent = NextPercentFrame(percent, n);
            CalcPercent = uint8_t(percent);
        }
        if (onCalc) onCalc(this);

        const double t = k / n1;
        const double w = t * v;
        double c;
        if (noise) {
            c = NextUniform(noiseState);
        } else {
            double phi;
            if (!fm) {
                phi = twoPi * fu * w;
            } else {
                // For a gliding frequency the phase is its integral over w, the time in seconds.
                // LfoUp follows fu + df * w / v, so a sweep from 1000 to 2000 Hz passes 1500
                // halfway. LfoSinus swings as a cosine: it starts at fo, reaches fu in the middle
                // and returns to fo.
                switch (mode) {
                case LfoDown:
                    phi = twoPi * (fo * w - df * w * w / (2 * v));
                    break;
                case LfoTriangle:
                    phi = t < 0.5 ? twoPi * (fu * w + df * w * w / v)
                                  : twoPi * ((2 * fo - fu) * w - df * w * w / v);
                    break;
                case LfoRectangle:
                    phi = twoPi * (t < 0.5 ? fu : fo) * w;
                    break;
                case LfoSinus:
                    phi = df * (v / 2) * std::sin(twoPi * w / v) + twoPi * ((fu + fo) / 2) * w;
                    break;
                default:
                    phi = twoPi * (fu * w + df * w * w / (2 * v));
                    break;
                }
            }
            c = std::cos(phi);
        }

        double s = 32767;
        if (am) {
            const double tau = k / nd;
            switch (mode) {
            case LfoDown:
                s = 32767 * (1 - m * tau);
                break;
            case LfoTriangle: {
                const double t2 = tau < 0.5 ? tau : 1 - tau;
                s = 32767 * (1 - m * (1 - 2 * t2));
                break;
            }
            case LfoRectangle:
                s = tau < 0.5 ? 32767 * (1 - m) : 32767;
                break;
            case LfoSinus:
                // Begins at the lowest level: with m = 0.5 the amplitude goes from 8191.75 up to
                // 24575.25 in the middle and back.
                s = 16383.5 * (1 + m * std::sin(twoPi * tau - std::numbers::pi / 2));
                break;
            default:
                s = 32767 * (1 - m * (1 - tau));
                break;
            }
        }

        // The uint16_t step stops a negative sample's sign from spreading into the right channel:
        // -2 becomes 0xFFFE and the frame 0xFFFEFFFE.
        const auto sample = uint16_t(int16_t(RoundHalfEven(c * s)));
        const uint32_t frame = sample | uint32_t(sample) << 16; // left, then right
        std::memcpy(buf + pos, &frame, 4);
        pos += 4;
        // BlockBytes is a multiple of the 4-byte frame, so pos meets it exactly.
        if (pos == BlockBytes) {
            if (ok) ok = file.write(buf, pos) == pos;
            pos = 0;
        }
    }
    if (ok && pos > 0) ok = file.write(buf, pos) == pos;
    if (ok) ok = file.commit();
    if (ok) {
        fWriteError.clear();
    } else {
        fWriteError = WriteFailureText(FileName(), errno);
        file.cancelWriting();
    }

    // Back to 0 on success and failure alike before the last onCalc, which is how a listener
    // learns that the computation is over.
    CalcPercent = 0;
    if (onCalc) onCalc(this);
    return ok;
}
