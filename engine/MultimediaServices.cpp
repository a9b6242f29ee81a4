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
    return installedWaveOut ? *installedWaveOut : RealWaveOut();
}

ISoundPlayer& SoundPlayer() {
    return installedSoundPlayer ? *installedSoundPlayer : RealSoundPlayer();
}

void InstallMultimediaServices(IWaveOut* waveOut, ISoundPlayer* soundPlayer) {
    installedWaveOut = waveOut;
    installedSoundPlayer = soundPlayer;
}

int IWaveOut::fadeVolume(WaveOutHandle handle, uint32_t level, bool down) {
    using clock = std::chrono::steady_clock;
    int result = MMSYSERR_NOERROR;
    for (int k = 0; k <= 30; ++k) {
        const int s = down ? 30 - k : k;
        const auto begin = clock::now();
        const auto l = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level & 0xFFFF)));
        const auto r = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level >> 16)));
        result = setVolume(handle, l | (r << 16));
        // The steps are shorter than a window timer's resolution, so the fade polls the clock.
        while (clock::now() - begin < std::chrono::milliseconds(1)) {
        }
    }
    return result;
}
