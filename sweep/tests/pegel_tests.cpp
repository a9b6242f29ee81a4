#include "sweep/tests/EventLog.h"
#include "testing/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using P = TPegel_Dlg;

class PegelController : public ::testing::Test {
protected:
    PegelController() { Hook(dlg, log); }
    P dlg;
    EventLog log;
};

TEST_F(PegelController, DefaultsAfterCreation) {
    EXPECT_EQ(dlg.Modus, P::pmManuell);
    EXPECT_EQ(dlg.Wert, 10);
    EXPECT_EQ(dlg.Schrittweite, P::swfest);
    EXPECT_EQ(dlg.pu, 0);
    EXPECT_EQ(dlg.po, 65535);
    EXPECT_EQ(dlg.EndeModus, P::emAnhalten);
    EXPECT_EQ(dlg.Pegel, 1000);
    EXPECT_EQ(dlg.Richtung, P::rUp);
    EXPECT_FALSE(dlg.GetMuteSend());
    EXPECT_EQ(dlg.PegelTimer.Interval(), 1000);
    EXPECT_TRUE(dlg.PegelTimer.Active());
    EXPECT_EQ(dlg.windowTitle(), "Pegel-Setup");
}

TEST_F(PegelController, StepUpAndBackDownInEveryUnit) {
    const struct {
        int unit, wert, start, up, downFromUp;
    } cases[] = {
        {P::swfest, 10, 1000, 7554, 1000}, // 1000 + rnd(6553.5)
        {P::swfest, 1, 1000, 1655, 1000},
        {P::swProzent, 10, 1000, 1655, 1000}, // a step of 100 raised to 655.35
        {P::swProzent, 10, 40000, 44000, 40000},
        {P::swPromille, 100, 40000, 44000, 40000},
        {P::swPromille, 10, 1000, 1655, 1000},
        {3, 10, 1000, 1000, 1000}, // outside the list: no step
        {255, 10, 1000, 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "unit " << c.unit << " W " << c.wert << " P " << c.start);
        dlg.Schrittweite = static_cast<P::TPSchrittweite>(c.unit);
        dlg.Wert = c.wert;
        dlg.Pegel = c.start;
        log.clear();
        dlg.StepUp();
        EXPECT_EQ(dlg.Pegel, c.up);
        dlg.StepDown();
        EXPECT_EQ(dlg.Pegel, c.downFromUp);
        EXPECT_EQ(log, (EventLog{"pegel " + std::to_string(c.up),
                                 "pegel " + std::to_string(c.downFromUp)}));
    }
}

TEST_F(PegelController, UnknownUnitStillAppliesLimitsAndReports) {
    dlg.Schrittweite = static_cast<P::TPSchrittweite>(7);
    dlg.Pegel = 70000;
    dlg.StepUp();
    EXPECT_EQ(log, (EventLog{"pegel 65535"}));
}

TEST_F(PegelController, FullLevelIsHeldAndReported) {
    dlg.Pegel = 65535;
    dlg.PegelUpTrigger();
    EXPECT_EQ(log, (EventLog{"pegel 65535"}));
}

TEST_F(PegelController, ApplyLimitsAtAndPastBothLimits) {
    const struct {
        int endeModus, in, out;
        bool toggled;
        bool mute;
    } cases[] = {
        {P::emNeu, 1000, 1000, false, false},
        {P::emNeu, 999, 9000, false, false},
        {P::emNeu, 9000, 9000, false, false},
        {P::emNeu, 9001, 1000, false, false},
        {P::emAnhalten, 1000, 1000, false, false},
        {P::emAnhalten, 999, 1000, false, false},
        {P::emAnhalten, 9000, 9000, false, false},
        {P::emAnhalten, 9001, 9000, false, false},
        {P::emUmkehren, 1000, 1000, false, false},
        {P::emUmkehren, 999, 1000, true, false},
        {P::emUmkehren, 9000, 9000, false, false},
        {P::emUmkehren, 9001, 9000, true, false},
        {P::emStumm, 1001, 1001, false, false},
        {P::emStumm, 8999, 8999, false, false},
        {P::emStumm, 1000, 1000, false, true},
        {P::emStumm, 999, 1000, false, true},
        {P::emStumm, 9000, 9000, false, true},
        {P::emStumm, 9001, 9000, false, true},
        {4, 999, 999, false, false},
        {4, 70000, 70000, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.endeModus << " in " << c.in);
        P d;
        EventLog l;
        Hook(d, l);
        d.pu = 1000;
        d.po = 9000;
        d.EndeModus = static_cast<P::TPEndeModus>(c.endeModus);
        d.ChangePegel(c.in);
        EXPECT_EQ(d.Pegel, c.out);
        EXPECT_EQ(d.Richtung, c.toggled ? P::rDown : P::rUp);
        EXPECT_EQ(d.GetMuteSend(), c.mute);
        EventLog expected;
        // The level is put on the limit before the mute goes out.
        if (c.mute) expected.push_back("muteOn " + std::to_string(c.out));
        expected.push_back("pegel " + std::to_string(c.out));
        EXPECT_EQ(l, expected);
    }
}

TEST_F(PegelController, LowerLimitAboveUpperEndsAtTheUpperWhenHeld) {
    dlg.pu = 40000;
    dlg.po = 20000;
    dlg.ChangePegel(30000);
    EXPECT_EQ(dlg.Pegel, 20000);
}

TEST_F(PegelController, RepeatWrapsFromTheLowerLimitToTheUpper) {
    dlg.EndeModus = P::emNeu;
    dlg.pu = 1000;
    dlg.po = 60000;
    dlg.Pegel = 1010;
    dlg.StepDown(); // a fixed step of 10 % of full scale
    EXPECT_EQ(dlg.Pegel, 60000);
    dlg.Pegel = 1050;
    dlg.ChangePegel(dlg.Pegel - 66); // the 0.1 % push area
    EXPECT_EQ(dlg.Pegel, 60000);
}

TEST_F(PegelController, SteppedMuteFiresOnceThenTriggerRestartsAndUnmutes) {
    dlg.Modus = P::pmAutomatisch;
    dlg.EndeModus = P::emStumm;
    dlg.pu = 1000;
    dlg.po = 30000;
    dlg.Pegel = 20000;
    for (int i = 0; i < 10; ++i)
        dlg.PegelTimerTimer();
    EXPECT_EQ(dlg.Pegel, 30000);
    EXPECT_EQ(std::count(log.begin(), log.end(), "muteOn 30000"), 1);
    EXPECT_TRUE(dlg.GetMuteSend());

    log.clear();
    dlg.PegelUpTrigger(); // latched: only the unmute
    EXPECT_EQ(log, (EventLog{"pegel 1000", "muteOff 1000"}));
    EXPECT_FALSE(dlg.GetMuteSend());

    log.clear();
    dlg.PegelDownTrigger();
    EXPECT_EQ(log, (EventLog{"muteOn 30000", "pegel 30000", "muteOff 30000"}));
    EXPECT_EQ(dlg.Richtung, P::rDown);
    EXPECT_FALSE(dlg.GetMuteSend());
}

TEST_F(PegelController, TriggersByModeAndEndMode) {
    const struct {
        int modus, endeModus;
        bool up;
        EventLog expected;
        P::TPRichtung richtung;
    } cases[] = {
        {P::pmManuell, P::emStumm, true, {"pegel 7554"}, P::rUp},
        {P::pmManuell, P::emAnhalten, false, {"pegel 500"}, P::rDown}, // held at pu
        {P::pmAutomatisch, P::emAnhalten, true, {"pegel 500"}, P::rUp},
        {P::pmAutomatisch, P::emAnhalten, false, {"pegel 50000"}, P::rDown},
        {P::pmAutomatisch, P::emNeu, true, {"pegel 7554"}, P::rUp},
        {P::pmAutomatisch, P::emUmkehren, false, {"pegel 500"}, P::rUp}, // turned at pu
        {P::pmAutomatisch, 6, true, {}, P::rUp},
        {5, P::emAnhalten, false, {}, P::rDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "modus " << c.modus << " ende " << c.endeModus << (c.up ? " up" : " down"));
        P d;
        EventLog l;
        Hook(d, l);
        d.Modus = static_cast<P::TPModus>(c.modus);
        d.EndeModus = static_cast<P::TPEndeModus>(c.endeModus);
        d.pu = 500;
        d.po = 50000;
        d.Richtung = c.up ? P::rDown : P::rUp;
        c.up ? d.PegelUpTrigger() : d.PegelDownTrigger();
        EXPECT_EQ(l, c.expected);
        EXPECT_EQ(d.Richtung, c.richtung);
        EXPECT_FALSE(d.GetMuteSend());
    }
}

TEST_F(PegelController, TicksStepOnlyInSteppedMode) {
    for (int i = 0; i < 5; ++i)
        dlg.PegelTimerTimer();
    EXPECT_EQ(dlg.Pegel, 1000);
    EXPECT_TRUE(log.empty());
    dlg.Modus = P::pmAutomatisch;
    dlg.Richtung = P::rDown;
    dlg.PegelTimerTimer();
    EXPECT_EQ(log, (EventLog{"pegel 0"}));
}

TEST_F(PegelController, IntervalZeroStopsTheTimer) {
    dlg.Modus = P::pmAutomatisch;
    dlg.PegelTimer.SetInterval(0);
    EXPECT_FALSE(dlg.PegelTimer.Active());
    PumpEvents(30);
    EXPECT_TRUE(log.empty());
    dlg.PegelTimer.SetInterval(5);
    EXPECT_TRUE(PumpUntil([&] { return log.size() >= 2; }, 5000));
}

TEST_F(PegelController, CopySetupValuesTakesOverSettingsAndState) {
    P source;
    source.Modus = P::pmAutomatisch;
    source.Wert = 25;
    source.Schrittweite = P::swPromille;
    source.pu = 100;
    source.po = 30000;
    source.EndeModus = P::emNeu;
    source.Pegel = 40000; // above the copied limit: wraps to pu in the receiver
    source.Richtung = P::rDown;
    source.PegelTimer.SetInterval(300);
    EventLog sourceLog;
    Hook(source, sourceLog);

    dlg.CopySetupValues(source);
    EXPECT_EQ(dlg.Modus, P::pmAutomatisch);
    EXPECT_EQ(dlg.Wert, 25);
    EXPECT_EQ(dlg.Schrittweite, P::swPromille);
    EXPECT_EQ(dlg.pu, 100);
    EXPECT_EQ(dlg.po, 30000);
    EXPECT_EQ(dlg.EndeModus, P::emNeu);
    EXPECT_EQ(dlg.Richtung, P::rDown);
    EXPECT_EQ(dlg.PegelTimer.Interval(), 300);
    EXPECT_EQ(log, (EventLog{"pegel 100"}));
    EXPECT_TRUE(sourceLog.empty());

    log.clear();
    dlg.CopySetupValues(dlg);
    EXPECT_EQ(dlg.Pegel, 100);
    EXPECT_EQ(dlg.Wert, 25);
    EXPECT_EQ(dlg.PegelTimer.Interval(), 300);
    EXPECT_EQ(log, (EventLog{"pegel 100"}));
}

TEST_F(PegelController, CopySetupValuesLeavesTheMuteLatch) {
    P source;
    source.OnMuteOn = [](P*) {};
    source.EndeModus = P::emStumm;
    source.ChangePegel(0);
    ASSERT_TRUE(source.GetMuteSend());
    source.EndeModus = P::emAnhalten;
    dlg.CopySetupValues(source);
    EXPECT_FALSE(dlg.GetMuteSend());

    dlg.EndeModus = P::emStumm;
    dlg.ChangePegel(65535);
    ASSERT_TRUE(dlg.GetMuteSend());
    P fresh;
    dlg.CopySetupValues(fresh);
    EXPECT_TRUE(dlg.GetMuteSend());
}

} // namespace
