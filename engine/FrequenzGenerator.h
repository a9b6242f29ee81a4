#pragma once

#include "engine/AudioDriver.h"

#include <array>
#include <cstdint>
#include <vector>

enum TFGMode : uint8_t { FGSinus, FGNoise, FGRechteck, FGDreieck, FGRampeAuf, FGRampeAb };

struct TVolume {
    uint16_t L = 0;
    uint16_t R = 0;
};

enum class TChannel { Left, Right };

// The two-channel tone source. It keeps one period of each waveform at 44100 points, at full
// scale and at five attenuator steps (36 tables), renders exactly one second of both channels
// from them into a free wave buffer and lets the device loop it. Every change re-renders and
// restarts the output, optionally inside a short volume fade; level changes only set the
// device volume.
class TFrequenzGenerator {
public:
    static constexpr int TableLength = 44100;
    static constexpr int WaveformCount = 6;
    static constexpr int StepsPerWaveform = 6; // 0, -3, -6, -10, -20, -30 dB
    static constexpr int FramesPerBuffer = 44100;
    static constexpr uint32_t BufferBytes = FramesPerBuffer * 4;
    static constexpr uint32_t FloatBufferBytes = FramesPerBuffer * 8;

    // The no-device text is the device list's first entry (TAudioDriver).
    explicit TFrequenzGenerator(IWaveOut& waveOut = WaveOut(),
                                const QString& noDeviceText = "Kein");
    ~TFrequenzGenerator();
    TFrequenzGenerator(const TFrequenzGenerator&) = delete;
    TFrequenzGenerator& operator=(const TFrequenzGenerator&) = delete;

    // Amplitude factors of the -3, -6, -10, -20 and -30 dB steps; 0 until supplied.
    std::array<double, 5> DBFaktor{};
    bool SoftFreqChange = true;

    // One batched change: the setters called while it lives restart the output once, when the
    // outermost change ends, and only if something that is heard changed. The single setters
    // below are each a change of their own.
    class [[nodiscard]] TChange {
    public:
        ~TChange();
        TChange(const TChange&) = delete;
        TChange& operator=(const TChange&) = delete;

    private:
        friend class TFrequenzGenerator;
        explicit TChange(TFrequenzGenerator& g);
        TFrequenzGenerator& generator;
    };
    TChange Change() { return TChange(*this); }

    TAudioDriver& AudioDriver() { return *audioDriver; }

    int32_t FrequenzL() const { return fFrequenzL; }
    int32_t FrequenzR() const { return fFrequenzR; }
    void SetFrequenzL(int32_t f) { setFrequency(fFrequenzL, f); }
    void SetFrequenzR(int32_t f) { setFrequency(fFrequenzR, f); }
    uint16_t PegelL() const { return fPegelL; }
    uint16_t PegelR() const { return fPegelR; }
    void SetPegelL(uint16_t w);
    void SetPegelR(uint16_t w);
    // Both levels, applied to the device even when unchanged.
    void SetPegel(uint16_t l, uint16_t r);
    int32_t DaempfungL() const { return fDaempfungL; }
    int32_t DaempfungR() const { return fDaempfungR; }
    void SetDaempfungL(int32_t d) { setAndRestart(fDaempfungL, d); }
    void SetDaempfungR(int32_t d) { setAndRestart(fDaempfungR, d); }
    bool MuteL() const { return fMuteL; }
    bool MuteR() const { return fMuteR; }
    void SetMuteL(bool m) { setAndRestart(fMuteL, m); }
    void SetMuteR(bool m) { setAndRestart(fMuteR, m); }
    TFGMode ModusL() const { return fModusL; }
    TFGMode ModusR() const { return fModusR; }
    void SetModusL(TFGMode m) { setAndRestart(fModusL, m); }
    void SetModusR(TFGMode m) { setAndRestart(fModusR, m); }
    int32_t Phase() const { return fPhase; }
    void SetPhase(int32_t degrees) { setAndRestart(fPhase, degrees); }
    bool enabled() const { return fEnabled; }
    void SetEnabled(bool on);
    // Off: the 16-bit tables and buffers. On: the same tables computed and played as 32-bit
    // float, the samples not rounded to 16 bits; the table walks and the noise pattern stay.
    // A change while enabled restarts the output once.
    bool HighResolution() const { return fHighResolution; }
    void SetHighResolution(bool on);

    void BerechneSignale();
    // Renders the present settings and restarts the output with them, also when nothing
    // changed; inside a change, once at its end.
    void neueFrequenz();
    // Nested pairs fade once: out at the first, in at the last.
    void FadeOut();
    void FadeIn();

    // Read access for the renderer's tests and benchmarks.
    const int16_t* Table(TFGMode mode, int step) const;
    const int16_t* WaehleTabelle(TChannel channel) const;
    // Full scale 1.0; nullptr until the option was first switched on.
    const float* FloatTable(TFGMode mode, int step) const;
    void FuelleWelle(int b);
    const WaveHeader& Header(int b) const { return welle[b - 1].header; }
    const int16_t* Samples(int b) const { return welle[b - 1].data.data(); }
    const float* FloatSamples(int b) const { return welle[b - 1].floatData.data(); }
    int FadeLevel() const { return fadeLevel; }

private:
    struct WaveBuffer {
        WaveHeader header;
        std::vector<int16_t> data;
        std::vector<float> floatData;
    };

    template <typename T> void setAndRestart(T& field, T value) {
        if (field == value) return;
        field = value;
        if (fEnabled) neueFrequenz();
    }
    // The soft change: a new buffer prepared, the fade out, the reset, the write, the fade in.
    void restart();
    void neuerPegel();
    void setFrequency(int32_t& field, int32_t f);
    void BerechneTabelle(TFGMode mode);
    void DaempfeTabelle(int16_t* destination, const int16_t* source, int factorIndex);
    void BerechneFloatTabellen(TFGMode mode);
    int16_t* table(TFGMode mode, int step);
    static size_t tableOffset(TFGMode mode, int step);
    size_t channelTable(TChannel channel) const;
    template <typename Sample> void render(const Sample* tl, const Sample* tr, Sample* out) const;
    uint32_t altLevel() const { return uint32_t(AltVolume.L) | (uint32_t(AltVolume.R) << 16); }
    IWaveOut& device() { return audioDriver->Device(); }

    int32_t fFrequenzL = 1000, fFrequenzR = 1000;
    uint16_t fPegelL = 65535, fPegelR = 65535;
    int32_t fDaempfungL = 0, fDaempfungR = 0;
    bool fMuteL = false, fMuteR = false;
    TFGMode fModusL = FGSinus, fModusR = FGSinus;
    TVolume AltVolume;
    int changeDepth = 0;         // changes open now
    bool restartPending = false; // a restart waits for the outermost change to end

    std::unique_ptr<TAudioDriver> audioDriver;
    std::vector<int16_t> tables;          // 36 tables of 44100 samples, allocated once
    std::vector<float> floatTables;       // the same 36, allocated when the option is first on
    std::array<double, 5> tableFactors{}; // the factors of the last BerechneSignale
    std::array<WaveBuffer, 3> welle;
    int32_t fPhase = 0;
    bool fEnabled = false;
    bool fHighResolution = false;
    bool written = false; // a buffer was written since the device opened
    int fadeLevel = 0;
};
