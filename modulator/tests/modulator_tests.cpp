/*
 * Drives a TModulator against a temporary program folder and a sound player that records its plays
 * and stops, then checks the WAV file it writes and the state it keeps. The signal tests set
 * parameters, call CalcWave directly, read the file back through Samples and measure it with
 * Frequency and Peak. The state tests go through the setters and Start, where the changed flag and
 * the file on disk decide whether anything is computed. The fixture's program folder, recording
 * player and callback counter tie these together, so a test that swaps the folder or a callback
 * has to restore it before relying on it again.
 */
#include "common/ProgramFolder.h"
#include "modulator/Modulator.h"

#include "i18n/Sprachen.h"
#include "testing/MemoryMultimedia.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>

namespace {

// Copies the bytes because the offset may not be aligned for a 32-bit read. The value takes the
// host's byte order, which matches the file's on a little-endian machine. Nothing checks the
// length, so the caller asserts the file size first.
uint32_t Le32(const QByteArray& b, int at) {
    uint32_t v;
    std::memcpy(&v, b.constData() + at, 4);
    return v;
}
uint16_t Le16(const QByteArray& b, int at) {
    uint16_t v;
    std::memcpy(&v, b.constData() + at, 2);
    return v;
}

class ModulatorTest : public ::testing::Test {
protected:
    // The modulator is already constructed when this runs, so the folder, driver and callback must
    // all be in place before a test first calls CalcWave or Start. The folder is passed with its
    // trailing slash.
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        mod.AudioDriver = &driver;
        mod.onCalc = [this](TModulator*) { ++calcs; };
    }

    // Opens the file anew on each call, so the result reflects the latest computation. A file that
    // cannot be opened gives an empty array, which the callers' size checks then report.
    QByteArray FileBytes() const {
        QFile f(mod.FileName());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Left samples; asserts that every right sample equals its left one.
    std::vector<int16_t> Samples() const {
        const QByteArray b = FileBytes();
        std::vector<int16_t> left;
        // Samples begin at byte 46, after the header, and each frame is two 16-bit values, left
        // then right. The bound skips an incomplete last frame instead of reading past the end.
        for (int at = 46; at + 4 <= b.size(); at += 4) {
            int16_t l, r;
            std::memcpy(&l, b.constData() + at, 2);
            std::memcpy(&r, b.constData() + at + 2, 2);
            EXPECT_EQ(l, r) << "frame " << (at - 46) / 4;
            left.push_back(l);
        }
        return left;
    }

    // Members are destroyed in reverse order, so the modulator goes before the driver it points
    // to, and the folder is removed last.
    QTemporaryDir dir;
    TMemoryMultimedia media;
    TAudioDriver driver;
    TModulator mod;
    int calcs = 0;
};

// Frequency from the rising zero crossings in [from, to), interpolated between samples.
double Frequency(const std::vector<int16_t>& s, size_t from, size_t to) {
    std::vector<double> crossings;
    // A crossing is placed between two samples by linear interpolation: -100 at index 9 followed
    // by 300 at index 10 gives 9 + 100/400 = 9.25. Without this, a 10 ms window would be too
    // coarse for the tolerances used below.
    for (size_t i = from + 1; i < to; ++i)
        if (s[i - 1] < 0 && s[i] >= 0)
            crossings.push_back(double(i - 1) + double(-s[i - 1]) / double(s[i] - s[i - 1]));
    if (crossings.size() < 2) return 0;
    // N crossings enclose N - 1 whole periods, hence the minus one; with fewer than two there is
    // no period to measure and the result is 0.
    return (crossings.size() - 1) * 44100.0 / (crossings.back() - crossings.front());
}

// Largest magnitude in the half-open range, counting troughs as well as crests. Widening to int
// lets -32768 become 32768 without overflow; an empty range gives 0.
int Peak(const std::vector<int16_t>& s, size_t from, size_t to) {
    int peak = 0;
    for (size_t i = from; i < to; ++i)
        peak = std::max(peak, std::abs(int(s[i])));
    return peak;
}

TEST_F(ModulatorTest, FileHeaderAndLengthForTwoSeconds) {
    mod.CalcWave();
    const QByteArray b = FileBytes();
    // 46 header bytes plus 88200 frames of 4 bytes. This has to be an ASSERT, since the reads
    // below would run past the end of a shorter file.
    ASSERT_EQ(b.size(), 352846);
    EXPECT_EQ(b.mid(0, 4), "RIFF");
    // The RIFF size leaves out its own 8-byte prefix: 352846 - 8.
    EXPECT_EQ(Le32(b, 4), 352838u);
    EXPECT_EQ(b.mid(8, 8), "WAVEfmt ");
    // The format chunk is 18 bytes long, not 16: it ends with the zero 16-bit field at offset 36.
    // That puts "data" at 38 and the first sample at 46.
    EXPECT_EQ(Le32(b, 16), 18u);
    EXPECT_EQ(Le16(b, 20), 1);      // PCM
    EXPECT_EQ(Le16(b, 22), 2);      // channels
    EXPECT_EQ(Le32(b, 24), 44100u); // rate
    EXPECT_EQ(Le32(b, 28), 176400u);
    EXPECT_EQ(Le16(b, 32), 4); // block size
    EXPECT_EQ(Le16(b, 34), 16);
    EXPECT_EQ(Le16(b, 36), 0);
    EXPECT_EQ(b.mid(38, 4), "data");
    EXPECT_EQ(Le32(b, 42), 352800u);
    EXPECT_EQ(Samples().size(), 88200u);
}

// Duration counts tenths of a second, 4410 frames each: 7 gives 46 + 4 * 30870 = 123526 bytes.
TEST_F(ModulatorTest, LengthFollowsDuration) {
    for (int duration : {1, 7, 25}) {
        mod.SetDuration(duration);
        mod.CalcWave();
        EXPECT_EQ(QFileInfo(mod.FileName()).size(), 46 + 4 * 4410 * duration) << duration;
    }
}

TEST_F(ModulatorTest, ProgressFiresForEveryFrameWithRoundedPercent) {
    std::vector<uint8_t> seen;
    mod.onCalc = [&](TModulator* m) { seen.push_back(m->CalcPercent); };
    mod.SetDuration(1);
    mod.CalcWave();
    const int n = 4410;
    // One call per frame plus a closing one. The percentage reaches 100 on the last frames (4409
    // of 4410 rounds up), and the extra call reports the return to 0.
    ASSERT_EQ(seen.size(), size_t(n + 1));
    for (int k = 0; k < n; ++k)
        ASSERT_EQ(seen[k], uint8_t(std::nearbyint(100.0 * k / n))) << "frame " << k;
    EXPECT_EQ(seen.back(), 0);
    EXPECT_EQ(mod.CalcPercent, 0);
}

TEST_F(ModulatorTest, SteadyCarrierAtFuWithoutModulation) {
    mod.SetFM(false);
    mod.SetFu(441);
    mod.CalcWave();
    const auto s = Samples();
    ASSERT_EQ(s.size(), 88200u);
    // The carrier starts at its crest, as a cosine does, so the first sample is already full
    // scale.
    EXPECT_EQ(s[0], 32767);
    EXPECT_EQ(Peak(s, 0, s.size()), 32767);
    EXPECT_NEAR(Frequency(s, 0, 4410), 441, 0.5);
    // Measured again near the end, so that a frequency drifting over the file would show.
    EXPECT_NEAR(Frequency(s, 84000, 88200), 441, 0.5);
}

TEST_F(ModulatorTest, NoiseIsOneSided) {
    mod.SetNoise(true);
    mod.CalcWave();
    const auto s = Samples();
    ASSERT_FALSE(s.empty());
    double sum = 0;
    for (int16_t v : s) {
        ASSERT_GE(v, 0);
        ASSERT_LE(v, 32767);
        sum += v;
    }
    // The standard error of the mean is about 32 for 88200 uniform values, so a tolerance of 300
    // leaves ample room. A constant mid-level signal would pass here and fail the two extremes
    // below.
    EXPECT_NEAR(sum / s.size(), 16383, 300); // uniform, not a constant
    EXPECT_GT(*std::max_element(s.begin(), s.end()), 32000);
    EXPECT_LT(*std::min_element(s.begin(), s.end()), 700);
}

// Instantaneous carrier frequency at the start, the half and the end of the period.
TEST_F(ModulatorTest, FrequencyModulationFollowsTheLfoShape) {
    struct Case {
        TLFOMode mode;
        double start, middle, end;
    };
    // With the default Fu of 1000 and Fo of 2000, the sine shape starts at the upper frequency,
    // while in the amplitude table below it starts at its lowest level. The value 9 lies outside
    // the named modes and must behave as LfoUp.
    const Case cases[] = {
        {LfoUp, 1000, 1500, 2000},       {LfoDown, 2000, 1500, 1000},
        {LfoTriangle, 1000, 2000, 1000}, {LfoRectangle, 1000, 1000, 2000},
        {LfoSinus, 2000, 1000, 2000},    {TLFOMode(9), 1000, 1500, 2000}, // sounds like LfoUp
    };
    const size_t win = 441; // 10 ms: the sweep moves less than 1 % of the span in it
    for (const Case& c : cases) {
        mod.SetLFOMode(c.mode);
        mod.CalcWave();
        const auto s = Samples();
        ASSERT_EQ(s.size(), 88200u);
        // Triangle and rectangle jump in phase at half time: measure just before it.
        const bool jumps = c.mode == LfoRectangle || c.mode == LfoTriangle;
        // For the jumping shapes the window runs from 43649 to 44090, ending ten frames before
        // half time; the rectangle is therefore still at 1000 Hz. The others are centred on half
        // time.
        const size_t mid = jumps ? 44100 - win - 10 : 44100 - win / 2;
        // A window yields an average, not the value at its edge. The triangle covers 1000 Hz in
        // one second, so it moves 10 Hz within 10 ms and the average is about 5 Hz off.
        const double tol = 15;
        EXPECT_NEAR(Frequency(s, 0, win), c.start, tol) << int(c.mode);
        EXPECT_NEAR(Frequency(s, mid, mid + win), c.middle, tol) << int(c.mode);
        EXPECT_NEAR(Frequency(s, s.size() - win, s.size()), c.end, tol) << int(c.mode);
    }
}

// The envelope at the start, a quarter, the half and the end, as a fraction of full scale.
TEST_F(ModulatorTest, AmplitudeModulationFollowsTheLfoShape) {
    struct Case {
        TLFOMode mode;
        int percent;
        double start, quarter, middle, end;
    };
    // Ramps and rectangle keep full scale as their top and lower the bottom: 40 percent runs from
    // 0.6 to 1. The sine swings around one half instead: 0.5 - 0.2 = 0.3 up to 0.5 + 0.2 = 0.7.
    const Case cases[] = {
        {LfoUp, 100, 0, 0.25, 0.5, 1},      {LfoDown, 100, 1, 0.75, 0.5, 0},
        {LfoTriangle, 100, 0, 0.5, 1, 0},   {LfoRectangle, 100, 0, 0, 1, 1},
        {LfoSinus, 100, 0, 0.5, 1, 0},      {LfoUp, 40, 0.6, 0.7, 0.8, 1},
        {LfoRectangle, 40, 0.6, 0.6, 1, 1}, {LfoSinus, 40, 0.3, 0.5, 0.7, 0.3},
    };
    mod.SetFM(false);
    mod.SetAM(true);
    const size_t win = 90; // two carrier periods at 1000 Hz
    for (const Case& c : cases) {
        mod.SetLFOMode(c.mode);
        mod.SetAMPercent(c.percent);
        mod.CalcWave();
        const auto s = Samples();
        ASSERT_EQ(s.size(), 88200u);
        const auto at = [&](size_t k) { return Peak(s, k, std::min(k + win, s.size())) / 32767.0; };
        const double tol = 0.01;
        EXPECT_NEAR(at(0), c.start, tol) << int(c.mode) << " " << c.percent;
        EXPECT_NEAR(at(22050), c.quarter, tol) << int(c.mode) << " " << c.percent;
        // Triangle and sine crest at half time, so their window straddles it. The rectangle
        // switches exactly there, and starting at 44100 measures its upper half.
        EXPECT_NEAR(at(c.mode == LfoTriangle || c.mode == LfoSinus ? 44100 - win / 2 : 44100),
                    c.middle, tol)
            << int(c.mode) << " " << c.percent;
        // The window begins 90 frames before the end, where a ramp still has 90/88200 of its way
        // to go; the tolerance grows by that much.
        EXPECT_NEAR(at(s.size() - win), c.end, 0.01 + 1.0 * win / 88200)
            << int(c.mode) << " " << c.percent;
    }
}

TEST_F(ModulatorTest, RectangleAmAtFullDepthIsSilentThenFull) {
    mod.SetFM(false);
    mod.SetAM(true);
    mod.SetLFOMode(LfoRectangle);
    mod.CalcWave();
    const auto s = Samples();
    ASSERT_EQ(s.size(), 88200u);
    EXPECT_TRUE(std::all_of(s.begin(), s.begin() + 44100, [](int16_t v) { return v == 0; }));
    // A 1000 Hz period is 44.1 frames, so 44 frames hold a crest or a trough. The nearest sample
    // is at most half a frame away, where the cosine is still 0.9975, about 32684; hence the limit
    // of 32680.
    for (size_t k = 44100; k + 44 <= s.size(); k += 44)
        ASSERT_GE(Peak(s, k, k + 44), 32680) << k; // 1000 Hz sampled near its crest
}

TEST_F(ModulatorTest, SineAmAtFullDepthStartsSilentAndPeaksAtHalfTime) {
    mod.SetFM(false);
    mod.SetAM(true);
    mod.SetLFOMode(LfoSinus);
    mod.CalcWave();
    const auto s = Samples();
    ASSERT_EQ(s.size(), 88200u);
    EXPECT_EQ(s[0], 0);
    EXPECT_LE(Peak(s, 0, 44), 2);
    EXPECT_GE(Peak(s, 44100 - 44, 44100 + 44), 32680);
    // At half time the envelope is full scale: the sample is the bare carrier.
    const double w = 44100.0 / 88201 * 2;
    EXPECT_EQ(s[44100], int16_t(std::nearbyint(32767 * std::cos(2 * M_PI * 1000 * w))));
}

TEST_F(ModulatorTest, SettersIgnoreValuesOutsideTheirRange) {
    struct Case {
        const char* name;
        void (TModulator::*set)(int32_t);
        int32_t (TModulator::*get)() const;
        int32_t lo, hi;
    };
    const Case cases[] = {
        {"Fo", &TModulator::SetFo, &TModulator::Fo, 1, 20000},
        {"Fu", &TModulator::SetFu, &TModulator::Fu, 1, 20000},
        {"Duration", &TModulator::SetDuration, &TModulator::Duration, 1, 6000},
        {"AMPercent", &TModulator::SetAMPercent, &TModulator::AMPercent, 1, 100},
    };
    for (const Case& c : cases) {
        TModulator m;
        const int32_t before = (m.*c.get)();
        // Setting the current value again counts as no change, so it is listed with the rejected
        // ones.
        for (int32_t bad : {c.lo - 1, c.hi + 1, -5, before}) {
            (m.*c.set)(bad);
            EXPECT_EQ((m.*c.get)(), before) << c.name << " " << bad;
            EXPECT_FALSE(m.Changed()) << c.name << " " << bad;
        }
        // The lower limit has to come first: AMPercent starts at 100, so setting its upper limit
        // first would change nothing and leave the flag clear.
        for (int32_t good : {c.lo, c.hi}) {
            (m.*c.set)(good);
            EXPECT_EQ((m.*c.get)(), good) << c.name;
            EXPECT_TRUE(m.Changed()) << c.name;
        }
    }
}

TEST_F(ModulatorTest, DefaultsAfterCreation) {
    EXPECT_TRUE(mod.FM());
    EXPECT_FALSE(mod.AM());
    EXPECT_FALSE(mod.Noise());
    EXPECT_FALSE(mod.Loop());
    EXPECT_EQ(mod.Duration(), 20);
    EXPECT_EQ(mod.Fo(), 2000);
    EXPECT_EQ(mod.Fu(), 1000);
    EXPECT_EQ(mod.AMPercent(), 100);
    EXPECT_EQ(mod.LFOMode(), LfoUp);
    EXPECT_FALSE(mod.Changed());
    EXPECT_EQ(mod.CalcPercent, 0);
}

TEST_F(ModulatorTest, FirstChangeStopsThenNotifiesOnce) {
    // The -1 sets "never notified" apart from "notified before any stop".
    int changes = 0, stopsAtChange = -1;
    bool changedAtChange = false;
    mod.OnChange = [&](TModulator* m) {
        ++changes;
        stopsAtChange = media.soundPlayer.stops;
        changedAtChange = m->Changed(); // stored before the notification
    };
    mod.SetFo(3000);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(changedAtChange);
    EXPECT_EQ(stopsAtChange, 1);
    // The flag is already set, so these further changes neither stop the player nor notify again;
    // only a transition of the flag does.
    mod.SetFu(500);
    mod.SetAM(true);
    mod.SetLFOMode(LfoSinus);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(media.soundPlayer.stops, 1);

    // Clearing the flag is a transition too and notifies once; clearing it again is not.
    mod.SetChanged(false);
    EXPECT_EQ(changes, 2);
    EXPECT_FALSE(changedAtChange);
    mod.SetChanged(false);
    EXPECT_EQ(changes, 2);
}

TEST_F(ModulatorTest, FmAndNoiseExcludeEachOther) {
    mod.SetNoise(true);
    EXPECT_TRUE(mod.Noise());
    EXPECT_FALSE(mod.FM());
    mod.SetFM(true);
    EXPECT_TRUE(mod.FM());
    EXPECT_FALSE(mod.Noise());
    mod.SetFM(false);
    EXPECT_FALSE(mod.Noise()); // switching one off leaves the other alone
    mod.SetNoise(false);
    EXPECT_FALSE(mod.FM());
}

TEST_F(ModulatorTest, LoopNeitherStopsNorSetsChanged) {
    mod.SetLoop(true);
    mod.Start();
    // Taken after Start, which stops the player itself, so only a stop caused by SetLoop would
    // show.
    const int stops = media.soundPlayer.stops;
    mod.SetLoop(false);
    EXPECT_FALSE(mod.Loop());
    EXPECT_FALSE(mod.Changed());
    EXPECT_EQ(media.soundPlayer.stops, stops);
    EXPECT_TRUE(media.soundPlayer.isPlaying());
}

TEST_F(ModulatorTest, TwoStartsWithoutChangeComputeOnce) {
    mod.SetFo(2500);
    mod.Start();
    const int afterFirst = calcs;
    // 88200 frames plus the closing progress call.
    EXPECT_EQ(afterFirst, 88201);
    mod.SetLoop(true);
    mod.Start();
    EXPECT_EQ(calcs, afterFirst);
    ASSERT_EQ(media.soundPlayer.plays.size(), 2u);
    EXPECT_EQ(media.soundPlayer.plays[0].fileName, dir.path() + "/Temp.wav");
    EXPECT_FALSE(media.soundPlayer.plays[0].loop);
    EXPECT_TRUE(media.soundPlayer.plays[1].loop);
    EXPECT_EQ(media.soundPlayer.stops, 3); // the change, then each Start stops first
    EXPECT_FALSE(mod.Changed());
}

TEST_F(ModulatorTest, StartWithDefaultsPlaysTheFileLeftByAnEarlierRun) {
    // The right length but no valid header: an unchanged modulator accepts the file by its size,
    // without looking at the content.
    QByteArray earlier(352846, 'x');
    QFile f(mod.FileName());
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(earlier);
    // Closing flushes the bytes, so that Start sees the full size on disk.
    f.close();

    mod.Start();
    EXPECT_EQ(calcs, 0);
    EXPECT_EQ(FileBytes(), earlier);
    ASSERT_EQ(media.soundPlayer.plays.size(), 1u);
    EXPECT_TRUE(media.soundPlayer.isPlaying());
}

TEST_F(ModulatorTest, StartComputesAMissingOrTruncatedFileEvenWithoutChange) {
    mod.Start();
    EXPECT_EQ(QFileInfo(mod.FileName()).size(), 352846);
    EXPECT_GT(calcs, 0);

    QFile f(mod.FileName());
    // The flag is clear after the first Start, so the wrong size alone has to trigger the new
    // computation.
    ASSERT_TRUE(f.resize(1000));
    calcs = 0;
    mod.Start();
    EXPECT_EQ(QFileInfo(mod.FileName()).size(), 352846);
    EXPECT_GT(calcs, 0);
}

TEST_F(ModulatorTest, UnwritableFolderNeitherThrowsNorLeavesAFile) {
    SetProgramFolder(dir.path() + "/missing/folder/");
    mod.SetFo(3000);
    mod.Start();
    EXPECT_FALSE(QFileInfo::exists(mod.FileName()));
    EXPECT_EQ(mod.CalcPercent, 0);
    // The flag survives the failed write, so a later Start tries again instead of taking the
    // signal as done.
    EXPECT_TRUE(mod.Changed());
    EXPECT_TRUE(mod.WriteError().contains("Temp.wav"));
    EXPECT_TRUE(media.soundPlayer.plays.empty());
    SetProgramFolder(dir.path() + "/");
}

// The new file is written beside the old one and put in its place at the end; when that last
// step fails, the old file holds another signal: it is not played, and the next Start computes
// again.
TEST_F(ModulatorTest, FailedCommitKeepsChangedAndPlaysNothing) {
    mod.Start();
    const QByteArray before = FileBytes();
    // The file has to go first, because a directory cannot be created under a name that a file
    // holds.
    QFile::remove(mod.FileName());
    mod.SetFo(2500);
    // Once the computation runs, something that cannot be replaced takes the file's place.
    bool blocked = false;
    mod.onCalc = [&](TModulator*) {
        if (blocked) return;
        // A directory with something in it cannot be replaced by a file, so the final step must
        // fail. The flag keeps this to one success; a failed mkpath is tried again at the next
        // call.
        blocked = QDir().mkpath(mod.FileName() + "/held");
    };
    // The first Start has already played once, so the checks compare against this count, not zero.
    const size_t plays = media.soundPlayer.plays.size();
    mod.Start();
    ASSERT_TRUE(blocked);
    EXPECT_TRUE(mod.Changed());
    EXPECT_FALSE(mod.WriteError().isEmpty());
    EXPECT_EQ(media.soundPlayer.plays.size(), plays);
    EXPECT_FALSE(media.soundPlayer.isPlaying());

    ASSERT_TRUE(QDir(mod.FileName()).removeRecursively());
    mod.onCalc = [this](TModulator*) { ++calcs; };
    mod.Start();
    EXPECT_GT(calcs, 0);
    EXPECT_FALSE(mod.Changed());
    // Only Fo changed, so the length stays the same and the differing bytes prove that the new
    // signal was written.
    EXPECT_EQ(QFileInfo(mod.FileName()).size(), before.size());
    EXPECT_NE(FileBytes(), before);
    ASSERT_EQ(media.soundPlayer.plays.size(), plays + 1);
}

} // namespace
