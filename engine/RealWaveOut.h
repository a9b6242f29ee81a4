#pragma once

#include "engine/MultimediaServices.h"

// The wave-out interface of this machine: the sound server's outputs first (libpulse), then
// PortAudio's outputs that are not on a sound server (ALSA hardware when no server runs, JACK).
IWaveOut& RealWaveOut();
