#include "sweep/tests/EventLog.h"
#include "testing/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

using D = TFreq_Dlg;

class FreqController : public ::testing::Test {
protected:
    FreqController() { Hook(dlg, log); }
    D dlg;
    EventLog log;
};

TEST_F(FreqController, DefaultsAfterCreation) {
    EXPECT_EQ(dlg.Modus, D::fmManuell);
    EXPECT_EQ(dlg.Signal, D::sSine);
    EXPECT_EQ(dlg.Wert, 1);
    EXPECT_EQ(dlg.Schrittweite, D::swProzent);
    EXPECT_EQ(dlg.fu, 1);
    EXPECT_EQ(dlg.fo, 20000);
    EXPECT_EQ(dlg.EndeModus, D::emAnhalten);
    EXPECT_EQ(dlg.Frequenz, 1000);
    EXPECT_EQ(dlg.Richtung, D::rUp);
    EXPECT_FALSE(dlg.GetMuteSend());
    EXPECT_EQ(dlg.FreqTimer.Interval(), 1000);
    EXPECT_TRUE(dlg.FreqTimer.Active());
    EXPECT_EQ(dlg.windowTitle(), "Generator-Setup");
}

TEST_F(FreqController, StepUpAndBackDownInEveryUnit) {
    const struct {
        int unit, wert, start, up, downFromUp;
    } cases[] = {
        {D::swfest, 100, 1000, 1100, 1000},
        {D::swProzent, 10, 1000, 1100, 1000},
        {D::swProzent, 10, 5, 6, 5},          // step raised to 1 Hz both ways
        {D::swProzent, 10, 1015, 1116, 1015}, // 1116.5 rounds to the even neighbour
        {D::swPromille, 10, 1000, 1010, 1000},
        {D::swPromille, 1, 500, 501, 500},
        {D::swHalbton, 1, 1000, 1067, 1000},
        {D::swHalbton, 2, 1000, 2133, 1000}, // W multiplies the ratio: 32/15
        {D::swGanzton, 1, 1000, 1125, 1000},
        {D::swTerz, 1, 1000, 1250, 1000},
        {D::swQuinte, 1, 1000, 1500, 1000},
        {D::swOktave, 1, 1000, 2000, 1000},
        {D::swOktave, 3, 1000, 6000, 1000},
        {8, 5, 1000, 1005, 1000}, // outside the list: fixed Hz
        {255, 5, 1000, 1005, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "unit " << c.unit << " W " << c.wert << " F " << c.start);
        dlg.Schrittweite = static_cast<D::TFSchrittweite>(c.unit);
        dlg.Wert = c.wert;
        dlg.Frequenz = c.start;
        log.clear();
        dlg.StepUp();
        EXPECT_EQ(dlg.Frequenz, c.up);
        dlg.StepDown();
        EXPECT_EQ(dlg.Frequenz, c.downFromUp);
        EXPECT_EQ(log, (EventLog{"freq " + std::to_string(c.up),
                                 "freq " + std::to_string(c.downFromUp)}));
    }
}

TEST_F(FreqController, OctaveIsHeldAtTheUpperLimit) {
    dlg.Schrittweite = D::swOktave;
    dlg.Frequenz = 15000;
    dlg.StepUp();
    EXPECT_EQ(dlg.Frequenz, 20000);
    EXPECT_EQ(log, (EventLog{"freq 20000"}));
}

TEST_F(FreqController, WildStepSizesSaturateInsteadOfOverflowing) {
    dlg.EndeModus = static_cast<D::TFEndeModus>(9); // no limits, so the raw result shows
    dlg.Schrittweite = D::swOktave;
    dlg.Wert = 2000000000;
    dlg.StepUp();
    EXPECT_EQ(dlg.Frequenz, INT32_MAX);
    dlg.Frequenz = 1000;
    dlg.Schrittweite = D::swHalbton;
    dlg.Wert = 0;
    dlg.StepDown(); // divides by zero
    EXPECT_EQ(dlg.Frequenz, INT32_MAX);
    dlg.Frequenz = 0;
    dlg.StepDown(); // 0 / 0
    EXPECT_EQ(dlg.Frequenz, 0);
}

TEST_F(FreqController, ApplyLimitsAtAndPastBothLimits) {
    const struct {
        int endeModus, in, out;
        bool toggled;
        int mutes;
    } cases[] = {
        {D::emNeu, 100, 100, false, 0},
        {D::emNeu, 99, 500, false, 0},
        {D::emNeu, 500, 500, false, 0},
        {D::emNeu, 501, 100, false, 0},
        {D::emAnhalten, 100, 100, false, 0},
        {D::emAnhalten, 99, 100, false, 0},
        {D::emAnhalten, 500, 500, false, 0},
        {D::emAnhalten, 501, 500, false, 0},
        {D::emUmkehren, 100, 100, false, 0},
        {D::emUmkehren, 99, 100, true, 0},
        {D::emUmkehren, 500, 500, false, 0},
        {D::emUmkehren, 501, 500, true, 0},
        {D::emStumm, 101, 101, false, 0},
        {D::emStumm, 499, 499, false, 0},
        {D::emStumm, 100, 100, false, 1},
        {D::emStumm, 99, 100, false, 1},
        {D::emStumm, 500, 500, false, 1},
        {D::emStumm, 501, 500, false, 1},
        {4, 99, 99, false, 0},
        {4, 501, 501, false, 0},
        {255, -7, -7, false, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.endeModus << " in " << c.in);
        D d;
        EventLog l;
        Hook(d, l);
        d.fu = 100;
        d.fo = 500;
        d.EndeModus = static_cast<D::TFEndeModus>(c.endeModus);
        d.ChangeFrequenz(c.in);
        EXPECT_EQ(d.Frequenz, c.out);
        EXPECT_EQ(d.Richtung, c.toggled ? D::rDown : D::rUp);
        EXPECT_EQ(d.GetMuteSend(), c.mutes > 0);
        EventLog expected;
        // The mute goes out before the value is put back on the limit.
        if (c.mutes) expected.push_back("muteOn " + std::to_string(c.in));
        expected.push_back("freq " + std::to_string(c.out));
        EXPECT_EQ(l, expected);
    }
}

TEST_F(FreqController, LowerLimitAboveUpperFollowsTheOrderOfTests) {
    const struct {
        int endeModus, in, out;
        D::TfRichtung richtung;
    } cases[] = {
        {D::emAnhalten, 300, 100, D::rUp}, // raised to fu, then held at fo
        {D::emNeu, 300, 100, D::rUp},      {D::emNeu, 600, 500, D::rUp},
        {D::emUmkehren, 300, 100, D::rUp}, // toggled twice
        {D::emStumm, 300, 100, D::rUp},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "mode " << c.endeModus << " in " << c.in);
        D d;
        int mutes = 0;
        d.OnMuteOn = [&](D*) { ++mutes; };
        d.fu = 500;
        d.fo = 100;
        d.EndeModus = static_cast<D::TFEndeModus>(c.endeModus);
        d.ChangeFrequenz(c.in);
        EXPECT_EQ(d.Frequenz, c.out);
        EXPECT_EQ(d.Richtung, c.richtung);
        EXPECT_EQ(mutes, c.endeModus == D::emStumm ? 1 : 0);
    }
}

TEST_F(FreqController, MuteWithoutNotificationLeavesTheLatchOpen) {
    dlg.OnMuteOn = nullptr;
    dlg.EndeModus = D::emStumm;
    dlg.ChangeFrequenz(20000);
    EXPECT_FALSE(dlg.GetMuteSend());
    EXPECT_EQ(log, (EventLog{"freq 20000"}));
}

TEST_F(FreqController, SteppedMuteFiresOnceThenTriggerRestartsAndUnmutes) {
    dlg.Modus = D::fmAutomatisch;
    dlg.EndeModus = D::emStumm;
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 1000;
    dlg.fu = 1000;
    dlg.fo = 5000;
    dlg.Frequenz = 3000;
    for (int i = 0; i < 12; ++i)
        dlg.FreqTimerTimer();
    EXPECT_EQ(dlg.Frequenz, 5000);
    EXPECT_EQ(std::count(log.begin(), log.end(), "muteOn 5000"), 1);
    EXPECT_EQ(log[0], "freq 4000");
    EXPECT_EQ(log[1], "muteOn 5000");
    EXPECT_EQ(log.back(), "freq 5000");
    EXPECT_TRUE(dlg.GetMuteSend());

    // Latched: restarting from fu sends no second mute, only the unmute.
    log.clear();
    dlg.FrequenzUpTrigger();
    EXPECT_EQ(log, (EventLog{"freq 1000", "muteOff 1000"}));
    EXPECT_FALSE(dlg.GetMuteSend());
    EXPECT_EQ(dlg.Richtung, D::rUp);

    // Cleared latch: the restart at a limit mutes first and unmutes right after.
    log.clear();
    dlg.FrequenzUpTrigger();
    EXPECT_EQ(log, (EventLog{"muteOn 1000", "freq 1000", "muteOff 1000"}));
    EXPECT_FALSE(dlg.GetMuteSend());

    log.clear();
    dlg.FreqTimerTimer();
    EXPECT_EQ(log, (EventLog{"freq 2000"}));

    log.clear();
    dlg.FrequenzDownTrigger();
    EXPECT_EQ(log, (EventLog{"muteOn 5000", "freq 5000", "muteOff 5000"}));
    EXPECT_EQ(dlg.Richtung, D::rDown);
    dlg.FreqTimerTimer();
    EXPECT_EQ(dlg.Frequenz, 4000);
}

TEST_F(FreqController, ManualMuteAtALimitIsNotUndoneByStepping) {
    dlg.EndeModus = D::emStumm;
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 100;
    dlg.fo = 1100;
    dlg.FrequenzUpTrigger();
    EXPECT_EQ(log, (EventLog{"muteOn 1100", "freq 1100"}));
    EXPECT_FALSE(dlg.GetMuteSend()); // every trigger clears the latch
    log.clear();
    dlg.FrequenzDownTrigger();
    EXPECT_EQ(log, (EventLog{"freq 1000"}));
}

TEST_F(FreqController, TriggersByModeAndEndMode) {
    const struct {
        int modus, endeModus;
        bool up;
        EventLog expected;
        D::TfRichtung richtung;
    } cases[] = {
        {D::fmManuell, D::emAnhalten, true, {"freq 1100"}, D::rUp},
        {D::fmManuell, D::emAnhalten, false, {"freq 900"}, D::rDown},
        {D::fmAutomatisch, D::emAnhalten, true, {"freq 200"}, D::rUp},
        {D::fmAutomatisch, D::emAnhalten, false, {"freq 5000"}, D::rDown},
        {D::fmAutomatisch, D::emNeu, true, {"freq 1100"}, D::rUp},
        {D::fmAutomatisch, D::emNeu, false, {"freq 900"}, D::rDown},
        {D::fmAutomatisch, D::emUmkehren, true, {"freq 1100"}, D::rUp},
        {D::fmAutomatisch, D::emUmkehren, false, {"freq 900"}, D::rDown},
        {D::fmAutomatisch, 7, true, {}, D::rUp}, // an unknown end mode only turns
        {2, D::emAnhalten, true, {}, D::rUp},    // an unknown mode only turns
        {200, D::emStumm, false, {}, D::rDown},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "modus " << c.modus << " ende " << c.endeModus << (c.up ? " up" : " down"));
        D d;
        EventLog l;
        Hook(d, l);
        d.Modus = static_cast<D::TFModus>(c.modus);
        d.EndeModus = static_cast<D::TFEndeModus>(c.endeModus);
        d.Schrittweite = D::swfest;
        d.Wert = 100;
        d.fu = 200;
        d.fo = 5000;
        d.Richtung = c.up ? D::rDown : D::rUp;
        c.up ? d.FrequenzUpTrigger() : d.FrequenzDownTrigger();
        EXPECT_EQ(l, c.expected);
        EXPECT_EQ(d.Richtung, c.richtung);
    }
}

TEST_F(FreqController, TicksStepOnlyInSteppedMode) {
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 100;
    for (int i = 0; i < 5; ++i)
        dlg.FreqTimerTimer();
    dlg.Modus = static_cast<D::TFModus>(3);
    dlg.FreqTimerTimer();
    EXPECT_EQ(dlg.Frequenz, 1000);
    EXPECT_TRUE(log.empty());

    dlg.Modus = D::fmAutomatisch;
    dlg.Richtung = static_cast<D::TfRichtung>(2); // neither direction
    dlg.FreqTimerTimer();
    EXPECT_TRUE(log.empty());
}

TEST_F(FreqController, ReversingSweepRunsBetweenTheLimits) {
    dlg.Modus = D::fmAutomatisch;
    dlg.EndeModus = D::emUmkehren;
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 100;
    dlg.fu = 1000;
    dlg.fo = 1300;
    dlg.Frequenz = 1100;
    std::vector<int> seen;
    std::vector<D::TfRichtung> dirs;
    dlg.OnFreqChange = [&](D* s) {
        seen.push_back(s->Frequenz);
        dirs.push_back(s->Richtung);
    };
    for (int i = 0; i < 8; ++i)
        dlg.FreqTimerTimer();
    EXPECT_EQ(seen, (std::vector<int>{1200, 1300, 1300, 1200, 1100, 1000, 1000, 1100}));
    EXPECT_EQ(dirs[1], D::rUp);
    EXPECT_EQ(dirs[2], D::rDown);
    EXPECT_EQ(dirs[6], D::rUp);
}

TEST_F(FreqController, HeldSweepKeepsReportingTheLimit) {
    dlg.Modus = D::fmAutomatisch;
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 100;
    dlg.fo = 1100;
    for (int i = 0; i < 3; ++i)
        dlg.FreqTimerTimer();
    EXPECT_EQ(log, (EventLog{"freq 1100", "freq 1100", "freq 1100"}));
}

TEST_F(FreqController, RealTimerStepsTheSweep) {
    dlg.Modus = D::fmAutomatisch;
    dlg.Schrittweite = D::swfest;
    dlg.Wert = 10;
    dlg.FreqTimer.SetInterval(5);
    EXPECT_TRUE(PumpUntil([&] { return log.size() >= 3; }, 5000));
    EXPECT_EQ(log[0], "freq 1010");
    EXPECT_EQ(log[2], "freq 1030");
}

TEST_F(FreqController, TimerRunsOnlyWhenOnWithAPositiveInterval) {
    dlg.Modus = D::fmAutomatisch;
    dlg.Schrittweite = D::swfest;
    dlg.FreqTimer.SetInterval(0);
    EXPECT_EQ(dlg.FreqTimer.Interval(), 0);
    EXPECT_FALSE(dlg.FreqTimer.Active());
    PumpEvents(30);
    EXPECT_TRUE(log.empty()); // a zero-interval timer would have ticked on every pass
    dlg.FreqTimer.SetInterval(-5);
    EXPECT_FALSE(dlg.FreqTimer.Active());
    dlg.FreqTimer.SetInterval(200);
    EXPECT_TRUE(dlg.FreqTimer.Active());

    dlg.FreqTimer.SetEnabled(false);
    EXPECT_FALSE(dlg.FreqTimer.Active());
    dlg.FreqTimer.SetInterval(300);
    EXPECT_FALSE(dlg.FreqTimer.Active());
    EXPECT_FALSE(dlg.FreqTimer.Enabled());
    dlg.FreqTimer.SetEnabled(true);
    EXPECT_TRUE(dlg.FreqTimer.Active());
    EXPECT_EQ(dlg.FreqTimer.Interval(), 300);
}

TEST_F(FreqController, CopySetupValuesTakesOverSettingsAndState) {
    D source;
    source.Modus = D::fmAutomatisch;
    source.Signal = static_cast<D::TfSignal>(9); // copied as it is
    source.Wert = 3;
    source.Schrittweite = D::swQuinte;
    source.fu = 50;
    source.fo = 800;
    source.EndeModus = D::emUmkehren;
    source.Frequenz = 900; // outside its own limits: the receiver corrects it
    source.Richtung = D::rUp;
    source.FreqTimer.SetInterval(2500);
    EventLog sourceLog;
    Hook(source, sourceLog);

    dlg.CopySetupValues(source);
    EXPECT_EQ(dlg.Modus, D::fmAutomatisch);
    EXPECT_EQ(dlg.Signal, 9);
    EXPECT_EQ(dlg.Wert, 3);
    EXPECT_EQ(dlg.Schrittweite, D::swQuinte);
    EXPECT_EQ(dlg.fu, 50);
    EXPECT_EQ(dlg.fo, 800);
    EXPECT_EQ(dlg.EndeModus, D::emUmkehren);
    EXPECT_EQ(dlg.Frequenz, 800);
    EXPECT_EQ(dlg.Richtung, D::rDown); // toggled by the correction
    EXPECT_EQ(dlg.FreqTimer.Interval(), 2500);
    EXPECT_EQ(log, (EventLog{"freq 800", "mode 800"}));
    EXPECT_TRUE(sourceLog.empty());
    EXPECT_EQ(source.Frequenz, 900);
}

TEST_F(FreqController, CopySetupValuesLeavesTheMuteLatch) {
    D source;
    source.OnMuteOn = [](D*) {};
    source.EndeModus = D::emStumm;
    source.ChangeFrequenz(20000);
    ASSERT_TRUE(source.GetMuteSend());
    source.EndeModus = D::emAnhalten;
    dlg.CopySetupValues(source);
    EXPECT_FALSE(dlg.GetMuteSend());

    dlg.EndeModus = D::emStumm;
    dlg.ChangeFrequenz(1);
    ASSERT_TRUE(dlg.GetMuteSend());
    D fresh;
    dlg.CopySetupValues(fresh);
    EXPECT_TRUE(dlg.GetMuteSend());
}

TEST_F(FreqController, CopyOntoItselfIsHarmless) {
    dlg.Modus = D::fmAutomatisch;
    dlg.Wert = 7;
    dlg.Schrittweite = D::swTerz;
    dlg.fu = 10;
    dlg.fo = 900;
    dlg.Frequenz = 450;
    dlg.Richtung = D::rDown;
    dlg.FreqTimer.SetInterval(700);
    dlg.CopySetupValues(dlg);
    EXPECT_EQ(dlg.Modus, D::fmAutomatisch);
    EXPECT_EQ(dlg.Wert, 7);
    EXPECT_EQ(dlg.Schrittweite, D::swTerz);
    EXPECT_EQ(dlg.fu, 10);
    EXPECT_EQ(dlg.fo, 900);
    EXPECT_EQ(dlg.Frequenz, 450);
    EXPECT_EQ(dlg.Richtung, D::rDown);
    EXPECT_EQ(dlg.FreqTimer.Interval(), 700);
    EXPECT_TRUE(dlg.FreqTimer.Active());
    EXPECT_EQ(log, (EventLog{"freq 450", "mode 450"}));
}

} // namespace
