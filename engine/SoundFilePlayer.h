#pragma once

#include "engine/MultimediaServices.h"

// The sound-file player: libsndfile streams the file to PortAudio's default output.
ISoundPlayer& RealSoundPlayer();
