#pragma once

#include "engine/MultimediaServices.h"

// The wave-out interface on PortAudio's output devices.
IWaveOut& RealWaveOut();
