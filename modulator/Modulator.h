#pragma once

#include "common/ProgramFolder.h"
#include "engine/AudioDriver.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

// LFO shape; the ordinals are stored in presets and are the panel's list positions. Any value
// is stored; one outside these five sounds like LfoUp.
enum TLFOMode : int32_t { LfoUp = 0, LfoDown = 1, LfoTriangle = 2, LfoRectangle = 3, LfoSinus = 4 };

// FM, AM or noise driven by one LFO period, computed into "Temp.wav" beside the program and
// played by the sound player once or looping. The file is computed again only after a change.
class TModulator {
public:
    TModulator();
    ~TModulator();
    TModulator(const TModulator&) = delete;
    TModulator& operator=(const TModulator&) = delete;

    bool FM() const { return fFM; }
    bool AM() const { return fAM; }
    bool Noise() const { return fNoise; }
    bool Loop() const { return fLoop; }
    int32_t Duration() const { return fDuration; } // units of 100 ms
    int32_t Fo() const { return fFo; }
    int32_t Fu() const { return fFu; }
    int32_t AMPercent() const { return fAMPercent; }
    TLFOMode LFOMode() const { return fLFOMode; }
    bool Changed() const { return fChanged; }

    // Values out of range or equal to the current one change nothing; a change sets Changed.
    void SetFM(bool on); // on switches Noise off
    void SetAM(bool on);
    void SetNoise(bool on);             // on switches FM off
    void SetLoop(bool on);              // leaves Changed alone: looping needs no new file
    void SetDuration(int32_t tenths);   // 1 ... 6000
    void SetFo(int32_t hz);             // 1 ... 20000
    void SetFu(int32_t hz);             // 1 ... 20000
    void SetAMPercent(int32_t percent); // 1 ... 100
    void SetLFOMode(TLFOMode mode);
    // A different value stops playback first, then fires OnChange.
    void SetChanged(bool changed);

    // Computes the file if needed, then plays it (looping with Loop). When the file cannot be
    // written nothing plays and Changed stays set, so the next Start tries again.
    void Start();
    void Stop();
    // Writes the file for the present parameters; never throws, a failed write keeps the old file
    // and returns false.
    bool CalcWave();
    QString FileName() const;                          // DataFolder() + "Temp.wav"
    QString WriteError() const { return fWriteError; } // why the last write failed

    TAudioDriver* AudioDriver = nullptr;       // source of the sample format, not owned
    uint8_t CalcPercent = 0;                   // progress of CalcWave, 0 when idle
    std::function<void(TModulator*)> onCalc;   // every frame and once at the end
    std::function<void(TModulator*)> OnChange; // Changed changed

private:
    bool fFM = true;
    bool fAM = false;
    bool fNoise = false;
    bool fLoop = false;
    int32_t fDuration = 20;
    int32_t fFo = 2000;
    int32_t fFu = 1000;
    int32_t fAMPercent = 100;
    TLFOMode fLFOMode = LfoUp;
    bool fChanged = false;
    QString fWriteError;

    static constexpr int BufferSize = 65535;
    static constexpr int BlockBytes = 65532; // 16383 frames
    const std::unique_ptr<char[]> buffer;
    uint64_t noiseState;
};
