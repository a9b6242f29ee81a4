#pragma once

#include "sweep/SweepPolicies.h"

// The two controllers without their windows: what the instrument model steps, routes and
// stores in presets. Their settings windows (sweep/Dlg_Freq.h, sweep/Dlg_Pegel.h) are these
// with a dialog around them.

// One channel's frequency and waveform. It never touches the tone generator; every change is
// reported through the notifications.
class TFreqSweep : public TSweepEngine<TFreqPolicy, TFreqSweep> {
public:
    enum TfSignal : uint8_t { sSine, sTriangle, sRectangle, sRampUp, sRampDown, sNoise };

    TFreqSweep() = default;
    TFreqSweep(const TFreqSweep&) = delete;
    TFreqSweep& operator=(const TFreqSweep&) = delete;

    TfSignal Signal = sSine; // only stored and copied; the instrument plays it
    // The engine's value, limits, change notification and timer under this controller's names.
    int32_t& Frequenz = Value;
    int32_t& fu = Lower;
    int32_t& fo = Upper;
    TNotify& OnFreqChange = OnChange;
    TNotify OnModeChange;
    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer& FreqTimer = Timer;

    void ChangeFrequenz(int32_t f) { Change(f); }
    void FrequenzUpTrigger() { UpTrigger(); }
    void FrequenzDownTrigger() { DownTrigger(); }
    void FreqTimerTimer() { Tick(); }
    // The engine's copy, then the waveform and the mode notification.
    void CopySetupValues(const TFreqSweep& D);
    // New settings take effect as the window's OK gives them: the limits, then both
    // notifications.
    void SettingsChanged();
};

// One channel's output level in device volume units (0 silent, 65535 full). Every change is
// reported through the notifications.
class TPegelSweep : public TSweepEngine<TPegelPolicy, TPegelSweep> {
public:
    TPegelSweep() = default;
    TPegelSweep(const TPegelSweep&) = delete;
    TPegelSweep& operator=(const TPegelSweep&) = delete;

    // The engine's value, limits, change notification and timer under this controller's names.
    int32_t& Pegel = Value;
    int32_t& pu = Lower;
    int32_t& po = Upper;
    TNotify& OnPegelChange = OnChange;
    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer& PegelTimer = Timer;

    void ChangePegel(int32_t f) { Change(f); }
    void PegelUpTrigger() { UpTrigger(); }
    void PegelDownTrigger() { DownTrigger(); }
    void PegelTimerTimer() { Tick(); }
};
