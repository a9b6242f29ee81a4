/*
 * Keeps two lists sorted by frame, play records and gain points, and computes samples from them.
 * Except for a fade-out that joins the previous one, a change is placed no earlier than the last
 * fade's end, drops what was planned from its frame on, appends its own entries and is logged by
 * note(). render() only reads, walking both lists side by side, and forget() trims their fronts.
 * The searches need ascending frames, and the gain lookups at least one point.
 */
#include "engine/AudioTimeline.h"

#include "common/Rounding.h"

#include <algorithm>
#include <type_traits>

namespace {
float leftGain(uint32_t volume) {
    return static_cast<float>(volume & 0xFFFF) / 65535.0f;
}
float rightGain(uint32_t volume) {
    return static_cast<float>(volume >> 16) / 65535.0f;
}
// Takes s thirtieths of each 16-bit word separately: s = 10 with both words at 30000 gives 10000
// in both. With s in 0..30 neither word outgrows its 16 bits.
uint32_t stepLevel(int s, uint32_t level) {
    const auto l = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level & 0xFFFF)));
    const auto r = static_cast<uint32_t>(RoundHalfEven(s / 30.0 * (level >> 16)));
    return l | (r << 16);
}
} // namespace

// The point at frame 0 gives gain lookups a first entry; cutVolumeAfter() and forget() leave at
// least one point too.
TAudioTimeline::TAudioTimeline(uint32_t volume) : lastVolume(volume) {
    points.push_back({0, leftGain(volume), rightGain(volume)});
}

void TAudioTimeline::note(int64_t end) {
    toldEnd = std::max(toldEnd, end);
    ++toldCount;
    toldFrames.emplace_back(toldCount, toldEnd);
    // The marks asked for are recent; an old one is answered by a newer frame, which is later.
    if (toldFrames.size() > 512) toldFrames.pop_front();
}

// The signed difference survives the counter's wrap: count 2 against mark 0xFFFFFFFF gives 3, so
// that entry is new enough. A mark ahead of the whole log gets toldEnd.
int64_t TAudioTimeline::frameOf(uint32_t mark) const {
    for (const auto& [count, frame] : toldFrames)
        if (static_cast<int32_t>(count - mark) >= 0) return frame;
    return toldEnd;
}

void TAudioTimeline::cutVolumeAfter(int64_t frame) {
    float l = 0, r = 0;
    // Read before erasing, since interpolation needs the later point. A ramp from 0 at frame 0 to
    // 1 at frame 44, cut at 22, ends in a point of 0.5.
    gainAt(frame, l, r);
    std::erase_if(points, [frame](const Point& p) { return p.frame >= frame; });
    points.push_back({frame, l, r});
}

void TAudioTimeline::addPoint(int64_t frame, uint32_t volume) {
    points.push_back({frame, leftGain(volume), rightGain(volume)});
    lastVolume = volume;
}

int64_t TAudioTimeline::reset(int64_t switchFrame) {
    return add(switchFrame, {0, nullptr, true, 0, 0, nullptr});
}

int64_t TAudioTimeline::play(int64_t switchFrame, Samples samples, uint32_t loops) {
    const auto frames = samples ? static_cast<uint32_t>(samples->size() / 2) : 0u;
    const float* data = samples ? samples->data() : nullptr;
    return add(switchFrame, {0, data, true, frames, loops, std::move(samples)});
}

int64_t TAudioTimeline::play(int64_t switchFrame, const void* data, bool float32, uint32_t frames,
                             uint32_t loops) {
    return add(switchFrame, {0, data, float32, frames, loops, nullptr});
}

int64_t TAudioTimeline::add(int64_t switchFrame, Record record) {
    const int64_t at = place(switchFrame);
    // A record starting at the same frame is replaced as well, which keeps the starts strictly
    // ascending.
    std::erase_if(records, [at](const Record& r) { return r.start >= at; });
    record.start = at;
    // Zero frames or loops become silence: render() then skips renderSpan(), whose modulo by
    // frames would divide by zero.
    if (!record.frames || !record.loops) {
        record.data = nullptr;
        record.owner = nullptr;
    }
    records.push_back(std::move(record));
    note(at);
    return at;
}

bool TAudioTimeline::reads(const void* data, int64_t frame) const {
    for (size_t i = 0; i < records.size(); ++i) {
        const Record& r = records[i];
        const bool superseded = i + 1 < records.size() && records[i + 1].start <= frame;
        if (r.data == data && r.end() > frame && !superseded) return true;
    }
    return false;
}

void TAudioTimeline::keep(const void* data, std::shared_ptr<const void> copy) {
    for (Record& r : records) {
        if (r.data != data) continue;
        // The frame count and sample format stay as they were, so the copy must match both; each
        // such record shares its ownership.
        r.data = copy.get();
        r.owner = copy;
    }
}

// Ramps over one step from the gain reached at that frame, so the level does not jump. The cursor
// stays put, so the next change may cut in mid-ramp.
int64_t TAudioTimeline::setVolume(int64_t switchFrame, uint32_t volume) {
    const int64_t at = place(switchFrame);
    cutVolumeAfter(at);
    addPoint(at + StepFrames, volume);
    note(at + StepFrames);
    return at;
}

int64_t TAudioTimeline::fade(int64_t switchFrame, uint32_t level, bool down) {
    // A fade-out placed at 1000 has its bottom at 1000 + 31 x 44 = 2364. A second one for switch
    // frame 2000 drops records and points from 2364 on, and later changes start there again.
    if (down && fadeBottom >= switchFrame) {
        // The previous fade-out's bottom has not played: the change told after it is replaced.
        cursor = fadeBottom;
        std::erase_if(records, [this](const Record& r) { return r.start >= fadeBottom; });
        cutVolumeAfter(fadeBottom);
        lastVolume = 0;
        note(fadeBottom);
        return fadeBottom;
    }
    const int64_t at = place(switchFrame);
    cutVolumeAfter(at);
    // Going down, k = 0 gives the full level and k = 30 gives 0; going up, the reverse.
    for (int k = 0; k < FadeSteps; ++k)
        addPoint(at + (k + 1) * StepFrames, stepLevel(down ? 30 - k : k, level));
    // Holds later changes until the ramp is over, so a buffer told after a fade-out starts at its
    // silent bottom.
    cursor = at + FadeFrames;
    if (down) fadeBottom = cursor;
    note(cursor);
    return at;
}

void TAudioTimeline::gainAt(int64_t frame, float& left, float& right) const {
    // The last point at or before the frame, and the one after it.
    auto next = std::upper_bound(points.begin(), points.end(), frame,
                                 [](int64_t f, const Point& p) { return f < p.frame; });
    if (next == points.begin()) {
        left = next->left;
        right = next->right;
        return;
    }
    const Point& a = *(next - 1);
    if (next == points.end()) {
        left = a.left;
        right = a.right;
        return;
    }
    // The search gives a.frame <= frame < next->frame, so the divisor is at least 1.
    const float t = static_cast<float>(frame - a.frame) / static_cast<float>(next->frame - a.frame);
    left = a.left + (next->left - a.left) * t;
    right = a.right + (next->right - a.right) * t;
}

namespace {
// One span of a record under one straight piece of the gain: frame f (from `origin` on) is
// sample (f - start) mod frames times base + slope (f - origin), the same whatever frame the
// render starts at, so a rewrite reproduces the samples exactly.
template <typename Sample>
void renderSpan(const Sample* data, int64_t start, uint32_t frames, int64_t playing, int64_t f,
                int64_t end, int64_t origin, const float gain[4], float* out) {
    constexpr float scale = std::is_same_v<Sample, float> ? 1.0f : 1.0f / 32768.0f;
    auto index = static_cast<uint32_t>((f - start) % frames);
    // The loops may run out inside the span or before f; the final fill then covers the rest or
    // all of it.
    const int64_t sounding = std::min(end, playing);
    if (gain[2] == 0 && gain[3] == 0) {
        // A steady gain (base + 0 (f - origin) is the base): runs up to the loop's end.
        while (f < sounding) {
            // With 100 frames, index 90 and 25 frames to go, the runs are 10 and then 15.
            const int64_t run = std::min<int64_t>(sounding - f, frames - index);
            const Sample* in = data + 2 * index;
            for (int64_t j = 0; j < 2 * run; j += 2) {
                out[j] = static_cast<float>(in[j]) * scale * gain[0];
                out[j + 1] = static_cast<float>(in[j + 1]) * scale * gain[1];
            }
            f += run;
            out += 2 * run;
            index = 0;
        }
    }
    for (; f < sounding; ++f, out += 2) {
        const auto k = static_cast<float>(f - origin);
        out[0] = static_cast<float>(data[2 * index]) * scale * (gain[0] + gain[2] * k);
        out[1] = static_cast<float>(data[2 * index + 1]) * scale * (gain[1] + gain[3] * k);
        if (++index == frames) index = 0;
    }
    std::fill(out, out + 2 * std::max<int64_t>(0, end - f), 0.0f);
}
} // namespace

void TAudioTimeline::render(int64_t from, int64_t n, float* out) const {
    const int64_t end = from + n;
    const auto laterThan = [](int64_t f, const auto& x) { return f < x.start; };
    const auto pointAfter = [](int64_t f, const Point& p) { return f < p.frame; };
    auto record = std::upper_bound(records.begin(), records.end(), from, laterThan);
    auto point = std::upper_bound(points.begin(), points.end(), from, pointAfter);
    for (int64_t f = from; f < end;) {
        // A span with one record and one straight piece of the gain.
        int64_t spanEnd = end;
        // The nearest boundary ends the span: frames 0 to 100 with a record at 40 and a point at
        // 60 render as 0-40, 40-60 and 60-100.
        if (record != records.end()) spanEnd = std::min(spanEnd, record->start);
        if (point != points.end()) spanEnd = std::min(spanEnd, point->frame);
        const Record* r = record == records.begin() ? nullptr : &*(record - 1);
        float gain[4] = {0, 0, 0, 0}; // left, right, their slopes per frame
        int64_t origin = f;
        if (point == points.begin()) {
            gain[0] = point->left;
            gain[1] = point->right;
        } else {
            const Point& a = *(point - 1);
            gain[0] = a.left;
            gain[1] = a.right;
            origin = a.frame;
            if (point != points.end()) {
                const auto length = static_cast<float>(point->frame - a.frame);
                gain[2] = (point->left - a.left) / length;
                gain[3] = (point->right - a.right) / length;
            }
        }
        if (!r || !r->data)
            std::fill(out, out + 2 * (spanEnd - f), 0.0f);
        else if (r->float32)
            renderSpan(static_cast<const float*>(r->data), r->start, r->frames, r->end(), f,
                       spanEnd, origin, gain, out);
        else
            renderSpan(static_cast<const int16_t*>(r->data), r->start, r->frames, r->end(), f,
                       spanEnd, origin, gain, out);
        out += 2 * (spanEnd - f);
        f = spanEnd;
        if (record != records.end() && f == record->start) ++record;
        if (point != points.end() && f == point->frame) ++point;
    }
}

void TAudioTimeline::forget(int64_t frame) {
    // Keeps the record and the point in force at `frame`.
    auto firstKept = std::upper_bound(records.begin(), records.end(), frame,
                                      [](int64_t f, const Record& r) { return f < r.start; });
    if (firstKept != records.begin()) --firstKept;
    records.erase(records.begin(), firstKept);
    auto point = std::upper_bound(points.begin(), points.end(), frame,
                                  [](int64_t f, const Point& p) { return f < p.frame; });
    if (point != points.begin()) --point;
    points.erase(points.begin(), point);
    // An entry can go once its successor's frame has passed too: marks it answered then get that
    // frame instead.
    while (toldFrames.size() > 1 && toldFrames[1].second <= frame)
        toldFrames.pop_front();
}

// A silent record has length 0, so it counts as finished from its start on.
bool TAudioTimeline::finishedBy(int64_t frame) const {
    if (records.empty()) return true;
    return frame >= records.back().end();
}
