#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

// What a queued output plays, as a pure function of the absolute frame number: a list of play
// records (a looping buffer from a start frame on) and a list of volume points (the gain reached
// at a frame, linear from the point before). Every change is placed at a frame at or after a
// given switch frame, so a rewrite of the queue from there continues the old samples exactly up
// to it. One fade step lasts StepFrames; a fade is 31 steps, as the tone generator's.
class TAudioTimeline {
public:
    static constexpr int64_t StepFrames = 44; // 1 ms
    static constexpr int FadeSteps = 31;
    static constexpr int64_t FadeFrames = StepFrames * FadeSteps;

    using Samples = std::shared_ptr<const std::vector<float>>; // interleaved, full scale 1.0

    explicit TAudioTimeline(uint32_t volume = 0xFFFFFFFF);

    // Each returns the frame at which the change takes effect: the switch frame, or later when
    // an earlier change (a fade) is still ahead of it.
    int64_t reset(int64_t switchFrame);
    int64_t play(int64_t switchFrame, Samples samples, uint32_t loops);
    // The same for interleaved 16-bit (full scale 32768) or float samples the timeline does not
    // own: they must stay unchanged until no record reads them or keep() swapped in a copy.
    int64_t play(int64_t switchFrame, const void* data, bool float32, uint32_t frames,
                 uint32_t loops);
    // Whether a record may still read `data` at or after `frame`.
    bool reads(const void* data, int64_t frame) const;
    // Records that read `data` read the same samples from `copy.get()` from now on.
    void keep(const void* data, std::shared_ptr<const void> copy);
    int64_t setVolume(int64_t switchFrame, uint32_t volume);
    // The 31 steps from `level` down to 0 or from 0 up to `level` (both words of the level).
    // A fade-out told while the bottom of the previous one is still ahead joins it there: what
    // was told after that bottom is replaced, so fast changes keep one dip each, never a pile.
    int64_t fade(int64_t switchFrame, uint32_t level, bool down);

    // Interleaved stereo frames [from, from + n).
    void render(int64_t from, int64_t n, float* out) const;
    // Drops what lies wholly before `frame`.
    void forget(int64_t frame);

    // The last frame of every change told so far (the end of its ramp), and the number of
    // changes: a mark of the told count plays out at frameOf(mark).
    uint32_t told() const { return toldCount; }
    int64_t frameOf(uint32_t mark) const;
    // Where the last fade-out reaches 0: a fade-out told before that frame joins it.
    int64_t bottom() const { return fadeBottom; }
    // Frame from which on nothing more was told: silence or a steady loop.
    int64_t settled() const { return toldEnd; }
    // Whether the loops of the newest record ran out by `frame` (or nothing plays then).
    bool finishedBy(int64_t frame) const;
    uint32_t volume() const { return lastVolume; }

private:
    struct Record {
        int64_t start;
        const void* data; // nullptr: silence
        bool float32;
        uint32_t frames;
        uint32_t loops;
        std::shared_ptr<const void> owner; // holds `data` when the timeline owns it
        int64_t end() const { return start + static_cast<int64_t>(frames) * loops; }
    };
    struct Point {
        int64_t frame;
        float left, right;
    };

    int64_t add(int64_t switchFrame, Record record);
    int64_t place(int64_t switchFrame) const { return switchFrame > cursor ? switchFrame : cursor; }
    void cutVolumeAfter(int64_t frame);
    void addPoint(int64_t frame, uint32_t volume);
    void gainAt(int64_t frame, float& left, float& right) const;
    void note(int64_t end);

    std::vector<Record> records;
    std::vector<Point> points;
    int64_t cursor = 0;      // no change before this frame: the end of the last fade
    int64_t fadeBottom = -1; // where the last fade-out reached 0
    int64_t toldEnd = 0;
    uint32_t toldCount = 0;
    uint32_t lastVolume;
    std::deque<std::pair<uint32_t, int64_t>> toldFrames; // (count, end frame) of recent changes
};
