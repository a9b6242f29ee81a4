/*
 * Drives the frequency controller without showing its window: the tests set public fields on the
 * fixture's dlg, move it with StepUp, StepDown or a direct FreqTimerTimer call, and read the
 * fields back. The fixture's log holds the reports in order, so comparing it whole also catches a
 * missing or doubled report. Calling the timer handler by hand keeps the sweeps independent of
 * real time.
 */
#include "sweep/tests/EventLog.h"

#include <gtest/gtest.h>

namespace {

using D = TFreq_Dlg;

using FreqController = LoggedController<D>;

// The rest of the defaults are checked for both controllers alike.
TEST_F(FreqController, WaveformDefaultsToSine) {
    EXPECT_EQ(dlg.Signal, D::sSine);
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
    // 0 / 0 is not a number, so it has no end to saturate to; the expected result is 0.
    dlg.Frequenz = 0;
    dlg.StepDown(); // 0 / 0
    EXPECT_EQ(dlg.Frequenz, 0);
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
    dlg.OnFreqChange = [&](TFreqSweep* s) {
        seen.push_back(s->Frequenz);
        dirs.push_back(s->Richtung);
    };
    for (int i = 0; i < 8; ++i)
        dlg.FreqTimerTimer();
    // Landing on 1300 exactly does not turn the sweep. The next tick would give 1400, so 1300 is
    // reported a second time and the direction flips; 1000 shows twice for the same reason.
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

// The rest of the copy is checked for both controllers alike.
TEST_F(FreqController, CopySetupValuesTakesOverTheWaveform) {
    D source;
    source.Signal = static_cast<D::TfSignal>(9); // copied as it is
    dlg.CopySetupValues(source);
    EXPECT_EQ(dlg.Signal, 9);
    EXPECT_EQ(log, (EventLog{"freq 1000", "mode 1000"}));
}

TEST_F(FreqController, CopyOntoItselfIsHarmless) {
    // Wert, unit, fo, Frequenz and interval differ from their defaults, so a copy that reset its
    // target before reading the source would show here.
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
