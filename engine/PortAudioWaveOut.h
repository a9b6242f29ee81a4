#pragma once

#include "engine/MultimediaServices.h"

#include <chrono>
#include <functional>

// The wave-out interface on PortAudio's output devices.
IWaveOut& PortAudioWaveOut();
// Whether PortAudio's device `index` is one of ALSA's.
bool PortAudioOnAlsa(int index);

// Pa_Initialize without the probing chatter of ALSA and JACK on the terminal; returns the
// PaError. Every successful call is matched by one Pa_Terminate.
int QuietPaInitialize();

// PortAudio's calls that may wait for the sound server run through here: on one worker thread,
// one at a time, each waited for at most `limit`. False when the call did not finish in time
// (it finishes by itself later, so `job` must own what it touches) or an earlier one still runs.
bool RunPortAudioCall(std::function<void()> job, std::chrono::milliseconds limit);
// Whether no call overruns now.
bool PortAudioCallsIdle();
