// The push-area table: the lookups the panel makes into it find one row each.
#include "instrument/PushAreas.h"

#include <gtest/gtest.h>

namespace {

// Scans the whole table instead of stopping at the first match, so a duplicate row shows up as 2.
int count(auto matches) {
    int n = 0;
    for (const TPushAreaInfo& a : PushAreaTable)
        n += matches(a) ? 1 : 0;
    return n;
}

TEST(PushAreas, EachRowIsFoundByItsKindChannelAndAmount) {
    // The panel creates each area through this lookup: a twin row would leave a tag without one.
    for (const TPushAreaInfo& a : PushAreaTable)
        EXPECT_EQ(PushAreaTag(a.kind, a.channel, a.amount), a.tag) << "tag " << a.tag;
}

TEST(PushAreas, OnlyTheChainsAndThePowerHaveNoChannel) {
    for (const TPushAreaInfo& a : PushAreaTable) {
        const bool shared = a.kind == TAreaKind::FrequencyChain ||
                            a.kind == TAreaKind::LevelChain ||
                            a.kind == TAreaKind::AttenuatorChain || a.kind == TAreaKind::Power;
        // Comparing for equality checks both ways: a shared area with a channel fails just like
        // any other area without one.
        EXPECT_EQ(a.channel.has_value(), !shared) << "tag " << a.tag;
    }
}

TEST(PushAreas, EveryPressCodeOfTheRemotePressesOneArea) {
    // Codes 0 to 33; the modulator window answers from 34 on.
    for (int code = 0; code < 34; ++code)
        EXPECT_EQ(count([&](const TPushAreaInfo& a) { return a.remoteCode == code; }), 1)
            << "code " << code;
}

TEST(PushAreas, TheWheelFindsTheOppositeOfEveryRepeatingArea) {
    for (const TPushAreaInfo& a : PushAreaTable) {
        if (!a.repeats()) continue;
        const int opposite = OppositeTag(a);
        // Asserted, because the lines below look up the row of this tag and 0 stands for no
        // opposite.
        ASSERT_NE(opposite, 0) << "tag " << a.tag;
        EXPECT_TRUE(PushAreaInfo(opposite).repeats()) << "tag " << a.tag;
        // Going there and back must end at the same row, so opposites come in pairs.
        EXPECT_EQ(OppositeTag(PushAreaInfo(opposite)), a.tag) << "tag " << a.tag;
    }
}

TEST(PushAreas, EachAreaHasAKeyOfItsOwn) {
    for (const TPushAreaInfo& a : PushAreaTable) {
        int reached = 0;
        for (bool shift : {false, true})
            for (bool ctrl : {false, true}) {
                // Rows may share a key as long as Shift and Ctrl tell them apart: for each of the
                // four combinations at most one row may answer.
                const int takers =
                    count([&](const TPushAreaInfo& b) { return b.takesKey(a.key, shift, ctrl); });
                EXPECT_LE(takers, 1) << "tag " << a.tag << " shift " << shift << " ctrl " << ctrl;
                reached += a.takesKey(a.key, shift, ctrl) ? 1 : 0;
            }
        EXPECT_GT(reached, 0) << "tag " << a.tag;
    }
}

} // namespace
