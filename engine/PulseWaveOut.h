#pragma once

#include "engine/MultimediaServices.h"

// The wave-out interface on the sound server's sinks (libpulse): device 0 follows the server's
// default sink, devices 1.. are its sinks as listed when numDevs was last asked; no devices
// when no server answers. A deep queue in the server, rewritten from just after the playback
// position at every change, so the change is heard at once.
IWaveOut& PulseWaveOut();
