#pragma once

#include "engine/MultimediaServices.h"

#include <memory>

// The wave-out interface on PortAudio's output devices.
IWaveOut& PortAudioWaveOut();
// Whether PortAudio's device `index` is one of ALSA's.
bool PortAudioOnAlsa(int index);

// Pa_Initialize without the probing chatter of ALSA and JACK on the terminal; returns the
// PaError. Every successful call is matched by one Pa_Terminate.
int QuietPaInitialize();

class IBoundedCaller;
// A wave-out of its own whose calls that may wait for the sound server go through `caller`,
// which outlives it.
std::unique_ptr<IWaveOut> MakePortAudioWaveOut(IBoundedCaller& caller);
