#include "engine/MultimediaServices.h"

#include "engine/PortAudioWaveOut.h"
#include "engine/SoundFilePlayer.h"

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
