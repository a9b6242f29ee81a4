/*
 * Checks how the level controller applies its limits on a scale whose full level is 65535, and
 * that a held level is still reported.
 */
#include "sweep/tests/EventLog.h"

#include <gtest/gtest.h>

namespace {

using P = TPegel_Dlg;

using PegelController = LoggedController<P>;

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
    // 1010 less about 6554 falls below 1000, so the level jumps to 60000 exactly, without carrying
    // the overshoot over.
    dlg.StepDown(); // a fixed step of 10 % of full scale
    EXPECT_EQ(dlg.Pegel, 60000);
    dlg.Pegel = 1050;
    dlg.ChangePegel(dlg.Pegel - 66); // the 0.1 % push area
    EXPECT_EQ(dlg.Pegel, 60000);
}

} // namespace
