#include "sweep/tests/EventLog.h"

#include <gtest/gtest.h>

namespace {

using P = TPegel_Dlg;

class PegelController : public ::testing::Test {
protected:
    PegelController() { Hook(dlg, log); }
    P dlg;
    EventLog log;
};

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

} // namespace
