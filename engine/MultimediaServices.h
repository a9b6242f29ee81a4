#pragma once

// The platform's two sound services: a wave-out interface that plays looping buffers through one
// chosen output device, and a simple player for sound files on the default output. Everything
// above this seam (the device wrapper, the tone generator, the modulator) talks only to these
// interfaces; the sound server (libpulse) and PortAudio implement them for real,
// testing/MemoryMultimedia for unit tests.

#include <QString>
#include <QUuid>
#include <cstdint>

#pragma pack(push, 1)
// The 18-byte PCM format record.
struct WaveFormat {
    uint16_t formatTag = 1; // PCM
    uint16_t channels = 2;
    uint32_t samplesPerSec = 44100;
    uint32_t avgBytesPerSec = 176400;
    uint16_t blockAlign = 4;
    uint16_t bitsPerSample = 16;
    uint16_t cbSize = 0;
};
#pragma pack(pop)
static_assert(sizeof(WaveFormat) == 18);

// Header flags.
constexpr uint32_t WHDR_DONE = 0x01;
constexpr uint32_t WHDR_PREPARED = 0x02;
constexpr uint32_t WHDR_BEGINLOOP = 0x04;
constexpr uint32_t WHDR_ENDLOOP = 0x08;
constexpr uint32_t WHDR_INQUEUE = 0x10;
// The header's data holds interleaved 32-bit float frames (left, right) at full scale 1.0, 8
// bytes a frame, instead of the format's 16-bit ones; bufferLength still counts bytes.
constexpr uint32_t WHDR_FLOAT32 = 0x00010000;

// Result codes.
constexpr int MMSYSERR_NOERROR = 0;
constexpr int MMSYSERR_ERROR = 1;
constexpr int MMSYSERR_BADDEVICEID = 2;
constexpr int MMSYSERR_ALLOCATED = 4;
constexpr int MMSYSERR_INVALHANDLE = 5;
constexpr int MMSYSERR_NODRIVER = 6;
constexpr int MMSYSERR_INVALPARAM = 11;
constexpr int WAVERR_BADFORMAT = 32;
constexpr int WAVERR_STILLPLAYING = 33;
constexpr int WAVERR_UNPREPARED = 34;

// The buffer header. The caller owns it and its data; between write and the reset (or the end
// of the loops) the device reads the data, and only the device changes `flags` then.
struct WaveHeader {
    const char* data = nullptr;
    uint32_t bufferLength = 0; // bytes
    uint32_t bytesRecorded = 0;
    uintptr_t user = 0;
    uint32_t flags = 0;
    uint32_t loops = 0;
    WaveHeader* next = nullptr;
    uintptr_t reserved = 0;
};

struct WaveOutCaps {
    QString productName; // short name, at most 31 characters
    QString longName;    // a fuller description the platform offers, or empty
    QUuid nameGuid;
    bool isDefault = false; // the platform's default output
};

// Opaque handle of an open device.
struct WaveOutDevice;
using WaveOutHandle = WaveOutDevice*;

// The words for the wave-out codes every device shares; a device words its own codes itself.
QString WaveOutErrorText(int code);

class IWaveOut {
public:
    virtual ~IWaveOut() = default;
    virtual int numDevs() = 0;
    virtual int getDevCaps(int index, WaveOutCaps& caps) = 0;
    virtual int open(WaveOutHandle& handle, int index, const WaveFormat& format) = 0;
    virtual QString errorText(int code) = 0;
    virtual int close(WaveOutHandle handle) = 0;
    // Stops at once; returns only when the device no longer reads any written buffer, and marks
    // every written header done and no longer queued.
    virtual int reset(WaveOutHandle handle) = 0;
    virtual int prepareHeader(WaveOutHandle handle, WaveHeader& header) = 0;
    // WAVERR_STILLPLAYING for a header the device still holds.
    virtual int unprepareHeader(WaveOutHandle handle, WaveHeader& header) = 0;
    // With WHDR_BEGINLOOP | WHDR_ENDLOOP the buffer plays `loops` times without a gap, then
    // silence. Playback starts at once.
    virtual int write(WaveOutHandle handle, WaveHeader& header) = 0;
    // Left level word in the low 16 bits, right in the high 16 bits.
    virtual int getVolume(WaveOutHandle handle, uint32_t& volume) = 0;
    virtual int setVolume(WaveOutHandle handle, uint32_t volume) = 0;
    // A fade of 31 steps 1 ms apart: s / 30 of both words of `level` for s = 30 .. 0 (`down`)
    // or 0 .. 30. Every change told after it follows its end. The default sets each step and
    // waits for it on the clock; a device that queues ahead writes the ramp into its audio
    // and returns at once.
    virtual int fadeVolume(WaveOutHandle handle, uint32_t level, bool down);
    // A mark of everything told so far (writes, resets, volumes); isAudible says whether all of
    // it has reached the output by the device's clock. A device that no longer plays has
    // nothing more to be heard.
    virtual int getToldMark(WaveOutHandle handle, uint32_t& mark) = 0;
    virtual int isAudible(WaveOutHandle handle, uint32_t mark, bool& audible) = 0;
    // MMSYSERR_NOERROR while the device plays as told; an error (with its errorText) once it
    // has stopped by itself, for instance because the sound server went away.
    virtual int checkDevice(WaveOutHandle handle) = 0;
};

class ISoundPlayer {
public:
    virtual ~ISoundPlayer() = default;
    // Starts playing a RIFF WAVE file on the default output and returns at once; with `loop`
    // it repeats until stopped. False when the file cannot be played.
    virtual bool play(const QString& fileName, bool loop) = 0;
    virtual void stop() = 0;
    virtual bool isPlaying() const = 0;
};

// The process-wide services: the real ones unless a test installed others (nullptr restores
// them).
IWaveOut& WaveOut();
ISoundPlayer& SoundPlayer();
void InstallMultimediaServices(IWaveOut* waveOut, ISoundPlayer* soundPlayer);
