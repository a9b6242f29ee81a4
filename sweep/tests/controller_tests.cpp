// What both controllers do alike, run on each: the end modes, the mute latch, the triggers, the
// timer and the copy. Each controller's numbers are in its table below.
#include "sweep/tests/EventLog.h"
#include "testing/TestSupport.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// One step up from start and one back down. unit is a plain int so that one row type serves both
// controllers and can carry values outside their lists, such as 255.
struct TUnitCase {
    int unit, wert, start, up, downFromUp;
};
// A source whose value lies outside its own limits, and what the receiver makes of it.
struct TCopyCase {
    // The source's settings and state. copiedValue and copiedRichtung are kept apart because the
    // receiver applies the copied limits to the copied value, which may also turn the direction.
    int wert, unit, lower, upper, endeModus, value;
    TSweep::TRichtung richtung;
    int interval, copiedValue;
    TSweep::TRichtung copiedRichtung;
    EventLog log;
};
// One value put through Change and what comes out. toggled means that Richtung has left its
// initial rUp; mute means that the latch is closed and that muteOn precedes the change in the log.
struct TLimitCase {
    int endeModus, in, out;
    bool toggled, mute;
};
// Rows for a lower limit above the upper one, where a single value can violate both at once; out
// and richtung show the outcome of the corrections in sequence.
struct TCrossedCase {
    int endeModus, in, out;
    TSweep::TRichtung richtung;
};
// expected is the complete log, empty where the trigger sets the direction but moves nothing.
// richtung is the direction afterwards, which a turn at a limit may have reversed again.
struct TTriggerCase {
    int modus, endeModus;
    bool up;
    EventLog expected;
    TSweep::TRichtung richtung;
};

// Declared without a body, so a controller that lacks its own table fails to compile as soon as a
// test uses it.
template <class C> struct Sweep;

template <> struct Sweep<TFreq_Dlg> {
    using C = TFreq_Dlg;
    // Returns a reference, so a test can place the value, even past a limit, without a correction
    // or a notification. Change below is the route that applies the limits and reports.
    static int32_t& Value(C& d) { return d.Frequenz; }
    static int32_t& Lower(C& d) { return d.fu; }
    static int32_t& Upper(C& d) { return d.fo; }
    static TStepTimer& Timer(C& d) { return d.FreqTimer; }
    static void Change(C& d, int32_t v) { d.ChangeFrequenz(v); }
    static void Up(C& d) { d.FrequenzUpTrigger(); }
    static void Down(C& d) { d.FrequenzDownTrigger(); }
    static void Tick(C& d) { d.FreqTimerTimer(); }
    // Must match the text that Hook logs for OnFreqChange, blank included, or the comparisons with
    // the log fail.
    static std::string Changed(int v) { return "freq " + std::to_string(v); }
    // The mute goes out before the value is put back on the limit.
    static constexpr bool MutesPastTheLimit = true;

    // These literals are independent of the constants in TFreqPolicy, so changing a default there
    // fails DefaultsAfterCreation until this table follows.
    struct {
        int wert;
        C::TSchrittweite unit;
        int lower, upper;
        const char* title;
    } static constexpr Defaults{1, C::swProzent, 1, 20000, "Generator-Setup"};

    // Down from 1116 by 10 percent, the step is 1116 * 10 / 110 = 101.45, and 1014.55 rounds to
    // 1015. The rows stay inside the default limits 1 to 20000, so no correction alters a result.
    static constexpr TUnitCase Units[] = {
        {C::swfest, 100, 1000, 1100, 1000},
        {C::swProzent, 10, 1000, 1100, 1000},
        {C::swProzent, 10, 5, 6, 5},          // step raised to 1 Hz both ways
        {C::swProzent, 10, 1015, 1116, 1015}, // 1116.5 rounds to the even neighbour
        {C::swPromille, 10, 1000, 1010, 1000},
        {C::swPromille, 1, 500, 501, 500},
        {C::swHalbton, 1, 1000, 1067, 1000},
        {C::swHalbton, 2, 1000, 2133, 1000}, // W multiplies the ratio: 32/15
        {C::swGanzton, 1, 1000, 1125, 1000},
        {C::swTerz, 1, 1000, 1250, 1000},
        {C::swQuinte, 1, 1000, 1500, 1000},
        {C::swOktave, 1, 1000, 2000, 1000},
        {C::swOktave, 3, 1000, 6000, 1000},
        {8, 5, 1000, 1005, 1000}, // outside the list: fixed Hz
        {255, 5, 1000, 1005, 1000},
    };

    static constexpr int LimitLower = 100, LimitUpper = 500;
    // At the limit itself emNeu, emAnhalten and emUmkehren leave the value alone and act only past
    // it: 501 goes to 100 with emNeu, to 500 with emAnhalten, and to 500 with a turn with
    // emUmkehren. emStumm already mutes at 500. End modes 4 and 255 apply no limit, so even -7
    // passes.
    static constexpr TLimitCase Limits[] = {
        {C::emNeu, 100, 100, false, false},
        {C::emNeu, 99, 500, false, false},
        {C::emNeu, 500, 500, false, false},
        {C::emNeu, 501, 100, false, false},
        {C::emAnhalten, 100, 100, false, false},
        {C::emAnhalten, 99, 100, false, false},
        {C::emAnhalten, 500, 500, false, false},
        {C::emAnhalten, 501, 500, false, false},
        {C::emUmkehren, 100, 100, false, false},
        {C::emUmkehren, 99, 100, true, false},
        {C::emUmkehren, 500, 500, false, false},
        {C::emUmkehren, 501, 500, true, false},
        {C::emStumm, 101, 101, false, false},
        {C::emStumm, 499, 499, false, false},
        {C::emStumm, 100, 100, false, true},
        {C::emStumm, 99, 100, false, true},
        {C::emStumm, 500, 500, false, true},
        {C::emStumm, 501, 500, false, true},
        {4, 99, 99, false, false},
        {4, 501, 501, false, false},
        {255, -7, -7, false, false},
    };

    static constexpr int CrossedLower = 500, CrossedUpper = 100;
    // The lower limit is tested first. With emNeu, 300 is below 500 and wraps to the upper limit
    // 100, where the second test no longer applies; 600 exceeds only the upper limit and wraps to
    // 500. With emUmkehren, 300 goes to 500 and then to 100, and the two turns cancel out.
    static constexpr TCrossedCase Crossed[] = {
        {C::emAnhalten, 300, 100, C::rUp}, // raised to fu, then held at fo
        {C::emNeu, 300, 100, C::rUp},      {C::emNeu, 600, 500, C::rUp},
        {C::emUmkehren, 300, 100, C::rUp}, // toggled twice
        {C::emStumm, 300, 100, C::rUp},
    };

    // A sweep in fixed steps of wert that reaches the upper limit on its second tick (secondTick:
    // the value before the limit).
    struct {
        // 3000 steps to 4000 and then 5000, which leaves ten of the 12 ticks pushing against the
        // limit. upFromLower is 1000 + 1000, downFromUpper is 5000 - 1000.
        int wert, lower, upper, start, ticks, firstTick, secondTick, upFromLower, downFromUpper;
    } static constexpr SteppedMute{1000, 1000, 5000, 3000, 12, 4000, 5000, 2000, 4000};

    // From the default value, one fixed step of wert up lands on upper.
    struct {
        // 1000 + 100 lands exactly on the limit, so muteOn carries the same number whichever of
        // mute and clamp comes first.
        int wert, upper;
    } static constexpr ManualMute{100, 1100};

    // From 1000 a step of 100 gives 1100 or 900, well away from 200 and 5000, so the log tells a
    // step from a restart at a limit.
    static constexpr int TriggerWert = 100, TriggerLower = 200, TriggerUpper = 5000;
    // In stepped mode emAnhalten restarts the sweep, up from the lower limit or down from the
    // upper one, while emNeu and emUmkehren step on from the current value. The table is const
    // rather than constexpr because its rows own strings in vectors.
    static inline const TTriggerCase Triggers[] = {
        {C::fmManuell, C::emAnhalten, true, {"freq 1100"}, C::rUp},
        {C::fmManuell, C::emAnhalten, false, {"freq 900"}, C::rDown},
        {C::fmAutomatisch, C::emAnhalten, true, {"freq 200"}, C::rUp},
        {C::fmAutomatisch, C::emAnhalten, false, {"freq 5000"}, C::rDown},
        {C::fmAutomatisch, C::emNeu, true, {"freq 1100"}, C::rUp},
        {C::fmAutomatisch, C::emNeu, false, {"freq 900"}, C::rDown},
        {C::fmAutomatisch, C::emUmkehren, true, {"freq 1100"}, C::rUp},
        {C::fmAutomatisch, C::emUmkehren, false, {"freq 900"}, C::rDown},
        {C::fmAutomatisch, 7, true, {}, C::rUp}, // an unknown end mode only turns
        {2, C::emAnhalten, true, {}, C::rUp},    // an unknown mode only turns
        {200, C::emStumm, false, {}, C::rDown},
    };

    // A fixed step of wert down from the default value, on a tick.
    struct {
        int wert, down;
    } static constexpr TickDown{100, 900};

    // The first and the third tick of a real timer in fixed steps of wert.
    struct {
        // 1000 + 10 after the first tick and 1000 + 3 * 10 after the third, both inside the
        // default limits.
        int wert, first, third;
    } static constexpr RealTimer{10, 1010, 1030};

    // Where the source sets its latch, and where the receiver sets its own.
    struct {
        // This controller's default upper and lower limits, at which emStumm closes the latch.
        int sourceAt, receiverAt;
    } static constexpr Latch{20000, 1};

    // The correction toggles the direction.
    static inline const TCopyCase Copy{.wert = 3,
                                       .unit = C::swQuinte,
                                       .lower = 50,
                                       .upper = 800,
                                       .endeModus = C::emUmkehren,
                                       .value = 900,
                                       .richtung = C::rUp,
                                       .interval = 2500,
                                       .copiedValue = 800,
                                       .copiedRichtung = C::rDown,
                                       .log = {"freq 800", "mode 800"}};
};

// Offers the same names as the frequency table, because each test body is compiled against both.
// Fixed steps here are percent of full scale: a wert of 10 moves the level by 6554, not by 10.
template <> struct Sweep<TPegel_Dlg> {
    using C = TPegel_Dlg;
    static int32_t& Value(C& d) { return d.Pegel; }
    static int32_t& Lower(C& d) { return d.pu; }
    static int32_t& Upper(C& d) { return d.po; }
    static TStepTimer& Timer(C& d) { return d.PegelTimer; }
    static void Change(C& d, int32_t v) { d.ChangePegel(v); }
    static void Up(C& d) { d.PegelUpTrigger(); }
    static void Down(C& d) { d.PegelDownTrigger(); }
    static void Tick(C& d) { d.PegelTimerTimer(); }
    static std::string Changed(int v) { return "pegel " + std::to_string(v); }
    // The level is put on the limit before the mute goes out.
    static constexpr bool MutesPastTheLimit = false;

    struct {
        int wert;
        C::TSchrittweite unit;
        int lower, upper;
        const char* title;
    } static constexpr Defaults{10, C::swfest, 0, 65535, "Pegel-Setup"};

    // Back from 1655 by 10 percent, the step of 150.45 is raised to 655.35, and 999.65 rounds to
    // 1000. From 44000 the step is 44000 * 10 / 110 = 4000. Rows outside the list still expect two
    // notifications, both with 1000.
    static constexpr TUnitCase Units[] = {
        {C::swfest, 10, 1000, 7554, 1000}, // 1000 + rnd(6553.5)
        {C::swfest, 1, 1000, 1655, 1000},
        {C::swProzent, 10, 1000, 1655, 1000}, // a step of 100 raised to 655.35
        {C::swProzent, 10, 40000, 44000, 40000},
        {C::swPromille, 100, 40000, 44000, 40000},
        {C::swPromille, 10, 1000, 1655, 1000},
        {3, 10, 1000, 1000, 1000}, // outside the list: no step
        {255, 10, 1000, 1000, 1000},
    };

    static constexpr int LimitLower = 1000, LimitUpper = 9000;
    // The end modes act as they do for the frequency. The row with 70000 shows that an end mode
    // outside the list does not even hold the level to full scale.
    static constexpr TLimitCase Limits[] = {
        {C::emNeu, 1000, 1000, false, false},
        {C::emNeu, 999, 9000, false, false},
        {C::emNeu, 9000, 9000, false, false},
        {C::emNeu, 9001, 1000, false, false},
        {C::emAnhalten, 1000, 1000, false, false},
        {C::emAnhalten, 999, 1000, false, false},
        {C::emAnhalten, 9000, 9000, false, false},
        {C::emAnhalten, 9001, 9000, false, false},
        {C::emUmkehren, 1000, 1000, false, false},
        {C::emUmkehren, 999, 1000, true, false},
        {C::emUmkehren, 9000, 9000, false, false},
        {C::emUmkehren, 9001, 9000, true, false},
        {C::emStumm, 1001, 1001, false, false},
        {C::emStumm, 8999, 8999, false, false},
        {C::emStumm, 1000, 1000, false, true},
        {C::emStumm, 999, 1000, false, true},
        {C::emStumm, 9000, 9000, false, true},
        {C::emStumm, 9001, 9000, false, true},
        {4, 999, 999, false, false},
        {4, 70000, 70000, false, false},
    };

    static constexpr int CrossedLower = 40000, CrossedUpper = 20000;
    // 30000 is below 40000 and is raised to it, then exceeds 20000 and is held there.
    static constexpr TCrossedCase Crossed[] = {
        {C::emAnhalten, 30000, 20000, C::rUp}, // ends at the upper when held
    };

    struct {
        // With a step of 6554, 20000 goes to 26554 and then to 33108, which is past 30000 and is
        // put back before muteOn reports it. upFromLower is 1000 + 6554, downFromUpper is 30000 -
        // 6554.
        int wert, lower, upper, start, ticks, firstTick, secondTick, upFromLower, downFromUpper;
    } static constexpr SteppedMute{10, 1000, 30000, 20000, 10, 26554, 33108, 7554, 23446};

    struct {
        // 1000 + 6554 is exactly the limit.
        int wert, upper;
    } static constexpr ManualMute{10, 7554};

    static constexpr int TriggerWert = 10, TriggerLower = 500, TriggerUpper = 50000;
    // Down from 1000 gives -5554, below the lower limit 500. emAnhalten holds the level there;
    // emUmkehren puts it there and turns, so a down trigger ends with rUp.
    static inline const TTriggerCase Triggers[] = {
        {C::pmManuell, C::emStumm, true, {"pegel 7554"}, C::rUp},
        {C::pmManuell, C::emAnhalten, false, {"pegel 500"}, C::rDown}, // held at pu
        {C::pmAutomatisch, C::emAnhalten, true, {"pegel 500"}, C::rUp},
        {C::pmAutomatisch, C::emAnhalten, false, {"pegel 50000"}, C::rDown},
        {C::pmAutomatisch, C::emNeu, true, {"pegel 7554"}, C::rUp},
        {C::pmAutomatisch, C::emUmkehren, false, {"pegel 500"}, C::rUp}, // turned at pu
        {C::pmAutomatisch, 6, true, {}, C::rUp},
        {5, C::emAnhalten, false, {}, C::rDown},
    };

    struct {
        // 1000 - 6554 is negative, so the default emAnhalten holds the level at 0.
        int wert, down;
    } static constexpr TickDown{10, 0};

    struct {
        // The step of 655.35 is rounded to 655 before it is added, so no fraction builds up: 1655,
        // 2310, 2965.
        int wert, first, third;
    } static constexpr RealTimer{1, 1655, 2965};

    struct {
        // The default limits again, but here the source sits on the lower one and the receiver on
        // the upper one.
        int sourceAt, receiverAt;
    } static constexpr Latch{0, 65535};

    // The value wraps to the lower limit.
    static inline const TCopyCase Copy{.wert = 25,
                                       .unit = C::swPromille,
                                       .lower = 100,
                                       .upper = 30000,
                                       .endeModus = C::emNeu,
                                       .value = 40000,
                                       .richtung = C::rDown,
                                       .interval = 300,
                                       .copiedValue = 100,
                                       .copiedRichtung = C::rDown,
                                       .log = {"pegel 100"}};
};

// GoogleTest builds a new fixture for each test, so dlg starts from its defaults, with its
// notifications hooked and the log empty.
template <class C> class SweepController : public LoggedController<C> {
protected:
    // Fixed steps of wert in stepped mode.
    void Stepped(int wert) {
        // Writing the settings directly fires no notification, so the log still begins with the
        // first tick.
        this->dlg.Modus = C::Stepped;
        this->dlg.Schrittweite = C::swfest;
        this->dlg.Wert = wert;
    }
    // What the mute notification sees at a limit: the value past it, or the limit itself.
    static int MutedAt(int in, int limit) { return Sweep<C>::MutesPastTheLimit ? in : limit; }
};

using Controllers = ::testing::Types<TFreq_Dlg, TPegel_Dlg>;
// Runs each test below once per listed controller. Adding a controller takes an entry in the list,
// a Sweep specialization and a Hook overload.
TYPED_TEST_SUITE(SweepController, Controllers);

TYPED_TEST(SweepController, DefaultsAfterCreation) {
    using C = TypeParam;
    using S = Sweep<C>;
    // The this-> is required: dlg belongs to a base class that depends on the template parameter,
    // where an unqualified name is not looked up.
    C& d = this->dlg;
    EXPECT_EQ(d.Modus, C::Manual);
    EXPECT_EQ(d.Wert, S::Defaults.wert);
    EXPECT_EQ(d.Schrittweite, S::Defaults.unit);
    EXPECT_EQ(S::Lower(d), S::Defaults.lower);
    EXPECT_EQ(S::Upper(d), S::Defaults.upper);
    EXPECT_EQ(d.EndeModus, C::emAnhalten);
    EXPECT_EQ(S::Value(d), 1000);
    EXPECT_EQ(d.Richtung, C::rUp);
    EXPECT_FALSE(d.GetMuteSend());
    EXPECT_EQ(S::Timer(d).Interval(), 1000);
    // The timer runs from creation although the mode is manual; its ticks do nothing until the
    // mode is Stepped.
    EXPECT_TRUE(S::Timer(d).Active());
    EXPECT_EQ(d.windowTitle(), S::Defaults.title);
}

// The step down starts from the rounded result of the step up, so the rounding of both must cancel
// out within one round trip.
TYPED_TEST(SweepController, StepUpAndBackDownInEveryUnit) {
    using S = Sweep<TypeParam>;
    auto& d = this->dlg;
    for (const auto& c : S::Units) {
        SCOPED_TRACE(testing::Message()
                     << "unit " << c.unit << " W " << c.wert << " from " << c.start);
        d.Schrittweite = static_cast<decltype(d.Schrittweite)>(c.unit);
        d.Wert = c.wert;
        // Placed directly, so a row does not depend on the value that the row before it left
        // behind.
        S::Value(d) = c.start;
        this->log.clear();
        d.StepUp();
        EXPECT_EQ(S::Value(d), c.up);
        d.StepDown();
        EXPECT_EQ(S::Value(d), c.downFromUp);
        // A step is reported even when the value stays the same, as with a level unit outside the
        // list.
        EXPECT_EQ(this->log, (EventLog{S::Changed(c.up), S::Changed(c.downFromUp)}));
    }
}

TYPED_TEST(SweepController, ApplyLimitsAtAndPastBothLimits) {
    using C = TypeParam;
    using S = Sweep<C>;
    for (const auto& c : S::Limits) {
        SCOPED_TRACE(testing::Message() << "mode " << c.endeModus << " in " << c.in);
        // A new controller for each row, because Richtung and the mute latch would otherwise carry
        // over from the row before.
        C d;
        EventLog l;
        Hook(d, l);
        // Writing a limit corrects nothing by itself; the limits take effect when Change applies
        // them.
        S::Lower(d) = S::LimitLower;
        S::Upper(d) = S::LimitUpper;
        d.EndeModus = static_cast<decltype(d.EndeModus)>(c.endeModus);
        S::Change(d, c.in);
        EXPECT_EQ(S::Value(d), c.out);
        EXPECT_EQ(d.Richtung, c.toggled ? C::rDown : C::rUp);
        EXPECT_EQ(d.GetMuteSend(), c.mute);
        EventLog expected;
        // For 501 the frequency logs "muteOn 501" and then "freq 500"; for 9001 the level logs
        // "muteOn 9000" and then "pegel 9000".
        if (c.mute) expected.push_back("muteOn " + std::to_string(this->MutedAt(c.in, c.out)));
        expected.push_back(S::Changed(c.out));
        EXPECT_EQ(l, expected);
    }
}

// Crossed limits are accepted as they stand, and nothing swaps them. Testing the upper limit
// before the lower one in the engine would change these results.
TYPED_TEST(SweepController, LowerLimitAboveUpperFollowsTheOrderOfTests) {
    using C = TypeParam;
    using S = Sweep<C>;
    for (const auto& c : S::Crossed) {
        SCOPED_TRACE(testing::Message() << "mode " << c.endeModus << " in " << c.in);
        C d;
        int mutes = 0;
        d.OnMuteOn = [&](auto*) { ++mutes; };
        S::Lower(d) = S::CrossedLower;
        S::Upper(d) = S::CrossedUpper;
        d.EndeModus = static_cast<decltype(d.EndeModus)>(c.endeModus);
        S::Change(d, c.in);
        EXPECT_EQ(S::Value(d), c.out);
        EXPECT_EQ(d.Richtung, c.richtung);
        // With emStumm exactly one mute is expected, although 300 lies past both limits.
        EXPECT_EQ(mutes, c.endeModus == C::emStumm ? 1 : 0);
    }
}

// The latch stands for a mute that was really sent, so with no handler it must stay false at the
// limit. The change of value is reported all the same.
TYPED_TEST(SweepController, MuteWithoutNotificationLeavesTheLatchOpen) {
    using S = Sweep<TypeParam>;
    auto& d = this->dlg;
    d.OnMuteOn = nullptr;
    d.EndeModus = TypeParam::emStumm;
    S::Change(d, S::Upper(d));
    EXPECT_FALSE(d.GetMuteSend());
    EXPECT_EQ(this->log, (EventLog{S::Changed(S::Upper(d))}));
}

// Follows one sweep through the life of the latch: closed on reaching the limit, kept closed by
// further ticks, opened by a trigger. Each part starts from the state the previous one left, so
// their order matters.
TYPED_TEST(SweepController, SteppedMuteFiresOnceThenTriggerRestartsAndUnmutes) {
    using C = TypeParam;
    using S = Sweep<C>;
    constexpr auto m = S::SteppedMute;
    auto& d = this->dlg;
    EventLog& events = this->log;
    const std::string mutedAtUpper = "muteOn " + std::to_string(m.upper);
    const std::string mutedAtLower = "muteOn " + std::to_string(m.lower);
    this->Stepped(m.wert);
    d.EndeModus = C::emStumm;
    S::Lower(d) = m.lower;
    S::Upper(d) = m.upper;
    S::Value(d) = m.start;
    for (int i = 0; i < m.ticks; ++i)
        S::Tick(d);
    EXPECT_EQ(S::Value(d), m.upper);
    // Counted over the whole log, so the test does not fix how many change notifications the ticks
    // at the limit add.
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.starts_with("muteOn"); }),
              1);
    EXPECT_EQ(events[0], S::Changed(m.firstTick));
    EXPECT_EQ(events[1], "muteOn " + std::to_string(this->MutedAt(m.secondTick, m.upper)));
    EXPECT_EQ(events.back(), S::Changed(m.upper));
    EXPECT_TRUE(d.GetMuteSend());

    // Latched: restarting from the lower limit sends no second mute, only the unmute.
    events.clear();
    // With emStumm a trigger in stepped mode does not step on from the current value; it restarts
    // at the limit where its direction begins, here the lower one.
    S::Up(d);
    EXPECT_EQ(events, (EventLog{S::Changed(m.lower), "muteOff " + std::to_string(m.lower)}));
    EXPECT_FALSE(d.GetMuteSend());
    EXPECT_EQ(d.Richtung, C::rUp);

    // Cleared latch: the restart at a limit mutes first and unmutes right after.
    events.clear();
    S::Up(d);
    EXPECT_EQ(events,
              (EventLog{mutedAtLower, S::Changed(m.lower), "muteOff " + std::to_string(m.lower)}));
    EXPECT_FALSE(d.GetMuteSend());

    events.clear();
    // The restart left the value on the lower limit with the latch open. This tick moves away from
    // the limit, so neither mute nor unmute is sent.
    S::Tick(d);
    EXPECT_EQ(events, (EventLog{S::Changed(m.upFromLower)}));

    events.clear();
    // The mirror image at the upper limit. muteOn carries the limit itself for both controllers,
    // because the restart sets the value exactly there and not past it.
    S::Down(d);
    EXPECT_EQ(events,
              (EventLog{mutedAtUpper, S::Changed(m.upper), "muteOff " + std::to_string(m.upper)}));
    EXPECT_EQ(d.Richtung, C::rDown);
    EXPECT_FALSE(d.GetMuteSend());
    S::Tick(d);
    EXPECT_EQ(S::Value(d), m.downFromUpper);
}

// The mode stays at its default, manual. There a trigger steps from the current value and sends no
// muteOff, even when the step leaves the limit.
TYPED_TEST(SweepController, ManualMuteAtALimitIsNotUndoneByStepping) {
    using S = Sweep<TypeParam>;
    auto& d = this->dlg;
    d.EndeModus = TypeParam::emStumm;
    d.Schrittweite = TypeParam::swfest;
    d.Wert = S::ManualMute.wert;
    S::Upper(d) = S::ManualMute.upper;
    S::Up(d);
    const std::string limit = std::to_string(S::ManualMute.upper);
    EXPECT_EQ(this->log, (EventLog{"muteOn " + limit, S::Changed(S::ManualMute.upper)}));
    EXPECT_FALSE(d.GetMuteSend()); // every trigger clears the latch
    this->log.clear();
    S::Down(d);
    // One step back is 1000 for both controllers, and the complete log shows that no unmute went
    // out.
    EXPECT_EQ(this->log, (EventLog{S::Changed(1000)}));
}

TYPED_TEST(SweepController, TriggersByModeAndEndMode) {
    using C = TypeParam;
    using S = Sweep<C>;
    for (const auto& c : S::Triggers) {
        SCOPED_TRACE(testing::Message()
                     << "modus " << c.modus << " ende " << c.endeModus << (c.up ? " up" : " down"));
        C d;
        EventLog l;
        Hook(d, l);
        d.Modus = static_cast<decltype(d.Modus)>(c.modus);
        d.EndeModus = static_cast<decltype(d.EndeModus)>(c.endeModus);
        d.Schrittweite = C::swfest;
        d.Wert = S::TriggerWert;
        S::Lower(d) = S::TriggerLower;
        S::Upper(d) = S::TriggerUpper;
        // Faces the sweep against the trigger beforehand, so rows with an empty expected log still
        // prove that the trigger set the direction.
        d.Richtung = c.up ? C::rDown : C::rUp;
        c.up ? S::Up(d) : S::Down(d);
        EXPECT_EQ(l, c.expected);
        EXPECT_EQ(d.Richtung, c.richtung);
        EXPECT_FALSE(d.GetMuteSend());
    }
}

TYPED_TEST(SweepController, TicksStepOnlyInSteppedMode) {
    using C = TypeParam;
    using S = Sweep<C>;
    auto& d = this->dlg;
    d.Schrittweite = C::swfest;
    d.Wert = S::TickDown.wert;
    // In the default manual mode a tick must neither move the value nor report it.
    for (int i = 0; i < 5; ++i)
        S::Tick(d);
    // 3 is neither Manual nor Stepped. The enum has a fixed underlying type, so it can hold such a
    // value, and the tick must not take it for Stepped.
    d.Modus = static_cast<decltype(d.Modus)>(3);
    S::Tick(d);
    EXPECT_EQ(S::Value(d), 1000);
    EXPECT_TRUE(this->log.empty());

    d.Modus = C::Stepped;
    // Without a valid direction there is no step and no notification either, not even one that
    // repeats the old value.
    d.Richtung = static_cast<decltype(d.Richtung)>(2); // neither direction
    S::Tick(d);
    EXPECT_TRUE(this->log.empty());
    // Unlike a trigger, a tick does not choose the direction; it follows the one that is set.
    d.Richtung = C::rDown;
    S::Tick(d);
    EXPECT_EQ(this->log, (EventLog{S::Changed(S::TickDown.down)}));
}

TYPED_TEST(SweepController, RealTimerStepsTheSweep) {
    using S = Sweep<TypeParam>;
    EventLog& events = this->log;
    this->Stepped(S::RealTimer.wert);
    // Replaces the default interval of 1000 ms so that three ticks arrive quickly.
    S::Timer(this->dlg).SetInterval(5);
    // More than three ticks may have arrived by the time the wait ends, so single entries are
    // compared instead of the whole log.
    EXPECT_TRUE(PumpUntil([&] { return events.size() >= 3; }, 5000));
    EXPECT_EQ(events[0], S::Changed(S::RealTimer.first));
    EXPECT_EQ(events[2], S::Changed(S::RealTimer.third));
}

TYPED_TEST(SweepController, TimerRunsOnlyWhenOnWithAPositiveInterval) {
    using S = Sweep<TypeParam>;
    TStepTimer& timer = S::Timer(this->dlg);
    this->Stepped(1);
    // A zero interval is kept as given and reads back as 0, but the timer stops.
    timer.SetInterval(0);
    EXPECT_EQ(timer.Interval(), 0);
    EXPECT_FALSE(timer.Active());
    PumpEvents(30);
    EXPECT_TRUE(this->log.empty()); // a zero-interval timer would have ticked on every pass
    timer.SetInterval(-5);
    EXPECT_FALSE(timer.Active());
    // A positive interval is enough to start it again, because the timer was idle but never
    // switched off.
    timer.SetInterval(200);
    EXPECT_TRUE(timer.Active());

    timer.SetEnabled(false);
    EXPECT_FALSE(timer.Active());
    // While the timer is off, a new interval is stored without starting it; switching on below
    // picks up the 300.
    timer.SetInterval(300);
    EXPECT_FALSE(timer.Active());
    EXPECT_FALSE(timer.Enabled());
    timer.SetEnabled(true);
    EXPECT_TRUE(timer.Active());
    EXPECT_EQ(timer.Interval(), 300);
}

TYPED_TEST(SweepController, CopySetupValuesLeavesTheMuteLatch) {
    using C = TypeParam;
    using S = Sweep<C>;
    auto& d = this->dlg;
    C source;
    // Even an empty handler matters: without one the latch would stay open and the assertion below
    // would fail.
    source.OnMuteOn = [](auto*) {};
    source.EndeModus = C::emStumm;
    S::Change(source, S::Latch.sourceAt);
    ASSERT_TRUE(source.GetMuteSend());
    // The source still sits on its limit. If emStumm were copied along, the receiver would mute
    // when it applies the limits and close its own latch, which would hide whether the latch had
    // been copied.
    source.EndeModus = C::emAnhalten;
    d.CopySetupValues(source);
    EXPECT_FALSE(d.GetMuteSend());

    d.EndeModus = C::emStumm;
    S::Change(d, S::Latch.receiverAt);
    ASSERT_TRUE(d.GetMuteSend());
    // A source with default settings and an open latch, which must not overwrite the closed latch
    // of the receiver.
    C fresh;
    d.CopySetupValues(fresh);
    EXPECT_TRUE(d.GetMuteSend());
}

TYPED_TEST(SweepController, CopySetupValuesTakesOverSettingsAndState) {
    using C = TypeParam;
    using S = Sweep<C>;
    const TCopyCase& c = S::Copy;
    auto& d = this->dlg;
    C source;
    source.Modus = C::Stepped;
    source.Wert = c.wert;
    source.Schrittweite = static_cast<decltype(source.Schrittweite)>(c.unit);
    S::Lower(source) = c.lower;
    S::Upper(source) = c.upper;
    source.EndeModus = static_cast<decltype(source.EndeModus)>(c.endeModus);
    // Placed directly, so the source keeps a value outside its limits; Change would have corrected
    // it before the copy.
    S::Value(source) = c.value;
    source.Richtung = c.richtung;
    S::Timer(source).SetInterval(c.interval);
    EventLog sourceLog;
    // Hooked too, to prove that a copy sends notifications from the receiver only.
    Hook(source, sourceLog);

    d.CopySetupValues(source);
    EXPECT_EQ(d.Modus, C::Stepped);
    EXPECT_EQ(d.Wert, c.wert);
    EXPECT_EQ(d.Schrittweite, c.unit);
    EXPECT_EQ(S::Lower(d), c.lower);
    EXPECT_EQ(S::Upper(d), c.upper);
    EXPECT_EQ(d.EndeModus, c.endeModus);
    EXPECT_EQ(S::Value(d), c.copiedValue);
    EXPECT_EQ(d.Richtung, c.copiedRichtung);
    EXPECT_EQ(S::Timer(d).Interval(), c.interval);
    EXPECT_EQ(this->log, c.log);
    EXPECT_TRUE(sourceLog.empty());
    // The correction happens in the receiver alone: the source still holds 900 or 40000.
    EXPECT_EQ(S::Value(source), c.value);

    // Onto itself: nothing changes, and the notifications fire again.
    this->log.clear();
    // The value now lies exactly on a limit, where emUmkehren does not turn and emNeu does not
    // wrap, so applying the limits again changes nothing.
    d.CopySetupValues(d);
    EXPECT_EQ(S::Value(d), c.copiedValue);
    EXPECT_EQ(d.Wert, c.wert);
    EXPECT_EQ(S::Timer(d).Interval(), c.interval);
    EXPECT_EQ(this->log, c.log);
}

} // namespace
