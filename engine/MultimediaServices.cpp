/*
 * Chooses the sound services the program plays through, words the shared result codes and gives
 * devices a default volume fade. Two process-wide pointers override the real services while set,
 * and are looked up at each call. The fade works only through the virtual setVolume.
 */
#include "engine/MultimediaServices.h"

#include "common/Rounding.h"
#include "engine/RealWaveOut.h"
#include "engine/SoundFilePlayer.h"

#include <chrono>

namespace {
IWaveOut* installedWaveOut = nullptr;
ISoundPlayer* installedSoundPlayer = nullptr;
} // namespace

IWaveOut& WaveOut() {
    // The real service is asked for only when nothing is installed.
    return installedWaveOut ? *installedWaveOut : RealWaveOut();
}

ISoundPlayer& SoundPlayer() {
    return installedSoundPlayer ? *installedSoundPlayer : RealSoundPlayer();
}

// Only the pointers are kept, so an installed object must outlive its use; references fetched
// earlier are not redirected.
void InstallMultimediaServices(IWaveOut* waveOut, ISoundPlayer* soundPlayer) {
    installedWaveOut = waveOut;
    installedSoundPlayer = soundPlayer;
}

QString WaveOutErrorText(int code) {
    switch (code) {
    case MMSYSERR_NOERROR:
        return "No error.";
    case MMSYSERR_ERROR:
        return "Unspecified error.";
    case MMSYSERR_BADDEVICEID:
        return "The device index is out of range.";
    case MMSYSERR_ALLOCATED:
        return "The device is already in use.";
    case MMSYSERR_INVALHANDLE:
        return "The device handle is invalid.";
    case MMSYSERR_NODRIVER:
        return "No audio driver is available.";
    case MMSYSERR_INVALPARAM:
        return "An invalid parameter was passed.";
    case WAVERR_BADFORMAT:
        return "Only 16-bit stereo PCM at 44100 Hz can be played.";
    case WAVERR_STILLPLAYING:
        return "The buffer is still playing.";
    case WAVERR_UNPREPARED:
        return "The buffer has not been prepared.";
    default:
        return QString("Unknown audio error %1.").arg(code);
    }
}

int IWaveOut::fadeVolume(WaveOutHandle handle, uint32_t level, bool down) {
    using clock = std::chrono::steady_clock;
    int result = MMSYSERR_NOERROR;
    for (int k = 0; k <= 30; ++k) {
        const int s = down ? 30 - k : k;
        const auto begin = clock::now();
        // Each word is scaled on its own and never exceeds 65535, so left cannot spill into right.
        // Full level at s = 15 gives 32767.5, rounded to 32768.
        const auto l = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level & 0xFFFF)));
        const auto r = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level >> 16)));
        result = setVolume(handle, l | (r << 16));
        // The steps are shorter than a window timer's resolution, so the fade polls the clock.
        while (clock::now() - begin < std::chrono::milliseconds(1)) {
        }
    }
    // The last step's code; an earlier failure neither ends the fade nor shows here.
    return result;
}
