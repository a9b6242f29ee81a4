#include "engine/PortAudioWaveOut.h"
#include <cstdlib>

// Placeholder until the PortAudio implementation lands.
IWaveOut& RealWaveOut() {
    std::abort();
}
