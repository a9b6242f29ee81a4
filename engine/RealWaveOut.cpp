/*
 * Joins two wave-out back ends, PulseWaveOut and PortAudioWaveOut, into one device list behind a
 * single IWaveOut. A device index is looked up in a table built by numDevs, which gives the back
 * end and its own index there. Once open succeeds, the handle is tied to that back end, and later
 * calls on the handle go straight to it without using the index. The back end of a failed open or
 * handle call is remembered, so that errorText can ask it for the message.
 */
#include "engine/RealWaveOut.h"

#include "engine/PortAudioWaveOut.h"
#include "engine/PulseWaveOut.h"

#include <map>
#include <vector>

namespace {

// Device k of the list is device k of the server, or a PortAudio device after them.
class TSystemWaveOut : public IWaveOut {
public:
    int numDevs() override {
        entries.clear();
        const int onServer = PulseWaveOut().numDevs();
        for (int i = 0; i < onServer; ++i)
            entries.push_back({&PulseWaveOut(), i});
        // While a server runs, ALSA's outputs are its plug-ins or hardware it holds.
        IWaveOut& portAudio = PortAudioWaveOut();
        const int others = portAudio.numDevs();
        // With 3 server devices and 4 PortAudio devices of which 0 and 1 are on ALSA, entries 0 to
        // 2 are the server's, 3 is PortAudio's 2 and 4 is its 3. The stored index is therefore the
        // back end's own, not the position in this list.
        for (int i = 0; i < others; ++i)
            if (onServer == 0 || !PortAudioOnAlsa(i)) entries.push_back({&portAudio, i});
        return static_cast<int>(entries.size());
    }

    int getDevCaps(int index, WaveOutCaps& caps) override {
        const Entry* e = entry(index);
        return e ? e->device->getDevCaps(e->index, caps) : MMSYSERR_BADDEVICEID;
    }

    int open(WaveOutHandle& handle, int index, const WaveFormat& format) override {
        const Entry* e = entry(index);
        if (!e) return MMSYSERR_BADDEVICEID;
        const int result = e->device->open(handle, e->index, format);
        if (result == MMSYSERR_NOERROR)
            owners[handle] = e->device;
        else
            failed = e->device;
        return result;
    }

    QString errorText(int code) override {
        // Error codes are worded by the back end that failed last; before any failure is recorded,
        // the server's back end answers.
        return (failed ? failed : &PulseWaveOut())->errorText(code);
    }

    int close(WaveOutHandle handle) override {
        IWaveOut* d = owner(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        // The handle is forgotten whatever the back end's close returns, so using it again yields
        // MMSYSERR_INVALHANDLE.
        owners.erase(handle);
        return d->close(handle);
    }

    int reset(WaveOutHandle h) override {
        return call(h, [&](IWaveOut& d) { return d.reset(h); });
    }
    int prepareHeader(WaveOutHandle h, WaveHeader& header) override {
        return call(h, [&](IWaveOut& d) { return d.prepareHeader(h, header); });
    }
    int unprepareHeader(WaveOutHandle h, WaveHeader& header) override {
        return call(h, [&](IWaveOut& d) { return d.unprepareHeader(h, header); });
    }
    int write(WaveOutHandle h, WaveHeader& header) override {
        return call(h, [&](IWaveOut& d) { return d.write(h, header); });
    }
    int getVolume(WaveOutHandle h, uint32_t& volume) override {
        return call(h, [&](IWaveOut& d) { return d.getVolume(h, volume); });
    }
    int setVolume(WaveOutHandle h, uint32_t volume) override {
        return call(h, [&](IWaveOut& d) { return d.setVolume(h, volume); });
    }
    int fadeVolume(WaveOutHandle h, uint32_t level, bool down) override {
        return call(h, [&](IWaveOut& d) { return d.fadeVolume(h, level, down); });
    }
    int getToldMark(WaveOutHandle h, uint32_t& mark) override {
        return call(h, [&](IWaveOut& d) { return d.getToldMark(h, mark); });
    }
    int isAudible(WaveOutHandle h, uint32_t mark, bool& audible) override {
        return call(h, [&](IWaveOut& d) { return d.isAudible(h, mark, audible); });
    }
    int checkDevice(WaveOutHandle h) override {
        return call(h, [&](IWaveOut& d) { return d.checkDevice(h); });
    }

private:
    struct Entry {
        IWaveOut* device;
        int index;
    };

    const Entry* entry(int index) {
        // An empty list is filled on first use, so open and getDevCaps work without a prior
        // numDevs. The returned pointer holds only until numDevs rebuilds the list.
        if (entries.empty()) numDevs();
        if (index < 0 || index >= static_cast<int>(entries.size())) return nullptr;
        return &entries[static_cast<size_t>(index)];
    }

    IWaveOut* owner(WaveOutHandle handle) const {
        const auto it = owners.find(handle);
        return it == owners.end() ? nullptr : it->second;
    }

    // Runs f on the back end that opened the handle; an unknown handle never reaches a back end
    // and leaves `failed` unchanged.
    template <typename F> int call(WaveOutHandle handle, F f) {
        IWaveOut* d = owner(handle);
        if (!d) return MMSYSERR_INVALHANDLE;
        const int result = f(*d);
        if (result != MMSYSERR_NOERROR) failed = d;
        return result;
    }

    std::vector<Entry> entries;
    std::map<WaveOutHandle, IWaveOut*> owners;
    IWaveOut* failed = nullptr;
};

} // namespace

IWaveOut& RealWaveOut() {
    // The two devices are made first, so they outlive this one.
    PulseWaveOut();
    PortAudioWaveOut();
    static TSystemWaveOut waveOut;
    return waveOut;
}
