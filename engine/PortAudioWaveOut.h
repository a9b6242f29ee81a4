#pragma once

#include "engine/MultimediaServices.h"

// The wave-out interface on PortAudio's output devices.
IWaveOut& RealWaveOut();

// Pa_Initialize without the probing chatter of ALSA and JACK on the terminal; returns the
// PaError. Every successful call is matched by one Pa_Terminate.
int QuietPaInitialize();
