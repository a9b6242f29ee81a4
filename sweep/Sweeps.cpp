/*
 * Brings waveform, settings and limits up to date first, so the mode notification, sent last,
 * reports the final state.
 */
#include "sweep/Sweeps.h"

void TFreqSweep::CopySetupValues(const TFreqSweep& D) {
    Signal = D.Signal;
    TSweepEngine::CopySetupValues(D);
    notify(OnModeChange);
}

void TFreqSweep::SettingsChanged() {
    ApplyLimits();
    notify(OnFreqChange);
    notify(OnModeChange);
}
