#pragma once

#include "engine/MultimediaServices.h"

#include <vector>

// An in-memory wave-out interface for unit tests of the layers above it: it records every call,
// keeps the written buffer and lets a test pull frames as a device callback would (loops,
// silence afterwards, per-channel volume).
class TMemoryWaveOut : public IWaveOut {
public:
    struct Device {
        QString productName;
        QString longName;
        bool capsFail = false;
        int openError = MMSYSERR_NOERROR;
        bool isDefault = false;
        // Set by a test: the device stops by itself with this error, as when the sound server
        // goes away; checkDevice and write report it until the device is closed.
        int lostError = MMSYSERR_NOERROR;
        // The level the device was left at; like a real one it keeps it across close and open.
        uint32_t volume = 0xFFFFFFFF;
    };
    enum class Call { Open, Close, Reset, Prepare, Unprepare, Write, SetVolume, GetVolume };
    struct Event {
        Call call;
        int result;
        uint32_t value;           // device index for Open, volume for SetVolume
        const WaveHeader* header; // for Prepare, Unprepare, Write
    };

    TMemoryWaveOut(); // one device, "Speakers (Test Audio)"
    explicit TMemoryWaveOut(std::vector<Device> devices);

    std::vector<Device> devices;
    std::vector<Event> events;
    uint32_t volume = 0xFFFFFFFF; // of the open device, or of the one closed last

    bool isOpen() const { return openIndex >= 0; }
    int openDevice() const { return openIndex; }
    const WaveHeader* playing() const { return current; }
    int count(Call call) const;
    std::vector<uint32_t> volumes() const; // every SetVolume value, in order
    void clearEvents() { events.clear(); }

    // Interleaved left/right samples as the device would play them now, the volume applied as a
    // linear gain; silence when nothing plays. A float buffer (WHDR_FLOAT32) comes back scaled
    // to 16 bits and clipped; PullFloat gives either kind at full scale 1.0 without rounding.
    std::vector<int16_t> Pull(int frames, bool applyVolume = true);
    std::vector<float> PullFloat(int frames, bool applyVolume = true);

    int numDevs() override { return static_cast<int>(devices.size()); }
    int getDevCaps(int index, WaveOutCaps& caps) override;
    int open(WaveOutHandle& handle, int index, const WaveFormat& format) override;
    QString errorText(int code) override;
    int close(WaveOutHandle handle) override;
    int reset(WaveOutHandle handle) override;
    int prepareHeader(WaveOutHandle handle, WaveHeader& header) override;
    int unprepareHeader(WaveOutHandle handle, WaveHeader& header) override;
    int write(WaveOutHandle handle, WaveHeader& header) override;
    int getVolume(WaveOutHandle handle, uint32_t& volume) override;
    int setVolume(WaveOutHandle handle, uint32_t volume) override;
    // Everything told before a Pull counts as audible once that Pull has run.
    int getToldMark(WaveOutHandle handle, uint32_t& mark) override;
    int isAudible(WaveOutHandle handle, uint32_t mark, bool& audible) override;
    int checkDevice(WaveOutHandle handle) override;

private:
    bool valid(WaveOutHandle handle) const;
    int record(Call call, int result, uint32_t value = 0, const WaveHeader* header = nullptr);
    // Calls `put(frame, left, right)` for each frame that plays, the samples at full scale
    // 32768 (int16) or 1.0 (float) as the buffer holds them, and advances the loops.
    template <typename Put> void advance(int frames, Put put);

    int openIndex = -1;
    WaveHeader* current = nullptr;
    uint32_t position = 0; // in frames
    uint32_t loopsLeft = 0;
    uint32_t told = 0;  // writes, resets and volumes so far
    uint32_t heard = 0; // `told` at the last Pull
};

class TMemorySoundPlayer : public ISoundPlayer {
public:
    struct Play {
        QString fileName;
        bool loop;
    };
    std::vector<Play> plays;
    int stops = 0;
    bool playing = false;

    bool play(const QString& fileName, bool loop) override {
        plays.push_back({fileName, loop});
        playing = true;
        return true;
    }
    void stop() override {
        ++stops;
        playing = false;
    }
    bool isPlaying() const override { return playing; }
};

// Installs the in-memory services for the lifetime of the object.
class TMemoryMultimedia {
public:
    explicit TMemoryMultimedia(std::vector<TMemoryWaveOut::Device> devices =
                                   {{"Speakers (Test Audio)", "", false, MMSYSERR_NOERROR, false}})
        : waveOut(std::move(devices)) {
        InstallMultimediaServices(&waveOut, &soundPlayer);
    }
    ~TMemoryMultimedia() { InstallMultimediaServices(nullptr, nullptr); }
    TMemoryMultimedia(const TMemoryMultimedia&) = delete;
    TMemoryMultimedia& operator=(const TMemoryMultimedia&) = delete;

    TMemoryWaveOut waveOut;
    TMemorySoundPlayer soundPlayer;
};
