#include "engine/SoundFilePlayer.h"
#include <cstdlib>

// Placeholder until the libsndfile player lands.
ISoundPlayer& RealSoundPlayer() {
    std::abort();
}
