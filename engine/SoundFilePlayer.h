#pragma once

#include "engine/MultimediaServices.h"

// The sound-file player: libsndfile streams the file to the sound server's default output.
ISoundPlayer& RealSoundPlayer();
