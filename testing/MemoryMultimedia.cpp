/*
 * Stands in for the wave output devices, keeping everything in memory and logging most calls with
 * their results for tests to inspect. One device can be open at a time, and one buffer, current,
 * plays at a time. Time passes only when a test calls Pull or PullFloat, which use advance to
 * consume the buffer and return the samples. The counter told rises with each accepted change to
 * the output and heard catches up on each pull, which is how isAudible knows whether a change has
 * reached the listener. The usual order is open, prepareHeader, write, pulls, reset,
 * unprepareHeader, close.
 */
#include "testing/MemoryMultimedia.h"

#include <algorithm>

namespace {
// Any non-null value serves as the handle of the one device the memory interface can open.
WaveOutDevice* const memoryHandle = reinterpret_cast<WaveOutDevice*>(uintptr_t{0x1});
} // namespace

TMemoryWaveOut::TMemoryWaveOut()
    : TMemoryWaveOut(std::vector<Device>{Device{"Speakers (Test Audio)", ""}}) {}

TMemoryWaveOut::TMemoryWaveOut(std::vector<Device> devs) : devices(std::move(devs)) {}

int TMemoryWaveOut::count(Call call) const {
    return static_cast<int>(std::count_if(events.begin(), events.end(),
                                          [call](const Event& e) { return e.call == call; }));
}

// Refused volume calls stay in the event log but are left out here.
std::vector<uint32_t> TMemoryWaveOut::volumes() const {
    std::vector<uint32_t> values;
    for (const Event& e : events)
        if (e.call == Call::SetVolume && e.result == MMSYSERR_NOERROR) values.push_back(e.value);
    return values;
}

// The handle value is the same for every opening, so openIndex has to tell whether a device is
// open at all.
bool TMemoryWaveOut::valid(WaveOutHandle handle) const {
    return handle == memoryHandle && openIndex >= 0;
}

// Returns the result it was given, so a call can log and return in one statement. Only the
// header's address is kept, not its contents at the time of the call.
int TMemoryWaveOut::record(Call call, int result, uint32_t value, const WaveHeader* header) {
    events.push_back({call, result, value, header});
    return result;
}

int TMemoryWaveOut::getDevCaps(int index, WaveOutCaps& caps) {
    if (index < 0 || index >= numDevs()) return MMSYSERR_BADDEVICEID;
    const Device& d = devices[static_cast<size_t>(index)];
    if (d.capsFail) return MMSYSERR_NODRIVER;
    caps.productName = d.productName;
    caps.longName = d.longName;
    caps.isDefault = d.isDefault;
    return MMSYSERR_NOERROR;
}

int TMemoryWaveOut::open(WaveOutHandle& handle, int index, const WaveFormat& format) {
    // The order of the checks decides which error wins: a bad index comes before a device already
    // open, then the format, then the error set for the device. The event's value carries the
    // index, and handle is written only on success.
    if (index < 0 || index >= numDevs())
        return record(Call::Open, MMSYSERR_BADDEVICEID, static_cast<uint32_t>(index));
    if (openIndex >= 0) return record(Call::Open, MMSYSERR_ALLOCATED, static_cast<uint32_t>(index));
    if (format.formatTag != 1 || format.channels != 2 || format.samplesPerSec != 44100 ||
        format.bitsPerSample != 16)
        return record(Call::Open, WAVERR_BADFORMAT, static_cast<uint32_t>(index));
    const int error = devices[static_cast<size_t>(index)].openError;
    if (error != MMSYSERR_NOERROR) return record(Call::Open, error, static_cast<uint32_t>(index));
    openIndex = index;
    // The volume belongs to the device: it is taken over here and put back by close, so it
    // survives closing and reopening.
    volume = devices[static_cast<size_t>(index)].volume;
    handle = memoryHandle;
    return record(Call::Open, MMSYSERR_NOERROR, static_cast<uint32_t>(index));
}

QString TMemoryWaveOut::errorText(int code) {
    return QString("Test device error %1").arg(code);
}

int TMemoryWaveOut::close(WaveOutHandle handle) {
    if (!valid(handle)) return record(Call::Close, MMSYSERR_INVALHANDLE);
    // A playing buffer blocks closing; reset has to release it first.
    if (current) return record(Call::Close, WAVERR_STILLPLAYING);
    Device& d = devices[static_cast<size_t>(openIndex)];
    d.volume = volume;
    // Closing clears the loss, so the device can be opened and written to again.
    d.lostError = MMSYSERR_NOERROR;
    openIndex = -1;
    return record(Call::Close, MMSYSERR_NOERROR);
}

int TMemoryWaveOut::reset(WaveOutHandle handle) {
    if (!valid(handle)) return record(Call::Reset, MMSYSERR_INVALHANDLE);
    if (current) {
        // Leaving the queue is what lets unprepareHeader accept the buffer afterwards.
        current->flags = (current->flags & ~WHDR_INQUEUE) | WHDR_DONE;
        current = nullptr;
    }
    ++told;
    return record(Call::Reset, MMSYSERR_NOERROR);
}

int TMemoryWaveOut::prepareHeader(WaveOutHandle handle, WaveHeader& header) {
    if (!valid(handle)) return record(Call::Prepare, MMSYSERR_INVALHANDLE, 0, &header);
    header.flags |= WHDR_PREPARED;
    return record(Call::Prepare, MMSYSERR_NOERROR, 0, &header);
}

int TMemoryWaveOut::unprepareHeader(WaveOutHandle handle, WaveHeader& header) {
    if (!valid(handle)) return record(Call::Unprepare, MMSYSERR_INVALHANDLE, 0, &header);
    if (header.flags & WHDR_INQUEUE)
        return record(Call::Unprepare, WAVERR_STILLPLAYING, 0, &header);
    header.flags &= ~WHDR_PREPARED;
    return record(Call::Unprepare, MMSYSERR_NOERROR, 0, &header);
}

int TMemoryWaveOut::write(WaveOutHandle handle, WaveHeader& header) {
    if (!valid(handle)) return record(Call::Write, MMSYSERR_INVALHANDLE, 0, &header);
    if (!(header.flags & WHDR_PREPARED)) return record(Call::Write, WAVERR_UNPREPARED, 0, &header);
    if (const int lost = devices[static_cast<size_t>(openIndex)].lostError;
        lost != MMSYSERR_NOERROR) {
        // A lost device gives back its playing buffer before the write fails, so the log shows a
        // Reset ahead of the failed Write. The new header is not queued.
        reset(handle);
        return record(Call::Write, lost, 0, &header);
    }
    ++told;
    // A new buffer replaces the playing one at once instead of waiting behind it. This must come
    // before the new flags are set: when the same header is written again, it would otherwise end
    // up marked as done.
    if (current) current->flags = (current->flags & ~WHDR_INQUEUE) | WHDR_DONE;
    header.flags = (header.flags & ~WHDR_DONE) | WHDR_INQUEUE;
    // Only the address is kept, so the caller must leave the header and its data in place until
    // WHDR_DONE is set.
    current = &header;
    position = 0;
    // Without WHDR_BEGINLOOP the buffer plays once, and a loop count of 0 also counts as one pass.
    loopsLeft = (header.flags & WHDR_BEGINLOOP) ? std::max<uint32_t>(header.loops, 1) : 1;
    return record(Call::Write, MMSYSERR_NOERROR, 0, &header);
}

int TMemoryWaveOut::getVolume(WaveOutHandle handle, uint32_t& value) {
    if (!valid(handle)) return record(Call::GetVolume, MMSYSERR_INVALHANDLE);
    value = volume;
    return record(Call::GetVolume, MMSYSERR_NOERROR, value);
}

int TMemoryWaveOut::setVolume(WaveOutHandle handle, uint32_t value) {
    if (!valid(handle)) return record(Call::SetVolume, MMSYSERR_INVALHANDLE, value);
    volume = value;
    ++told;
    return record(Call::SetVolume, MMSYSERR_NOERROR, value);
}

int TMemoryWaveOut::getToldMark(WaveOutHandle handle, uint32_t& mark) {
    if (!valid(handle)) return MMSYSERR_INVALHANDLE;
    mark = told;
    return MMSYSERR_NOERROR;
}

int TMemoryWaveOut::isAudible(WaveOutHandle handle, uint32_t mark, bool& audible) {
    if (!valid(handle)) return MMSYSERR_INVALHANDLE;
    // The signed difference keeps the comparison right when the counter wraps: with heard at 1 and
    // mark at 4294967295 it is 2, so the mark counts as reached. A lost device reports any mark as
    // audible.
    audible = checkDevice(handle) != MMSYSERR_NOERROR || static_cast<int32_t>(heard - mark) >= 0;
    return MMSYSERR_NOERROR;
}

int TMemoryWaveOut::checkDevice(WaveOutHandle handle) {
    if (!valid(handle)) return MMSYSERR_INVALHANDLE;
    return devices[static_cast<size_t>(openIndex)].lostError;
}

template <typename Put> void TMemoryWaveOut::advance(int frames, Put put) {
    // Any pull, even one of no frames or on a lost device, makes everything told so far count as
    // heard.
    heard = told;
    // A device that stopped by itself plays nothing more.
    if (isOpen() && devices[static_cast<size_t>(openIndex)].lostError != MMSYSERR_NOERROR) return;
    for (int f = 0; f < frames && current; ++f) {
        const bool isFloat = current->flags & WHDR_FLOAT32;
        // A stereo frame takes 8 bytes as float and 4 as 16-bit, so 800 bytes hold 100 or 200
        // frames.
        const uint32_t framesInBuffer = current->bufferLength / (isFloat ? 8 : 4);
        if (isFloat) {
            const auto* samples = reinterpret_cast<const float*>(current->data);
            put(f, samples[2 * position], samples[2 * position + 1], true);
        } else {
            const auto* samples = reinterpret_cast<const int16_t*>(current->data);
            put(f, samples[2 * position], samples[2 * position + 1], false);
        }
        // The position outlasts the call, so the next pull continues in mid-buffer. With 100
        // frames and 3 loops, the buffer is marked done after 300 frames; later frames are never
        // passed to put and stay silent.
        if (++position == framesInBuffer) {
            position = 0;
            if (--loopsLeft == 0) {
                current->flags = (current->flags & ~WHDR_INQUEUE) | WHDR_DONE;
                current = nullptr;
            }
        }
    }
}

std::vector<int16_t> TMemoryWaveOut::Pull(int frames, bool applyVolume) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2, 0);
    // The low 16 bits are the left volume and the high 16 bits the right, with 65535 as full:
    // 0x8000FFFF leaves the left channel unchanged and halves the right.
    const double gainL = applyVolume ? (volume & 0xFFFF) / 65535.0 : 1.0;
    const double gainR = applyVolume ? (volume >> 16) / 65535.0 : 1.0;
    auto toInt16 = [](double x, bool isFloat) {
        // Float samples are clipped before the volume is applied, so 2.0 at half volume gives
        // about 16383, not full scale.
        return isFloat ? std::clamp(x * 32768.0, -32768.0, 32767.0) : x;
    };
    advance(frames, [&](int f, double l, double r, bool isFloat) {
        out[2 * f] = static_cast<int16_t>(toInt16(l, isFloat) * gainL);
        out[2 * f + 1] = static_cast<int16_t>(toInt16(r, isFloat) * gainR);
    });
    return out;
}

std::vector<float> TMemoryWaveOut::PullFloat(int frames, bool applyVolume) {
    std::vector<float> out(static_cast<size_t>(frames) * 2, 0.0f);
    const float gainL = applyVolume ? static_cast<float>(volume & 0xFFFF) / 65535.0f : 1.0f;
    const float gainR = applyVolume ? static_cast<float>(volume >> 16) / 65535.0f : 1.0f;
    advance(frames, [&](int f, float l, float r, bool isFloat) {
        // 16-bit samples are brought to the float scale, where -32768 becomes -1.0. Float samples
        // are not clipped here, so a test can see values beyond 1.0.
        const float scale = isFloat ? 1.0f : 1.0f / 32768.0f;
        out[2 * f] = l * scale * gainL;
        out[2 * f + 1] = r * scale * gainR;
    });
    return out;
}
