#include "engine/AudioTimeline.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

constexpr int64_t Step = TAudioTimeline::StepFrames;
constexpr int64_t Fade = TAudioTimeline::FadeFrames;

// A buffer whose frame k holds k + 1 (left) and -(k + 1) (right), scaled into range.
TAudioTimeline::Samples ramp(int frames, float scale = 1e-4f) {
    auto v = std::make_shared<std::vector<float>>(static_cast<size_t>(frames) * 2);
    for (int k = 0; k < frames; ++k) {
        (*v)[2 * static_cast<size_t>(k)] = static_cast<float>(k + 1) * scale;
        (*v)[2 * static_cast<size_t>(k) + 1] = -static_cast<float>(k + 1) * scale;
    }
    return v;
}

std::vector<float> render(const TAudioTimeline& t, int64_t from, int64_t n) {
    std::vector<float> out(static_cast<size_t>(n) * 2);
    t.render(from, n, out.data());
    return out;
}

float left(const TAudioTimeline& t, int64_t frame) {
    return render(t, frame, 1)[0];
}

TEST(Timeline, EverySampleIsAFunctionOfItsFrame) {
    // A change rewrites from before its switch frame: the frames before it come out as they
    // were, those after it continue the new loop from its first frame, whatever the chunking.
    struct Case {
        int64_t switchFrame;
        int64_t rewriteFrom;
    };
    for (const Case c : {Case{500, 59}, Case{1000, 1000 - 441}, Case{37, 0}}) {
        SCOPED_TRACE(c.switchFrame);
        TAudioTimeline t;
        t.play(0, ramp(100), 1000);
        const auto before = render(t, 0, 2000);
        EXPECT_EQ(t.play(c.switchFrame, ramp(7, 1e-3f), 1000), c.switchFrame);
        const auto after = render(t, c.rewriteFrom, 2000 - c.rewriteFrom);
        for (int64_t f = c.rewriteFrom; f < 2000; ++f) {
            const size_t i = static_cast<size_t>(f - c.rewriteFrom) * 2;
            if (f < c.switchFrame) {
                ASSERT_EQ(after[i], before[static_cast<size_t>(f) * 2]) << f;
            } else {
                const auto k = static_cast<float>((f - c.switchFrame) % 7 + 1);
                ASSERT_FLOAT_EQ(after[i], k * 1e-3f) << f;
                ASSERT_FLOAT_EQ(after[i + 1], -k * 1e-3f) << f;
            }
        }
        // Pieces render as the whole does.
        const auto piece = render(t, 1234, 3);
        const auto whole = render(t, 0, 2000);
        EXPECT_EQ(piece[0], whole[1234 * 2]);
    }
}

TEST(Timeline, LoopsEndInSilenceAndResetSilencesFromItsFrame) {
    TAudioTimeline t;
    t.play(10, ramp(5), 3);
    EXPECT_FLOAT_EQ(left(t, 10), 1e-4f);
    EXPECT_FLOAT_EQ(left(t, 24), 5e-4f); // last frame of the third loop
    EXPECT_EQ(left(t, 25), 0.0f);
    EXPECT_EQ(left(t, 9), 0.0f);
    EXPECT_FALSE(t.finishedBy(24));
    EXPECT_TRUE(t.finishedBy(25));
    t.reset(12);
    EXPECT_FLOAT_EQ(left(t, 11), 2e-4f);
    EXPECT_EQ(left(t, 12), 0.0f);
}

TEST(Timeline, VolumeRampsOverOneStepFromTheOldGain) {
    auto one = std::make_shared<std::vector<float>>(std::vector<float>{1.0f, 1.0f});
    TAudioTimeline t(0xFFFFFFFF);
    t.play(0, one, 100000);
    t.setVolume(1000, 0x0000FFFF); // right to 0
    const auto out = render(t, 990, 60);
    for (int64_t f = 990; f < 1050; ++f) {
        const size_t i = static_cast<size_t>(f - 990) * 2;
        EXPECT_FLOAT_EQ(out[i], 1.0f) << f;
        const float expected = f <= 1000          ? 1.0f
                               : f >= 1000 + Step ? 0.0f
                                                  : 1.0f - static_cast<float>(f - 1000) / Step;
        EXPECT_NEAR(out[i + 1], expected, 1e-6) << f;
    }
    EXPECT_EQ(t.volume(), 0x0000FFFFu);
}

TEST(Timeline, FadesAreThirtyOneStepsAndWhatFollowsWaitsForTheirEnd) {
    auto one = std::make_shared<std::vector<float>>(std::vector<float>{1.0f, 1.0f});
    TAudioTimeline t;
    t.play(0, one, 100000);
    const uint32_t level = 30000u | (60000u << 16);
    EXPECT_EQ(t.fade(100, level, true), 100);
    // Step k of the fade-out is reached at 100 + (k + 1) steps: (30 - k) / 30 of the level.
    for (int k : {0, 1, 15, 30}) {
        const auto f = render(t, 100 + (k + 1) * Step, 1);
        EXPECT_NEAR(f[0], std::round((30 - k) / 30.0 * 30000) / 65535.0, 1e-6) << k;
        EXPECT_NEAR(f[1], std::round((30 - k) / 30.0 * 60000) / 65535.0, 1e-6) << k;
    }
    // Told at the same switch frame, the restart lands at the bottom of the fade.
    EXPECT_EQ(t.reset(100), 100 + Fade);
    EXPECT_EQ(t.play(100, one, 100000), 100 + Fade);
    EXPECT_EQ(t.fade(100, level, false), 100 + Fade);
    EXPECT_NEAR(render(t, 100 + 2 * Fade, 1)[1], 60000 / 65535.0, 1e-6);
    EXPECT_EQ(t.frameOf(t.told()), 100 + 2 * Fade);
    EXPECT_EQ(t.settled(), 100 + 2 * Fade);
}

TEST(Timeline, AFadeOutBeforeTheLastBottomJoinsIt) {
    // Fast changes (a sweep's steps) each told as fade-out, restart, fade-in.
    auto a = std::make_shared<std::vector<float>>(std::vector<float>{0.5f, 0.5f});
    auto b = std::make_shared<std::vector<float>>(std::vector<float>{0.25f, 0.25f});
    auto c = std::make_shared<std::vector<float>>(std::vector<float>{0.125f, 0.125f});
    const uint32_t full = 0xFFFFFFFF;
    struct Case {
        const char* what;
        int64_t second; // switch frame of the second change
        int64_t landsAt;
    };
    for (const Case k : {Case{"before the bottom: the same dip", 100 + Fade / 2, 100 + Fade},
                         Case{"at the bottom", 100 + Fade, 100 + Fade},
                         Case{"in the fade-in: after it", 100 + Fade + 10, 100 + 3 * Fade},
                         Case{"after the fade-in", 100 + 2 * Fade + 5, 100 + 3 * Fade + 5}}) {
        SCOPED_TRACE(k.what);
        TAudioTimeline t;
        t.play(0, a, 100000);
        t.fade(100, full, true);
        t.reset(100);
        t.play(100, b, 100000);
        t.fade(100, full, false);
        const auto marked = t.told();
        t.fade(k.second, full, true);
        t.reset(k.second);
        EXPECT_EQ(t.play(k.second, c, 100000), k.landsAt);
        t.fade(k.second, full, false);
        // The level never jumps: neighbouring frames differ by at most one step's slope.
        const auto out = render(t, 0, 100 + 5 * Fade);
        for (size_t i = 2; i < out.size(); i += 2) {
            const bool restart = std::abs(out[i] - out[i - 2]) > 0.5f / 30 / Step + 1e-6f;
            // Only at the restart frame, where the level is 0, may the samples step.
            ASSERT_FALSE(restart && out[i] != 0.0f && out[i - 2] != 0.0f) << i / 2;
        }
        EXPECT_EQ(left(t, k.landsAt), 0.0f);
        EXPECT_FLOAT_EQ(left(t, k.landsAt + Fade), 0.125f);
        // The first change is heard by the end of its own fade-in, not the second's.
        EXPECT_EQ(t.frameOf(marked), 100 + 2 * Fade);
    }
}

TEST(Timeline, BorrowedSamplesPlayAsTheirFloatValuesAndACopyTakesOver) {
    // 16-bit frames play as s / 32768, exactly as a float buffer of those values does, through
    // a fade and a volume ramp and steady spans across the loop's end.
    std::vector<int16_t> shorts(2 * 37);
    auto floats = std::make_shared<std::vector<float>>(shorts.size());
    for (size_t i = 0; i < shorts.size(); ++i) {
        shorts[i] = static_cast<int16_t>((i % 2 ? -1 : 1) * static_cast<int>(i * 881 % 32768));
        (*floats)[i] = static_cast<float>(shorts[i]) / 32768.0f;
    }
    const auto told = [](TAudioTimeline& t, const auto& play) {
        play(t, 5);
        t.fade(300, 0xFFFFFFFF, true);
        t.reset(300);
        play(t, 300);
        t.fade(300, 0x80004000, false);
        t.setVolume(3000, 0xFFFF1234);
    };
    TAudioTimeline borrowed, owned;
    told(borrowed, [&](TAudioTimeline& t, int64_t at) {
        t.play(at, shorts.data(), false, static_cast<uint32_t>(shorts.size() / 2), 1000);
    });
    told(owned, [&](TAudioTimeline& t, int64_t at) { t.play(at, floats, 1000); });
    const auto expected = render(owned, 0, 5000);
    EXPECT_EQ(render(borrowed, 0, 5000), expected);
    for (const int64_t from : {0, 17, 301, 2999})
        EXPECT_EQ(render(borrowed, from, 300), render(owned, from, 300)) << from;
    // A steady span is sample times gain, as the ramps' formula gives with a slope of 0.
    const auto k = static_cast<size_t>((4000 - 300 - Fade) % 37);
    EXPECT_EQ(left(borrowed, 4000),
              static_cast<float>(shorts[2 * k]) * (1.0f / 32768.0f) * (0x1234 / 65535.0f));

    EXPECT_TRUE(borrowed.reads(shorts.data(), 4000));
    EXPECT_FALSE(borrowed.reads(floats->data(), 0));
    auto copy = std::make_shared<std::vector<int16_t>>(shorts);
    borrowed.keep(shorts.data(), {copy, copy->data()});
    std::fill(shorts.begin(), shorts.end(), int16_t{0});
    EXPECT_EQ(render(borrowed, 0, 5000), expected);
    EXPECT_FALSE(borrowed.reads(shorts.data(), 0));
    // Loops that ran out, or a record that a later one replaced, read nothing more.
    EXPECT_FALSE(borrowed.reads(copy->data(), 300 + Fade + 37 * 1000));
    borrowed.reset(4000);
    EXPECT_FALSE(borrowed.reads(copy->data(), 4000));
    EXPECT_TRUE(borrowed.reads(copy->data(), 3999));
}

TEST(Timeline, ForgettingThePastKeepsWhatPlays) {
    TAudioTimeline t;
    t.play(0, ramp(10), 100);
    t.setVolume(50, 0x80008000);
    t.play(200, ramp(10, 1e-3f), 100);
    const auto before = render(t, 300, 50);
    t.forget(300);
    EXPECT_EQ(render(t, 300, 50), before);
}

} // namespace
