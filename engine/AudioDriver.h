#pragma once

#include "engine/MultimediaServices.h"

#include <QStringList>

// One output device of the wave-out interface: the fixed sound format, the device lists with
// display names, the chosen index and the open handle.
class TAudioDriver {
public:
    // The engine knows no language: the caller gives the no-device text in the program's.
    explicit TAudioDriver(IWaveOut& waveOut = WaveOut(), const QString& noDeviceText = "Kein");
    ~TAudioDriver();
    TAudioDriver(const TAudioDriver&) = delete;
    TAudioDriver& operator=(const TAudioDriver&) = delete;

    // Entry 0 is the no-device text; entry k (k >= 1) names device k - 1. The front panel's
    // device list relies on that, so every device index has an entry.
    QStringList DeviceNames;
    QStringList FullDeviceNames;
    int MaxDeviceID = 0;
    int DefaultDeviceID = -1; // the platform's default output, -1 when it names none
    bool isOpen = false;
    WaveFormat Format;
    WaveOutHandle Output = nullptr;

    int DeviceID() const { return fDeviceID; }
    // Whether an output is chosen at all (not the no-device entry).
    bool HasDevice() const { return validIndex(fDeviceID); }
    void SetDeviceID(int id);
    void open();
    void Close();
    // False when the open device has stopped by itself (the sound server went away): it is then
    // closed and the failure reported like a failed open.
    bool CheckDevice();

    // A mark of everything told to the device so far, and whether all of it is audible now;
    // with no open device (or another one since) there is nothing to wait for.
    struct SoundMark {
        uint64_t opening = 0;
        uint32_t told = 0;
    };
    SoundMark Mark() const;
    bool Audible(const SoundMark& mark) const;

    IWaveOut& Device() const { return waveOut; }

private:
    void ReadDeviceNames(const QString& noDeviceText);
    bool validIndex(int id) const { return id >= 0 && id < MaxDeviceID; }
    static void report(const QString& text);

    IWaveOut& waveOut;
    int fDeviceID = 0;
    uint64_t openings = 0;
};
