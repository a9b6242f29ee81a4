/*
 * Checks the tone generator against an in-memory sound device: its signal tables, the stereo
 * buffers read from them, and its restarts, fades and levels. On an enabled generator, changing a
 * signal setting such as the frequency or phase renders one second of frames into a buffer, which
 * the device then loops. The tests fetch that buffer back and compare it with their own walk
 * through the tables. Change() gathers several setters into one restart when it ends. A test that
 * reads the output therefore enables the generator, causes a restart, and fetches the buffer again
 * after each further restart.
 */
#include "engine/FrequenzGenerator.h"
#include "testing/MemoryMultimedia.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

namespace {

// Linear gains for -3, -6, -10, -20 and -30 dB, as 10^(dB/20); the plain 0.1 is the -20 dB entry.
// Entry i belongs to attenuator step i + 1, because step 0 is full scale and has no factor.
const std::array<double, 5> defaultFactors = {std::pow(10, -3 / 20.0), std::pow(10, -6 / 20.0),
                                              std::pow(10, -10 / 20.0), 0.1,
                                              std::pow(10, -30 / 20.0)};

class Generator : public ::testing::Test {
protected:
    void SetUp() override { gen = std::make_unique<TFrequenzGenerator>(device); }
    // Opens the device but writes no buffer yet, so a test still has to cause a restart before
    // there is output to read. A failed ASSERT here leaves only this helper, not the test that
    // called it.
    void enable() {
        gen->SetEnabled(true);
        ASSERT_TRUE(gen->enabled());
    }
    // The samples of the buffer the device plays now.
    const int16_t* playing() const {
        // Needs a buffer that is playing and holds 16-bit frames; with high resolution on, the
        // same bytes are floats. The samples are interleaved, left at 2 * f and right at 2 * f +
        // 1. A restart moves to another buffer, so a pointer taken earlier no longer shows what
        // plays.
        return reinterpret_cast<const int16_t*>(device.playing()->data);
    }
    // Declared before the generator that is built on it: members are destroyed in reverse order,
    // so the device is still there while the generator shuts down.
    TMemoryWaveOut device;
    std::unique_ptr<TFrequenzGenerator> gen;
};

// Entry k holds the signal at position k + 1 of 44100, which is why the sine starts at 5
// (sin(2π/44100) * 32767 = 4.67) and has its zeros at 22049 and 44099. The peak belongs to entry
// 11024, but rounding reaches 32767 earlier: 38 entries before it the value is 32766.52, 39
// entries before it 32766.49, hence the pair 10986 and 10985.
TEST_F(Generator, FullScaleTables) {
    const struct {
        TFGMode mode;
        int index;
        int16_t value;
    } cases[] = {
        {FGSinus, 0, 5},
        {FGSinus, 22049, 0},
        {FGSinus, 22050, -5},
        {FGSinus, 44099, 0},
        {FGSinus, 10986, 32767},
        {FGSinus, 10985, 32766},
        {FGDreieck, 0, -32764},
        {FGDreieck, 11024, 0},
        {FGDreieck, 22049, 32767},
        {FGDreieck, 22050, 32764},
        {FGDreieck, 44099, -32767},
        {FGRampeAuf, 0, -32766},
        {FGRampeAuf, 11024, -16384},
        {FGRampeAuf, 22049, 0},
        {FGRampeAuf, 44099, 32767},
        {FGRampeAb, 0, 32766},
        {FGRampeAb, 11024, 16384},
        {FGRampeAb, 22049, 0},
        {FGRampeAb, 44099, -32767},
        {FGRechteck, 0, 32767},
        {FGRechteck, 22048, 32767},
        {FGRechteck, 22049, -32767},
        {FGRechteck, 44099, -32767},
    };
    for (const auto& c : cases)
        EXPECT_EQ(gen->Table(c.mode, 0)[c.index], c.value) << int(c.mode) << " @" << c.index;

    // The three sine checks fix the symmetric range: the lowest value is -32767, not -32768, and
    // the first entry that rounds to full scale is 10986.
    const int16_t* sine = gen->Table(FGSinus, 0);
    EXPECT_EQ(*std::min_element(sine, sine + 44100), -32767);
    EXPECT_EQ(std::find(sine, sine + 44100, 32767) - sine, 10986);
    const int16_t* noise = gen->Table(FGNoise, 0);
    EXPECT_TRUE(std::all_of(noise, noise + 44100, [](int16_t s) { return s == 0 || s == -32767; }));
    // With even odds about 22050 of the 44100 entries are zero, with a standard deviation of about
    // 105, so the bound of 20000 does not fail by chance.
    EXPECT_GT(std::count(noise, noise + 44100, 0), 20000);
}

TEST_F(Generator, AttenuatedTablesFollowTheFactors) {
    // Before any factor is set every attenuated table is silent.
    for (int step = 1; step < 6; ++step) {
        const int16_t* t = gen->Table(FGRechteck, step);
        EXPECT_TRUE(std::all_of(t, t + 44100, [](int16_t s) { return s == 0; })) << step;
    }
    gen->DBFaktor = defaultFactors;
    // Assigning DBFaktor alone changes no table; BerechneSignale applies the factors. For the
    // square wave the results are 32767 times the factor, rounded: 32767 * 0.70795 = 23197.3 gives
    // 23197, and 32767 * 0.1 = 3276.7 gives 3277.
    gen->BerechneSignale();
    const int16_t expected[] = {23197, 16422, 10362, 3277, 1036};
    for (int step = 1; step < 6; ++step) {
        EXPECT_EQ(gen->Table(FGRechteck, step)[0], expected[step - 1]);
        EXPECT_EQ(gen->Table(FGRechteck, step)[44099], -expected[step - 1]);
    }
    // A factor above 1 saturates rather than wrapping around.
    gen->DBFaktor[0] = 1.5;
    gen->BerechneSignale();
    // 32767 * 1.5 is about 49150, beyond the 16-bit range, so the value stops at 32767, and at
    // -32767 on the negative side.
    EXPECT_EQ(gen->Table(FGRechteck, 1)[0], 32767);
    EXPECT_EQ(gen->Table(FGRechteck, 1)[44099], -32767);
    // A factor that is not a number must silence its step. The sine is read at entry 10986, where
    // the unattenuated table is at full scale, so a zero there can only come from the factor.
    gen->DBFaktor[1] = std::nan("");
    gen->BerechneSignale();
    EXPECT_EQ(gen->Table(FGSinus, 2)[10986], 0);
}

// The attenuator takes exact values only: 0, -3, -6, -10, -20 and -30 select steps 0 to 5. Other
// values, such as -15 or the positive 7, fall to step 5, the quietest table. Comparing pointers
// shows which table was chosen, even where two tables hold equal samples.
TEST_F(Generator, TableChoiceByAttenuator) {
    const struct {
        int32_t dB;
        int step;
    } cases[] = {{0, 0}, {-3, 1}, {-6, 2}, {-10, 3}, {-20, 4}, {-30, 5}, {-15, 5}, {7, 5}};
    for (const auto& c : cases) {
        gen->SetDaempfungL(c.dB);
        gen->SetModusL(FGDreieck);
        EXPECT_EQ(gen->WaehleTabelle(TChannel::Left), gen->Table(FGDreieck, c.step)) << c.dB;
    }
}

// Frame f reads entry frequency * (f + 1) modulo 44100. At 1000 Hz frame 0 reads entry 1000, frame
// 43 reads 44000, and frame 44 wraps from 45000 to 900. A whole number of hertz fills the 44100
// frames with complete cycles, so the buffer loops without a jump.
TEST_F(Generator, RendersWholePeriodsWithPhaseOffset) {
    enable();
    gen->SetPhase(0);
    gen->neueFrequenz();
    const int16_t* sine = gen->Table(FGSinus, 0);
    const int16_t* out = playing();
    EXPECT_EQ(out[0], sine[1000]);
    EXPECT_EQ(out[2 * 43], sine[44000]);
    EXPECT_EQ(out[2 * 44], sine[900]);
    for (int f = 0; f < 44100; f += 997)
        EXPECT_EQ(out[2 * f], out[2 * f + 1]);

    // The phase shifts only the right channel, by phase / 360 of the 44100 entries: 90 degrees are
    // 11025. One degree is 122.5 and goes to the even 122. Negative phases wrap, so -180 lands on
    // the same offset as 180.
    const struct {
        int32_t phase;
        int offset;
    } phases[] = {{90, 11025}, {180, 22050}, {-180, 22050}, {1, 122}, {-90, 44100 - 11025}};
    for (const auto& p : phases) {
        gen->SetPhase(p.phase);
        out = playing();
        for (int f : {0, 17, 44099})
            EXPECT_EQ(out[2 * f + 1], sine[(1000 * (f + 1) + p.offset) % 44100]) << p.phase;
    }
}

TEST_F(Generator, EveryFrameMatchesTheTableWalk) {
    enable();
    gen->DBFaktor = defaultFactors;
    gen->BerechneSignale();
    // Frequencies with long and short common periods, equal and unequal channels.
    const struct {
        // The channels at 441 and 882 Hz repeat together after 100 frames, those at 19999 and 7 Hz
        // after 6300, and those at 1 and 20000 Hz only after all 44100. An error in reusing a
        // shorter period would show in one case and not in another.
        int32_t fl, fr, phase;
        TFGMode ml, mr;
    } cases[] = {{1000, 1000, 0, FGSinus, FGSinus},
                 {997, 1000, 45, FGSinus, FGDreieck},
                 {1, 20000, -90, FGRampeAuf, FGRechteck},
                 {441, 882, 180, FGRampeAb, FGSinus},
                 {19999, 7, 3, FGDreieck, FGRampeAuf}};
    for (const auto& c : cases) {
        {
            // The inner block ends the change, and with it starts the single restart, before the
            // output is read below. Without the block the buffer would still hold the previous
            // case.
            const auto change = gen->Change();
            gen->SetFrequenzL(c.fl);
            gen->SetFrequenzR(c.fr);
            gen->SetModusL(c.ml);
            gen->SetModusR(c.mr);
            gen->SetDaempfungR(-6);
            gen->SetPhase(c.phase);
            gen->neueFrequenz();
        }
        const int16_t* out = playing();
        const int16_t* tl = gen->Table(c.ml, 0);
        const int16_t* tr = gen->Table(c.mr, 2);
        // Ties go to the even neighbour: 45 degrees give 49612, not 49613.
        const auto p = static_cast<int64_t>(std::nearbyint(c.phase / 180.0 * 44100 / 2 + 44100));
        int mismatches = 0;
        // An independent model of the output. The index is 64-bit, since 20000 * 44100 plus an
        // offset is close to the 32-bit limit, and p includes one full table length so that a
        // negative phase still gives an index of zero or more. Mismatches are counted, so a
        // failure prints one line instead of thousands.
        for (int64_t i = 1; i <= 44100; ++i) {
            mismatches += out[2 * (i - 1)] != tl[(c.fl * i) % 44100];
            mismatches += out[2 * (i - 1) + 1] != tr[(p + c.fr * i) % 44100];
        }
        EXPECT_EQ(mismatches, 0) << c.fl << "/" << c.fr;
    }
}

// The float tables and buffers are read back at full scale 32768, the scale of the 16-bit ones.
double scaled(float x) {
    return static_cast<double>(x) * 32768.0;
}

// Includes the noise, whose float table must repeat the draw of the 16-bit one.
constexpr TFGMode allModes[] = {FGSinus, FGNoise, FGRechteck, FGDreieck, FGRampeAuf, FGRampeAb};

TEST_F(Generator, HighResolutionTablesKeepShapesAndPatternWithoutRounding) {
    gen->DBFaktor = defaultFactors;
    gen->BerechneSignale();
    EXPECT_EQ(gen->FloatTable(FGSinus, 0), nullptr);
    // The tables lie in one block, six attenuator steps for each of the six modes, so 36 * 44100
    // samples from the first sine table cover them all. The copy is taken before the switch to
    // show that the switch leaves them alone.
    const std::vector<int16_t> before(gen->Table(FGSinus, 0), gen->Table(FGSinus, 0) + 36 * 44100);
    gen->SetHighResolution(true);
    // The 16-bit tables, noise included, are untouched: the option adds tables, it draws nothing.
    EXPECT_TRUE(std::equal(before.begin(), before.end(), gen->Table(FGSinus, 0)));

    for (TFGMode mode : allModes) {
        const int16_t* classic = gen->Table(mode, 0);
        const float* full = gen->FloatTable(mode, 0);
        // The 16-bit table is the float one rounded: never more than half a 16-bit step away.
        double worstShape = 0;
        for (int k = 0; k < 44100; ++k)
            worstShape = std::max(worstShape, std::fabs(scaled(full[k]) - classic[k]));
        // The extra 1e-3 covers float rounding: just below 1.0 floats are 2^-24 apart, which is
        // 0.00195 at this scale, so rounding moves a value by at most 0.00098. The 2e-3 allowed
        // for the attenuated steps covers that error in both tables.
        EXPECT_LE(worstShape, 0.5 + 1e-3) << int(mode);
        // Each step is its factor times the unrounded full scale; a 16-bit table is up to half
        // a step of 16 bits away from that.
        for (int step = 1; step < 6; ++step) {
            const float* t = gen->FloatTable(mode, step);
            double worst = 0;
            for (int k = 0; k < 44100; ++k)
                worst = std::max(
                    worst, std::fabs(scaled(t[k]) - scaled(full[k]) * defaultFactors[step - 1]));
            EXPECT_LT(worst, 2e-3) << int(mode) << " step " << step;
        }
    }
    const float* sine = gen->FloatTable(FGSinus, 0);
    EXPECT_NEAR(scaled(sine[0]), std::sin(2 * std::numbers::pi / 44100) * 32767, 1e-3);
    EXPECT_FLOAT_EQ(*std::max_element(sine, sine + 44100), 32767.0f / 32768.0f);
    // Noise: the same coin flips, 0 or -32767/32768.
    const int16_t* noise16 = gen->Table(FGNoise, 0);
    const float* noise = gen->FloatTable(FGNoise, 0);
    int patternMismatches = 0;
    for (int k = 0; k < 44100; ++k)
        patternMismatches += noise[k] != (noise16[k] == 0 ? 0.0f : -32767.0f / 32768.0f);
    EXPECT_EQ(patternMismatches, 0);

    // A new draw reaches both resolutions alike.
    gen->BerechneSignale();
    for (int k = 0; k < 44100; k += 7)
        EXPECT_EQ(scaled(gen->FloatTable(FGNoise, 0)[k]), gen->Table(FGNoise, 0)[k]) << k;

    // A factor above 1 saturates as in 16 bits; one that is not a number silences its step.
    gen->DBFaktor[0] = 1.5;
    gen->DBFaktor[1] = std::nan("");
    gen->BerechneSignale();
    EXPECT_EQ(scaled(gen->FloatTable(FGRechteck, 1)[0]), 32767);
    EXPECT_EQ(scaled(gen->FloatTable(FGRechteck, 1)[44099]), -32767);
    EXPECT_EQ(gen->FloatTable(FGSinus, 2)[10986], 0.0f);
}

TEST_F(Generator, FactorsChangedWithoutRecomputingDoNotReachTheFloatTables) {
    gen->DBFaktor = defaultFactors;
    gen->BerechneSignale();
    gen->DBFaktor[4] = 1.0;
    gen->SetHighResolution(true);
    // Expects about 1036, the -30 dB value of the last BerechneSignale. Had the switch picked up
    // the pending factor of 1.0, the sample would be 32767.
    EXPECT_NEAR(scaled(gen->FloatTable(FGRechteck, 5)[0]), 32767 * defaultFactors[4], 1e-3);
}

TEST_F(Generator, FloatMemoryIsAllocatedOnceWhenTheOptionIsFirstOn) {
    enable();
    gen->SoftFreqChange = false;
    EXPECT_EQ(gen->FloatTable(FGSinus, 0), nullptr);
    gen->SetHighResolution(true);
    // Collects the float tables and the three float buffers, so one comparison shows that
    // switching, recomputing and restarting reuse the same memory. The three restarts use
    // different frequencies, because an unchanged one would not restart.
    const auto pointers = [this] {
        return std::array<const float*, 4>{gen->FloatTable(FGSinus, 0), gen->FloatSamples(1),
                                           gen->FloatSamples(2), gen->FloatSamples(3)};
    };
    const auto first = pointers();
    EXPECT_TRUE(std::none_of(first.begin(), first.end(), [](const float* p) { return !p; }));
    gen->SetHighResolution(false);
    gen->SetHighResolution(true);
    gen->BerechneSignale();
    for (int restart = 0; restart < 3; ++restart)
        gen->SetFrequenzL(500 + restart);
    EXPECT_EQ(pointers(), first);
}

// One setting of both channels; together the cases reach every mode, every attenuator step, the
// fallback of -15 dB to the last step, and a muted channel.
struct TRenderCase {
    int32_t fl, fr, phase, dl, dr;
    TFGMode ml, mr;
    bool muteR;
};
constexpr TRenderCase renderCases[] = {
    {1000, 1000, 0, 0, -30, FGSinus, FGSinus, false},
    {997, 1000, 45, -3, -6, FGSinus, FGDreieck, false},
    {1, 20000, -90, -10, -20, FGRampeAuf, FGRechteck, false},
    {441, 882, 180, -30, 0, FGRampeAb, FGSinus, true},
    {19999, 7, 3, -15, -3, FGDreieck, FGNoise, false},
};

// Applies a case as one restart, which happens when the change object is destroyed on return. The
// explicit neueFrequenz asks for that restart even if the values equal the current ones.
void applyCase(TFrequenzGenerator& g, const TRenderCase& c) {
    const auto change = g.Change();
    g.SetFrequenzL(c.fl);
    g.SetFrequenzR(c.fr);
    g.SetDaempfungL(c.dl);
    g.SetDaempfungR(c.dr);
    g.SetModusL(c.ml);
    g.SetModusR(c.mr);
    g.SetMuteR(c.muteR);
    g.SetPhase(c.phase);
    g.neueFrequenz();
}

class GeneratorSwitch : public Generator {
protected:
    // The attenuator step of the 16-bit table a channel reads.
    int stepOf(TChannel channel, TFGMode mode) const {
        // Found by pointer rather than from the dB value, so the fallback for values such as -15
        // is not repeated here. Gives -1 when the channel reads no table of this mode.
        for (int step = 0; step < 6; ++step)
            if (gen->WaehleTabelle(channel) == gen->Table(mode, step)) return step;
        return -1;
    }
};

TEST_F(GeneratorSwitch, SwitchingRestartsOnceAndChangesOnlyTheRounding) {
    enable();
    gen->SoftFreqChange = false;
    gen->DBFaktor = defaultFactors;
    gen->BerechneSignale();
    for (const auto& c : renderCases) {
        SCOPED_TRACE(testing::Message() << c.fl << "/" << c.fr);
        applyCase(*gen, c);
        // Copied rather than kept as a pointer, because later restarts render into the same small
        // set of buffers.
        const std::vector<int16_t> classic(playing(), playing() + 2 * 44100);
        const int writes = device.count(TMemoryWaveOut::Call::Write);
        gen->SetHighResolution(true);
        // The second call changes nothing and must not restart, so the count grows by one for
        // both. A float buffer is twice the 16-bit one: 44100 frames * 2 channels * 4 bytes =
        // 352800.
        gen->SetHighResolution(true);
        EXPECT_EQ(device.count(TMemoryWaveOut::Call::Write), writes + 1);
        const WaveHeader* h = device.playing();
        ASSERT_NE(h, nullptr);
        EXPECT_TRUE(h->flags & WHDR_FLOAT32);
        EXPECT_EQ(h->bufferLength, 352800u);
        EXPECT_EQ(h->loops, 65535u);
        const auto* out = reinterpret_cast<const float*>(h->data);
        // The float tables in the walk of the 16-bit output, at most one 16-bit step from it.
        const float* tl = gen->FloatTable(c.ml, stepOf(TChannel::Left, c.ml));
        const float* tr = gen->FloatTable(c.mr, stepOf(TChannel::Right, c.mr));
        // Noise takes one table entry per frame whatever the frequency, which the walk expresses
        // as a frequency of 1.
        const int64_t fl = c.ml == FGNoise ? 1 : c.fl, fr = c.mr == FGNoise ? 1 : c.fr;
        const auto p = static_cast<int64_t>(std::nearbyint(c.phase / 180.0 * 44100 / 2 + 44100));
        int walkMismatches = 0, farOff = 0;
        for (int64_t i = 1; i <= 44100; ++i) {
            const size_t f = static_cast<size_t>(i - 1);
            walkMismatches += out[2 * f] != tl[(fl * i) % 44100];
            walkMismatches += out[2 * f + 1] != (c.muteR ? 0.0f : tr[(p + fr * i) % 44100]);
            farOff += std::fabs(scaled(out[2 * f]) - classic[2 * f]) > 1.0;
            farOff += std::fabs(scaled(out[2 * f + 1]) - classic[2 * f + 1]) > 1.0;
        }
        EXPECT_EQ(walkMismatches, 0);
        EXPECT_EQ(farOff, 0);
        gen->SetHighResolution(false);
        EXPECT_EQ(device.count(TMemoryWaveOut::Call::Write), writes + 2);
        EXPECT_FALSE(device.playing()->flags & WHDR_FLOAT32);
        EXPECT_TRUE(std::equal(classic.begin(), classic.end(), playing()));
    }
}

TEST_F(Generator, OptionOffPlaysWhatANeverSwitchedGeneratorPlays) {
    TMemoryWaveOut otherDevice;
    TFrequenzGenerator classic(otherDevice);
    for (TFrequenzGenerator* g : {gen.get(), &classic}) {
        g->SoftFreqChange = false;
        g->DBFaktor = defaultFactors;
        g->BerechneSignale();
        g->SetEnabled(true);
        ASSERT_TRUE(g->enabled());
    }
    // Every table but noise (a new draw in each generator) is the same.
    const size_t noiseBegin = 44100 * 6, noiseEnd = 44100 * 12;
    const int16_t *ours = gen->Table(FGSinus, 0), *theirs = classic.Table(FGSinus, 0);
    EXPECT_TRUE(std::equal(ours, ours + noiseBegin, theirs));
    EXPECT_TRUE(std::equal(ours + noiseEnd, ours + 36 * 44100, theirs + noiseEnd));

    for (const auto& c : renderCases) {
        // Each generator draws its own noise, so the output of that case cannot be equal byte for
        // byte.
        if (c.mr == FGNoise) continue;
        SCOPED_TRACE(testing::Message() << c.fl << "/" << c.fr);
        // The case is applied while the option is on, so switching off has to render the 16-bit
        // buffer anew from the stored settings.
        gen->SetHighResolution(true);
        applyCase(*gen, c);
        gen->SetHighResolution(false);
        applyCase(classic, c);
        const WaveHeader* h = device.playing();
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->flags & WHDR_FLOAT32, 0u);
        EXPECT_EQ(h->bufferLength, 176400u);
        EXPECT_EQ(std::memcmp(h->data, otherDevice.playing()->data, 176400), 0);
    }
}

TEST_F(Generator, NoiseIgnoresFrequencyAndMuteSilencesOneChannel) {
    enable();
    gen->SetFrequenzL(5000);
    gen->SetModusL(FGNoise);
    const int16_t* noise = gen->Table(FGNoise, 0);
    const int16_t* out = playing();
    for (int f = 0; f < 44099; f += 4410)
        EXPECT_EQ(out[2 * f], noise[f + 1]);
    // The last frame wraps round to entry 0, as entry 44100 does not exist.
    EXPECT_EQ(out[2 * 44099], noise[0]);

    gen->SetMuteR(true);
    out = playing();
    for (int f = 0; f < 44100; f += 1000)
        EXPECT_EQ(out[2 * f + 1], 0);
    EXPECT_EQ(out[2 * 10], noise[11]);
}

TEST_F(Generator, FrequencySetterGuardsAndRestartsOnlyOnChange) {
    enable();
    gen->SetFrequenzL(440);
    const int writes = device.count(TMemoryWaveOut::Call::Write);
    // Both values lie just outside the accepted 1 to 20000 and are ignored, not clamped: the
    // frequency stays 440 and nothing is written.
    gen->SetFrequenzL(0);
    gen->SetFrequenzL(20001);
    gen->SetFrequenzL(440);
    EXPECT_EQ(gen->FrequenzL(), 440);
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Write), writes);
    gen->SetFrequenzL(20000);
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Write), writes + 1);
}

TEST_F(Generator, ChangeRestartsOnceWhenTheOutermostEnds) {
    enable();
    gen->SoftFreqChange = false;
    auto writes = [this] { return device.count(TMemoryWaveOut::Call::Write); };
    const int before = writes();
    {
        const auto outer = gen->Change();
        gen->SetFrequenzL(440);
        gen->SetModusR(FGDreieck);
        {
            const auto inner = gen->Change();
            gen->SetDaempfungL(-6);
            gen->SetMuteR(true);
            gen->SetPhase(90);
        }
        EXPECT_EQ(writes(), before);
    }
    EXPECT_EQ(writes(), before + 1);
    // The first frame reads entry 440 of the -6 dB sine, so the one restart used the values of the
    // outer and the inner change.
    EXPECT_EQ(playing()[0], gen->Table(FGSinus, 2)[440]);
    EXPECT_EQ(playing()[1], 0);

    // Unchanged or refused values change nothing; a restart asked for waits for the end.
    {
        const auto change = gen->Change();
        gen->SetFrequenzL(440);
        gen->SetFrequenzL(0);
        gen->SetMuteR(true);
    }
    EXPECT_EQ(writes(), before + 1);
    {
        const auto change = gen->Change();
        gen->neueFrequenz();
        gen->neueFrequenz();
        EXPECT_EQ(writes(), before + 1);
    }
    EXPECT_EQ(writes(), before + 2);

    // The levels are no restart: they reach the device at once, unchanged ones too.
    {
        const auto change = gen->Change();
        gen->SetPegel(1000, 2000);
        // Left is in the low 16 bits, right in the high ones.
        EXPECT_EQ(device.volume, 1000u | (2000u << 16));
        // Overwritten behind the generator's back, so that the repeated equal levels are seen to
        // reach the device again.
        device.volume = 0;
        gen->SetPegel(1000, 2000);
        EXPECT_EQ(device.volume, 1000u | (2000u << 16));
    }
    EXPECT_EQ(writes(), before + 2);

    // Switched off, a change only stores.
    gen->SetEnabled(false);
    {
        const auto change = gen->Change();
        gen->SetFrequenzR(3000);
        gen->neueFrequenz();
    }
    EXPECT_EQ(writes(), before + 2);
    EXPECT_EQ(gen->FrequenzR(), 3000);
}

TEST_F(Generator, RestartsAlternateBuffersThreeAndTwo) {
    enable();
    std::vector<const WaveHeader*> written;
    for (int i = 0; i < 3; ++i) {
        gen->neueFrequenz();
        written.push_back(device.playing());
        EXPECT_EQ(device.playing()->loops, 65535u);
        EXPECT_EQ(device.playing()->bufferLength, 176400u);
    }
    // Buffers 3 and 2 take turns. After the third restart buffer 3 plays and is prepared, while
    // buffer 2 has been released for the next one.
    EXPECT_EQ(written[0], &gen->Header(3));
    EXPECT_EQ(written[1], &gen->Header(2));
    EXPECT_EQ(written[2], &gen->Header(3));
    EXPECT_FALSE(gen->Header(2).flags & WHDR_PREPARED);
    EXPECT_TRUE(gen->Header(3).flags & WHDR_PREPARED);
}

TEST_F(Generator, DisabledGeneratorStoresButDoesNotPlay) {
    gen->SetFrequenzL(2000);
    gen->SetMuteL(true);
    gen->SetHighResolution(true);
    gen->neueFrequenz();
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::Write), 0);
    EXPECT_EQ(gen->FrequenzL(), 2000);
    EXPECT_TRUE(gen->HighResolution());
}

TEST_F(Generator, FadeCounterRules) {
    enable();
    gen->SoftFreqChange = false;
    // A buffer has to be written first, since a fade-out before that sets zero at once instead of
    // ramping.
    gen->neueFrequenz();
    device.clearEvents();
    gen->FadeOut();
    EXPECT_EQ(gen->FadeLevel(), 0);
    EXPECT_TRUE(device.volumes().empty());
    gen->FadeIn();
    EXPECT_EQ(gen->FadeLevel(), 0);

    gen->SoftFreqChange = true;
    device.volume = 0x80004000;
    gen->FadeOut();
    auto ramp = device.volumes();
    // A fade is 31 writes, from the volume the device reports down to zero in 30 equal steps.
    // Write 15 is therefore half: 32768 gives 16384 on the right, 16384 gives 8192 on the left.
    // Only the outermost pair of calls ramps.
    ASSERT_EQ(ramp.size(), 31u);
    EXPECT_EQ(ramp.front(), 0x80004000u);
    EXPECT_EQ(ramp[15], (uint32_t(16384) << 16) | 8192u);
    EXPECT_EQ(ramp.back(), 0u);
    gen->FadeOut(); // nested: only the counter moves
    EXPECT_EQ(gen->FadeLevel(), 2);
    EXPECT_EQ(device.volumes().size(), 31u);
    gen->FadeIn();
    EXPECT_EQ(device.volumes().size(), 31u);
    gen->FadeIn();
    ramp = device.volumes();
    ASSERT_EQ(ramp.size(), 62u);
    EXPECT_EQ(ramp[31], 0u);
    EXPECT_EQ(ramp.back(), 0x80004000u);
}

// Right after power on nothing plays yet, so there is no fade to wait for; the fade-in that
// follows still starts from zero.
TEST_F(Generator, FadeOutBeforeAnythingPlaysGoesToZeroAtOnce) {
    enable();
    device.volume = 0x80004000;
    device.clearEvents();
    gen->FadeOut();
    EXPECT_EQ(device.volumes(), std::vector<uint32_t>{0u});
    gen->neueFrequenz();
    gen->FadeIn();
    const auto ramp = device.volumes();
    // One direct write of zero and the 31 of the fade-in; the restart inside the fade adds none.
    ASSERT_EQ(ramp.size(), 32u);
    EXPECT_EQ(ramp[1], 0u);
    EXPECT_EQ(ramp.back(), 0x80004000u);

    // Once something was written, a fade-out ramps again.
    device.clearEvents();
    gen->FadeOut();
    EXPECT_EQ(device.volumes().size(), 31u);
    gen->FadeIn();
}

TEST_F(Generator, FadeWithoutAnOpenDeviceOnlyCounts) {
    gen->FadeOut();
    gen->FadeOut();
    EXPECT_EQ(gen->FadeLevel(), 2);
    gen->FadeIn();
    gen->FadeIn();
    EXPECT_EQ(gen->FadeLevel(), 0);
    // With no open device there is no volume to read or set, but the calls must still balance to
    // bring the counter back to zero.
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::SetVolume), 0);
    EXPECT_EQ(device.count(TMemoryWaveOut::Call::GetVolume), 0);
}

TEST_F(Generator, LevelInsideFadeIsWhatFadeInEndsAt) {
    enable();
    gen->FadeOut();
    // Set during a fade, the levels replace the volume that the fade-out remembered, so the
    // fade-in does not return to the old one.
    gen->SetPegelL(1000);
    gen->SetPegelR(2000);
    gen->FadeIn();
    EXPECT_EQ(device.volume, (2000u << 16) | 1000u);
}

TEST_F(Generator, DisableAndEnableKeepsAltVolume) {
    enable();
    gen->SetPegelL(30000);
    gen->SetPegelR(40000);
    gen->neueFrequenz();
    gen->SetEnabled(false);
    EXPECT_FALSE(gen->enabled());
    EXPECT_FALSE(device.isOpen());
    // Switching off must leave the device at the set levels, not at the zero of a fade.
    EXPECT_EQ(device.volume, (40000u << 16) | 30000u);
    gen->SetEnabled(true);
    gen->neueFrequenz();
    EXPECT_EQ(device.volume, (40000u << 16) | 30000u);
    EXPECT_NE(device.playing(), nullptr);
}

// Like a real device, each output keeps its own level across close and open, and one that was
// never opened starts at full level.
TEST(MemoryDevice, KeepsTheVolumePerDeviceAcrossCloseAndOpen) {
    TMemoryWaveOut device({{"A", ""}, {"B", ""}});
    WaveOutHandle out = nullptr;
    ASSERT_EQ(device.open(out, 0, WaveFormat{}), MMSYSERR_NOERROR);
    device.setVolume(out, 0x12345678);
    device.close(out);
    ASSERT_EQ(device.open(out, 1, WaveFormat{}), MMSYSERR_NOERROR);
    uint32_t volume = 0;
    device.getVolume(out, volume);
    EXPECT_EQ(volume, 0xFFFFFFFFu);
    device.close(out);
    ASSERT_EQ(device.open(out, 0, WaveFormat{}), MMSYSERR_NOERROR);
    device.getVolume(out, volume);
    EXPECT_EQ(volume, 0x12345678u);
}

TEST_F(Generator, LoopPlaysExactlyLoopCountThenSilence) {
    enable();
    gen->neueFrequenz();
    WaveHeader* h = const_cast<WaveHeader*>(device.playing());
    h->loops = 2; // shortened so the test can pull past the end
    // Stops the endless playback so that the shortened header can be written again; its prepared
    // flag is set by hand for this.
    device.reset(gen->AudioDriver().Output);
    h->flags |= WHDR_PREPARED;
    device.write(gen->AudioDriver().Output, *h);
    const auto first = device.Pull(44100, false);
    const auto second = device.Pull(44100, false);
    // Each pull takes 44100 frames, one full pass of the buffer, so two equal passes use up both
    // loops.
    EXPECT_EQ(first, second);
    const auto after = device.Pull(100, false);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; }));
    EXPECT_TRUE(h->flags & WHDR_DONE);
}

} // namespace
