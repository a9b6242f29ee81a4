#pragma once

#include "persistence/PresetFile.h"
#include "sweep/Sweeps.h"

// A preset with every chain off and the channels apart in frequency, waveform, attenuator, level
// and mute, the phase shifted.
inline TPresetData UnchainedPreset() {
    TPresetData p;
    p.GeneratorChainLR = p.AttenuatorChainLR = p.LevelChainLR = false;
    p.GeneratorL.CurrentFrequency = 440;
    p.GeneratorR.CurrentFrequency = 880;
    p.GeneratorR.Signal = TFreqSweep::sTriangle;
    p.Phase = 90;
    p.dBl = -6;
    p.dBr = -10;
    p.LevelL.CurrentLevel = 30000;
    p.LevelR.CurrentLevel = 20000;
    p.LevelR.Mute = true;
    return p;
}
