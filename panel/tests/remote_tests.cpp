/*
 * Drives the panel through its numeric remote commands and checks what each one changes, leaves
 * alone and answers. Many tests hand a code and parameter straight to the panel, take a snapshot
 * of the model before, and compare it with one taken after. The others connect a client to the
 * panel's local socket, so framing, reply order and hang-ups are covered as well. The fixture
 * points the runtime folder at a temporary directory, which keeps the socket path private to the
 * test, and puts the environment back afterwards. Tests that address the right channel depend on
 * the chain switches, because a chained right channel is served by the left controller.
 */
#include "PanelFixture.h"

#include "remote/RemoteServer.h"
#include "testing/RemoteTestClient.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocalSocket>
#include <QSpinBox>
#include <QTimer>
#include <QtEndian>

#include <climits>
#include <optional>
#include <ostream>
#include <unistd.h>

namespace {

// The whole model and the few control states a command may touch.
struct State {
    // The number pairs are left and right of frequency in hertz, level word and attenuation. The
    // level is unsigned because it runs up to 65535.
    int32_t fl, fr;
    uint16_t pl, pr;
    int32_t dl, dr;
    bool ml, mr, flr, plr, dlr, power, changed;
    int32_t phase;
    // The right-hand entries come from the unchained right controller even while the chain is on.
    // A chained command therefore shows up in the left entries, and the right ones must stay as
    // they were.
    int fModusL, fModusR, signalL, signalR, pModusL;
    TFGMode genL, genR;
    int heldTag; // the step area pressed last
    // Equality covers each member, so a new member takes part in the comparisons at once. It also
    // needs a value at the same position in state().
    bool operator==(const State&) const = default;
};

// GoogleTest finds this operator by argument lookup and uses it to print both snapshots when an
// EXPECT_EQ on them fails.
std::ostream& operator<<(std::ostream& os, const State& s) {
    return os << "f " << s.fl << "/" << s.fr << " p " << s.pl << "/" << s.pr << " d " << s.dl << "/"
              << s.dr << " mute " << s.ml << s.mr << " chains " << s.flr << s.plr << s.dlr
              << " power " << s.power << " changed " << s.changed << " phase " << s.phase
              << " modes " << s.fModusL << s.fModusR << s.pModusL << " signals " << s.signalL
              << s.signalR << " gen " << int(s.genL) << int(s.genR);
}

// The panel of the fixture, with its remote socket in a runtime folder of the test's own.
class Remote : public PanelTest {
protected:
    void prepare() override {
        ASSERT_TRUE(runtime.isValid());
        // qgetenv returns an empty array both for an unset and for an empty variable, so this flag
        // is what lets TearDown tell the two apart.
        hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
        savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        // The socket tests connect to runtime.filePath("TZentavo"), so this folder and the name
        // set below must stay in step with the path they use.
        qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
        TZentavo::Seams.RemoteName = "TZentavo";
    }
    // The base class goes first, while the variable still names the temporary folder. The folder
    // itself lasts longer still, as runtime is only destroyed together with the fixture.
    void TearDown() override {
        PanelTest::TearDown();
        if (hadRuntime)
            qputenv("XDG_RUNTIME_DIR", savedRuntime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
    }

    // Calls the panel directly, without socket or event loop, so the effect can be checked on the
    // next line. The default parameter of 0 is for codes that don't look at it.
    int32_t cmd(uint32_t code, int32_t lParam = 0) { return panel->RemoteCommand(code, lParam); }

    // Fills State by position. Several neighbours share a type, so two swapped lines would still
    // compile and merely mislabel the values.
    State state() const {
        const TPanelUnderTest& p = *panel;
        return {p.Instrument().FrequenzL(),
                p.Instrument().FrequenzR(),
                p.Instrument().PegelL(),
                p.Instrument().PegelR(),
                p.Instrument().DaempfungL(),
                p.Instrument().DaempfungR(),
                p.Instrument().MuteL(),
                p.Instrument().MuteR(),
                p.Instrument().FLR(),
                p.Instrument().PLR(),
                p.Instrument().DLR(),
                p.Instrument().PowerOn(),
                p.Instrument().Changed,
                p.Instrument().Generator().Phase(),
                int(p.FSetupL->Modus),
                int(p.FUnchainedSetupR->Modus),
                int(p.FSetupL->Signal),
                int(p.FUnchainedSetupR->Signal),
                int(p.PSetupL->Modus),
                p.Instrument().Generator().ModusL(),
                p.Instrument().Generator().ModusR(),
                p.Instrument().HeldTag()};
    }

    // Both channels on their own controllers, with steps that are easy to count.
    void unchain() {
        // The chains come off before any value is set. With a chain on, a change in the left
        // controller reaches both channels, and the right one would not be set from its own
        // controller.
        panel->Instrument().SetFLR(false);
        panel->Instrument().SetPLR(false);
        panel->Instrument().SetDLR(false);
        for (TFreq_Dlg* f : {panel->FSetupL, panel->FUnchainedSetupR}) {
            f->Schrittweite = TFreq_Dlg::swfest;
            // A fixed step of 5 takes 1000 Hz to 1005 or 995, the values in the press table.
            f->Wert = 5;
            f->ChangeFrequenz(1000);
        }
        for (TPegel_Dlg* p : {panel->PSetupL, panel->PUnchainedSetupR}) {
            p->Schrittweite = TPegel_Dlg::swfest;
            p->Wert = 1; // rounds 655.35 to 655
            // Near the middle of the range a step either way stays clear of both ends: 32768 + 655
            // = 33423 and 32768 - 655 = 32113.
            p->ChangePegel(32768);
        }
    }

    // Removes its folder on destruction, so nothing of the socket is left behind in the user's
    // real runtime folder.
    QTemporaryDir runtime;
    bool hadRuntime = false;
    QByteArray savedRuntime;
};

// Names the one number of a State that a press is expected to change.
enum class Field { FL, FR, PL, PR, DL, DR };

// Turns a snapshot into an expectation by overwriting a single number. The rest keeps its old
// value, so a command that also touches the other channel fails the comparison.
void set(State& s, Field f, int32_t v) {
    switch (f) {
    case Field::FL:
        s.fl = v;
        break;
    case Field::FR:
        s.fr = v;
        break;
    case Field::PL:
        // The narrowing loses nothing for the levels in the table, the largest of which is 33834
        // or less and so well below 65535.
        s.pl = static_cast<uint16_t>(v);
        break;
    case Field::PR:
        s.pr = static_cast<uint16_t>(v);
        break;
    case Field::DL:
        s.dl = v;
        break;
    case Field::DR:
        s.dr = v;
        break;
    }
}

// One remote code with the area tag the panel should remember and the value its field should end
// up with. For attenuators the tag is not compared.
struct PressCase {
    uint32_t code;
    int tag;
    Field field;
    int32_t expected;
};

// Starting from 1000 Hz, level word 32768: frequency steps of 5 Hz, level steps of 655.
const PressCase pressCases[] = {
    {0, 1, Field::FL, 1005},    {1, 2, Field::FL, 995},     {2, 3, Field::FR, 1005},
    {3, 4, Field::FR, 995},     {4, 19, Field::FL, 1001},   {5, 20, Field::FL, 999},
    {6, 21, Field::FR, 1001},   {7, 22, Field::FR, 999},    {9, 23, Field::PL, 33423},
    {10, 24, Field::PL, 32113}, {11, 25, Field::PR, 33423}, {12, 26, Field::PR, 32113},
    {13, 27, Field::PL, 32834}, {14, 28, Field::PL, 32702}, {15, 29, Field::PR, 32834},
    {16, 30, Field::PR, 32702}, {18, 5, Field::DL, 0},      {19, 6, Field::DL, -3},
    {20, 7, Field::DL, -6},     {21, 8, Field::DL, -10},    {22, 9, Field::DL, -20},
    {23, 10, Field::DL, -30},   {25, 11, Field::DR, 0},     {26, 12, Field::DR, -3},
    {27, 13, Field::DR, -6},    {28, 14, Field::DR, -10},   {29, 15, Field::DR, -20},
    {30, 16, Field::DR, -30},
};

// Attenuator presses differ from step presses in two ways the tests rely on: they leave the
// remembered area alone, and they set the changed flag in automatic mode too.
bool isAttenuator(Field f) {
    return f == Field::DL || f == Field::DR;
}

// The whole list is checked after each press, not just the lamp that belongs to the code, so a
// lamp lit in the wrong area is caught too.
const char* const stepLamps[] = {
    "LUpLamp",     "LDownLamp",    "RUpLamp",     "RDownLamp",    "Plus1LampL", "Minus1LampL",
    "Plus1LampR",  "Minus1LampR",  "PUpLampL",    "PDownLampL",   "PUpLampR",   "PDownLampR",
    "PPlus1LampL", "PMinus1LampL", "PPlus1LampR", "PMinus1LampR",
};

// Expected states are built from a snapshot plus one changed number. The fine level steps move by
// 66, a tenth of a percent of 65535 (65.535) rounded up, so 32768 becomes 32834 or 32702.
TEST_F(Remote, PressCodesActLikeAClickOnTheirArea) {
    powerOn();
    unchain();
    for (const PressCase& c : pressCases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code);
        // Repeated for each case because the expected values are absolute. After code 0 the left
        // frequency is 1005, and code 1 would then give 1000 instead of 995.
        unchain();
        if (isAttenuator(c.field)) {
            // Starts from an attenuation other than the expected one, otherwise a press without
            // effect would pass. The start is -30, except for the two -30 cases, which start from
            // 0.
            const int32_t other = c.expected == -30 ? 0 : -30;
            panel->Instrument().SetDaempfungL(other);
            panel->Instrument().SetDaempfungR(other);
        }
        // Cleared after the setup calls, so a set flag afterwards can only come from the command.
        panel->Instrument().Changed = false;
        State expected = state();
        set(expected, c.field, c.expected);
        expected.changed = true; // every controller is in manual mode
        // For attenuators the expected tag stays whatever the snapshot held, which checks that
        // they don't overwrite the remembered step area.
        if (!isAttenuator(c.field)) expected.heldTag = c.tag;

        // The parameter is 1 here, while the changed flag test sends the same codes with 0: a
        // press code acts with either.
        EXPECT_EQ(cmd(c.code, 1), 0);
        EXPECT_EQ(state(), expected);
        // A press and its release: no repeat stays running, no lamp stays lit.
        EXPECT_FALSE(panel->Instrument().RepeatTimer().isActive());
        // The timer being idle is not enough: a count left over would show that the release was
        // not carried through.
        EXPECT_EQ(panel->Instrument().RepeatCount(), 0);
        for (const char* lamp : stepLamps)
            EXPECT_FALSE(lit(lamp)) << lamp;
    }
    // The step areas were remembered for the wheel, yet nothing repeats.
    const State after = state();
    // Leaves time for a forgotten repeat to fire; a single extra step would make the snapshots
    // differ.
    PumpEvents(700);
    EXPECT_EQ(state(), after);
}

// A step by hand marks the preset as changed only if its controller is in manual mode. Both
// controllers of a channel pair are switched together, so one expectation serves left and right
// codes alike.
TEST_F(Remote, ChangedFlagFollowsTheControllersModeButAttenuatorsAlwaysMark) {
    powerOn();
    unchain();
    for (bool automatic : {false, true}) {
        for (TFreq_Dlg* f : {panel->FSetupL, panel->FUnchainedSetupR})
            f->Modus = automatic ? TFreq_Dlg::fmAutomatisch : TFreq_Dlg::fmManuell;
        for (TPegel_Dlg* p : {panel->PSetupL, panel->PUnchainedSetupR})
            p->Modus = automatic ? TPegel_Dlg::pmAutomatisch : TPegel_Dlg::pmManuell;
        for (const PressCase& c : pressCases) {
            // Reset before each code, since the flag would otherwise stay set from the case before
            // and hide a missing mark.
            panel->Instrument().Changed = false;
            cmd(c.code);
            // In automatic mode the right side reduces to the attenuator test; in manual mode it
            // is true for each code.
            EXPECT_EQ(panel->Instrument().Changed, !automatic || isAttenuator(c.field))
                << "code " << c.code << (automatic ? " stepped" : " manual");
        }
    }
    // Code 4 in manual mode: one hertz up and the changed lamp blinks.
    panel->FSetupL->Modus = TFreq_Dlg::fmManuell;
    panel->FSetupL->ChangeFrequenz(440);
    panel->Instrument().Changed = false;
    // The lamp must be seen dark first. Otherwise a lamp still lit from the loop above could
    // satisfy the wait at the end.
    ASSERT_TRUE(PumpUntil([&] { return !lit("ChangedLED"); }, 1500));
    cmd(4);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 441);
    EXPECT_TRUE(PumpUntil([&] { return lit("ChangedLED"); }, 1500));
}

// The setup through unchain() works without power because it sets model and controllers directly;
// only the press codes are held back.
TEST_F(Remote, PressCodesDoNothingWithPowerOff) {
    unchain();
    ASSERT_FALSE(panel->Instrument().PowerOn());
    panel->Instrument().Changed = false;
    const State before = state();
    for (const PressCase& c : pressCases) {
        EXPECT_EQ(cmd(c.code, 1), 0);
        EXPECT_EQ(state(), before) << "code " << c.code;
    }
    // These are the switch codes, which compare their parameter with the current state. Sending
    // both 0 and 1 makes sure one of them asks for a real change, whatever the state is.
    for (uint32_t code : {8u, 17u, 24u, 31u, 32u})
        for (int32_t lParam : {0, 1}) {
            cmd(code, lParam);
            EXPECT_EQ(state(), before) << "code " << code << " with " << lParam;
        }
    EXPECT_FALSE(panel->Instrument().RepeatTimer().isActive());
}

// A switch code gives the wanted state, not a toggle: above 0 means on, 0 or less means off. The
// button is pressed only if that differs from what the getter reports.
TEST_F(Remote, StateCodesPressOnlyWhenTheStateDiffers) {
    powerOn();
    const struct {
        uint32_t code;
        // A pointer to the getter lets one loop serve the five switches; it is called as
        // (object.*get)().
        bool (TInstrument::*get)() const;
    } cases[] = {{8, &TInstrument::FLR},
                 {17, &TInstrument::PLR},
                 {24, &TInstrument::MuteL},
                 {31, &TInstrument::MuteR},
                 {32, &TInstrument::DLR}};
    // Both arrays need the same length. The conditional in the loop below yields an array only if
    // the two types match; with different lengths it would decay to a pointer and the range-for
    // would not compile.
    const int32_t onValues[] = {1, 5, INT_MAX};
    const int32_t offValues[] = {0, -1, INT_MIN};
    for (const auto& c : cases) {
        // Each round ends by flipping the switch. Two rounds thus cover both starting states and
        // leave the switch as it was found.
        for (int round = 0; round < 2; ++round) {
            const bool s = (panel->Instrument().*c.get)();
            SCOPED_TRACE(testing::Message() << "code " << c.code << " from " << s);
            for (int32_t same : s ? onValues : offValues) {
                panel->Instrument().Changed = false;
                // Asking for the state already present must not even mark the preset, which shows
                // that no press took place.
                EXPECT_EQ(cmd(c.code, same), 0);
                EXPECT_EQ((panel->Instrument().*c.get)(), s) << same;
                EXPECT_FALSE(panel->Instrument().Changed) << same;
            }
            EXPECT_EQ(cmd(c.code, s ? 0 : 1), 0);
            EXPECT_EQ((panel->Instrument().*c.get)(), !s);
            EXPECT_TRUE(panel->Instrument().Changed);
        }
    }
}

// While the chain is on, FSetupR() returns the left controller, otherwise the right one's own. The
// second off command must not toggle the chain back on and so swap the controllers again.
TEST_F(Remote, FrequencyChainOffTwiceStaysOff) {
    powerOn();
    ASSERT_TRUE(panel->Instrument().FLR());
    cmd(8, 0);
    EXPECT_FALSE(panel->Instrument().FLR());
    EXPECT_EQ(panel->FSetupR(), panel->FUnchainedSetupR);
    EXPECT_FALSE(lit("FLRLamp"));
    panel->Instrument().Changed = false;
    cmd(8, 0);
    EXPECT_FALSE(panel->Instrument().FLR());
    EXPECT_EQ(panel->FSetupR(), panel->FUnchainedSetupR);
    EXPECT_FALSE(panel->Instrument().Changed);
    cmd(8, 1);
    EXPECT_TRUE(panel->Instrument().FLR());
    EXPECT_EQ(panel->FSetupR(), panel->FSetupL);
}

// The command is dropped rather than kept for later, so it has to be sent again once the power is
// on. The 5 counts as on, like any parameter above 0.
TEST_F(Remote, MuteWithPowerOffIsIgnored) {
    ASSERT_FALSE(panel->Instrument().PowerOn());
    cmd(24, 5);
    EXPECT_FALSE(panel->Instrument().MuteL());
    powerOn();
    cmd(24, 5);
    EXPECT_TRUE(panel->Instrument().MuteL());
    EXPECT_TRUE(lit("MuteLLamp"));
}

// Walks through the four combinations: on while on, off while on, off while off (-7) and on while
// off (2). Only the second and fourth flip the switch.
TEST_F(Remote, PowerCodeComparesWithThePowerState) {
    int closed = 0;
    QObject::connect(panel.get(), &TZentavo::Closed, [&] { ++closed; });
    powerOn();
    panel->Instrument().Changed = false;
    cmd(33, 1);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    cmd(33, 0);
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_FALSE(lit("PowerLamp"));
    cmd(33, -7);
    EXPECT_FALSE(panel->Instrument().PowerOn());
    cmd(33, 2);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_FALSE(panel->Instrument().Changed); // the power switch never marks the preset
    // AutoOff is still false up to here, so switching off left the panel open.
    EXPECT_EQ(closed, 0);

    // With AutoOff, switching off closes the panel; later commands find nothing to act on.
    panel->Setup_Dlg->AutoOff = true;
    cmd(33, 0);
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_EQ(closed, 1);
    // One code of each kind: step, switch, power, frequency, phase, mode and signal. They must
    // still answer 0, and the Closed signal must not come a second time.
    for (uint32_t code : {0u, 8u, 33u, 40u, 44u, 50u, 52u})
        EXPECT_EQ(cmd(code, 1), 0);
    EXPECT_EQ(closed, 1);
}

// Unlike presses, codes that carry a value are not tied to the power switch. The body runs twice
// on the same panel, so it has to undo what would disturb the second pass.
TEST_F(Remote, ValueCodesWorkWhateverThePower) {
    for (bool power : {false, true}) {
        SCOPED_TRACE(power ? "power on" : "power off");
        if (power) powerOn();
        ASSERT_EQ(panel->Instrument().PowerOn(), power);
        // What happens above 20000 Hz depends on the end mode; this one holds the frequency at the
        // limit.
        panel->FSetupL->EndeModus = TFreq_Dlg::emAnhalten;
        cmd(40, 30000);
        EXPECT_EQ(panel->Instrument().FrequenzL(), 20000);
        cmd(40, 440);
        EXPECT_EQ(panel->Instrument().FrequenzL(), 440);
        EXPECT_EQ(panel->Instrument().FrequenzR(), 440); // the frequency chain is on
        // The lower limit is 1 Hz, not 0, and needs no end mode.
        cmd(40, -3);
        EXPECT_EQ(panel->Instrument().FrequenzL(), 1);

        cmd(42, 1000);
        EXPECT_EQ(panel->Instrument().PegelL(), 1000);
        EXPECT_EQ(panel->Instrument().PegelR(), 1000);
        cmd(42, 70000);
        EXPECT_EQ(panel->Instrument().PegelL(), 65535);
        cmd(42, -5);
        EXPECT_EQ(panel->Instrument().PegelL(), 0);
        // The controller's upper bound limits the command as well: 60000 is cut to 50000. It goes
        // back to the full 65535 below, or the 70000 case would fail in the second pass.
        panel->PSetupL->po = 50000;
        cmd(42, 60000);
        EXPECT_EQ(panel->Instrument().PegelL(), 50000);
        panel->PSetupL->po = 65535;

        cmd(44, 500);
        EXPECT_EQ(panel->Instrument().Generator().Phase(), 180);
        EXPECT_EQ(panel->PhaseSpin->value(), 180);
        cmd(44, -500);
        EXPECT_EQ(panel->Instrument().Generator().Phase(), -180);
        // The command goes through the spin box, yet keyboard focus must end up on DummyEdit and
        // not stay in the phase field.
        EXPECT_EQ(panel->focusWidget(), panel->DummyEdit);
        cmd(44, 0);

        // The mode is the remainder by 2, so 3 acts as 1 (automatic) and 4 as 0 (manual).
        cmd(50, 3);
        EXPECT_EQ(panel->FSetupL->Modus, TFreq_Dlg::fmAutomatisch);
        cmd(50, 4);
        EXPECT_EQ(panel->FSetupL->Modus, TFreq_Dlg::fmManuell);
        // The signal is the remainder by 6, so 8 acts as 2. With the frequency chain on, it
        // reaches both generator channels.
        cmd(52, 8);
        EXPECT_EQ(panel->FSetupL->Signal, TFreq_Dlg::sRectangle);
        EXPECT_EQ(panel->Instrument().Generator().ModusL(), FGRechteck);
        EXPECT_EQ(panel->Instrument().Generator().ModusR(), FGRechteck);
        cmd(52, 0);
        EXPECT_EQ(panel->Instrument().Generator().ModusL(), FGSinus);
        panel->FSetupL->ChangeFrequenz(1000);
    }
}

// A frequency above 20000 is treated like a sweep reaching its end: start again at 1, hold, turn
// round, or hold and mute.
TEST_F(Remote, LeftFrequencyAboveTheLimitFollowsTheEndMode) {
    powerOn();
    TFreq_Dlg* left = panel->FSetupL;
    const struct {
        TFreq_Dlg::TFEndeModus mode;
        int32_t frequency;
        TFreq_Dlg::TfRichtung direction;
        bool muted;
    } cases[] = {
        {TFreq_Dlg::emNeu, 1, TFreq_Dlg::rUp, false},
        {TFreq_Dlg::emAnhalten, 20000, TFreq_Dlg::rUp, false},
        {TFreq_Dlg::emUmkehren, 20000, TFreq_Dlg::rDown, false},
        {TFreq_Dlg::emStumm, 20000, TFreq_Dlg::rUp, true},
    };
    for (const auto& c : cases) {
        left->EndeModus = c.mode;
        // The turning case leaves the direction at down, so it is set again for each row. The mute
        // is not reset by the loop, which is why the muting row belongs last.
        left->Richtung = TFreq_Dlg::rUp;
        left->ChangeFrequenz(1000);
        cmd(40, 30000);
        EXPECT_EQ(panel->Instrument().FrequenzL(), c.frequency) << int(c.mode);
        EXPECT_EQ(left->Richtung, c.direction) << int(c.mode);
        EXPECT_EQ(panel->Instrument().MuteL(), c.muted) << int(c.mode);
    }
}

// With the chain on, codes for the right channel act on the left controller, and the right one
// keeps its own settings. With the chain off, they reach only the right one.
TEST_F(Remote, RightChannelCodesFollowTheFrequencyChain) {
    powerOn();
    TFreq_Dlg* left = panel->FSetupL;
    TFreq_Dlg* right = panel->FUnchainedSetupR;
    ASSERT_TRUE(panel->Instrument().FLR());
    cmd(41, 500);
    EXPECT_EQ(left->Frequenz, 500);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 500);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 500);
    // Guards against the value being written to both controllers, which the model alone would not
    // reveal.
    EXPECT_NE(right->Frequenz, 500);
    cmd(51, 1);
    EXPECT_EQ(left->Modus, TFreq_Dlg::fmAutomatisch);
    EXPECT_EQ(right->Modus, TFreq_Dlg::fmManuell);
    // Back to manual, since the left mode is expected to be manual after the chain has come off.
    cmd(51, 0);
    cmd(53, 4);
    EXPECT_EQ(left->Signal, TFreq_Dlg::sRampDown);
    EXPECT_EQ(right->Signal, TFreq_Dlg::sSine);
    EXPECT_EQ(panel->Instrument().Generator().ModusL(), FGRampeAb);
    EXPECT_EQ(panel->Instrument().Generator().ModusR(), FGRampeAb);

    cmd(8, 0); // the right channel keeps what the chain gave it
    ASSERT_EQ(panel->FSetupR(), right);
    cmd(41, 300);
    EXPECT_EQ(right->Frequenz, 300);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 300);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 500);
    cmd(51, 7);
    EXPECT_EQ(right->Modus, TFreq_Dlg::fmAutomatisch);
    EXPECT_EQ(left->Modus, TFreq_Dlg::fmManuell);
    // 13 leaves remainder 1 by 6, the triangle; the left channel keeps its falling ramp.
    cmd(53, 13);
    EXPECT_EQ(right->Signal, TFreq_Dlg::sTriangle);
    EXPECT_EQ(left->Signal, TFreq_Dlg::sRampDown);
    EXPECT_EQ(panel->Instrument().Generator().ModusR(), FGDreieck);
    EXPECT_EQ(panel->Instrument().Generator().ModusL(), FGRampeAb);
}

// The level chain decides the same way as the frequency chain, but through its own switch, code
// 17.
TEST_F(Remote, RightLevelCodeFollowsTheLevelChain) {
    powerOn();
    TPegel_Dlg* right = panel->PUnchainedSetupR;
    ASSERT_TRUE(panel->Instrument().PLR());
    cmd(43, 2000);
    EXPECT_EQ(panel->PSetupL->Pegel, 2000);
    EXPECT_EQ(panel->Instrument().PegelL(), 2000);
    EXPECT_EQ(panel->Instrument().PegelR(), 2000);
    EXPECT_NE(right->Pegel, 2000);
    cmd(17, 0);
    cmd(43, 3000);
    EXPECT_EQ(right->Pegel, 3000);
    EXPECT_EQ(panel->Instrument().PegelR(), 3000);
    EXPECT_EQ(panel->Instrument().PegelL(), 2000);
    // After unchaining, the bound of the right controller counts: 5000 is cut to 4000.
    right->po = 4000;
    cmd(43, 5000);
    EXPECT_EQ(panel->Instrument().PegelR(), 4000);
}

// A table holds 44100 samples for one period, and the position moves on by the frequency in hertz
// per frame. A quarter period is 11025 entries.
TEST_F(Remote, PhaseNinetyPutsTheRightChannelAQuarterPeriodAhead) {
    powerOn();
    ASSERT_EQ(panel->Instrument().FrequenzL(), 1000);
    ASSERT_EQ(panel->Instrument().FrequenzR(), 1000);
    cmd(44, 90);
    EXPECT_EQ(panel->Instrument().Generator().Phase(), 90);
    const int16_t* sine = panel->Instrument().Generator().Table(FGSinus, 0);
    // The frames sit around the wrap: at 43 the left index is 44000 and the right one (44000 +
    // 11025) % 44100 = 10925, at 44 the left has wrapped to 900. Frame 44099 ends a full second,
    // back at index 0.
    for (int i : {0, 1, 43, 44, 11024, 44099}) {
        const auto [l, r] = frame(i);
        // The i + 1 is there because the position advances before a sample is read: frame 0
        // already holds entry 1000, not entry 0.
        const int64_t index = 1000LL * (i + 1);
        EXPECT_EQ(l, sine[index % 44100]) << i;
        EXPECT_EQ(r, sine[(index + 11025) % 44100]) << i;
    }
}

TEST_F(Remote, AutomaticModeByCodeFiftyLetsTheTimerStep) {
    powerOn();
    TFreq_Dlg* left = panel->FSetupL;
    left->Schrittweite = TFreq_Dlg::swfest;
    left->Wert = 10;
    left->Richtung = TFreq_Dlg::rUp;
    // A short interval keeps the test quick. Three steps of 10 Hz are enough to reach the awaited
    // start + 30.
    left->FreqTimer.SetInterval(20);
    const int32_t start = panel->Instrument().FrequenzL();
    cmd(50, 3);
    EXPECT_EQ(left->Modus, TFreq_Dlg::fmAutomatisch);
    EXPECT_TRUE(PumpUntil([&] { return panel->Instrument().FrequenzL() >= start + 30; }, 2000));
    EXPECT_EQ(panel->Instrument().FrequenzR(), panel->Instrument().FrequenzL());

    cmd(50, 0);
    EXPECT_EQ(left->Modus, TFreq_Dlg::fmManuell);
    const int32_t stopped = panel->Instrument().FrequenzL();
    // Covers several 20 ms intervals, so a timer still running would have moved the frequency.
    PumpEvents(150);
    EXPECT_EQ(panel->Instrument().FrequenzL(), stopped);
}

// The remainder of a negative parameter is negative or 0. Where it is 0 it is a valid mode or
// signal and acts; a negative one lies outside the enumeration and is ignored.
TEST_F(Remote, NegativeModeAndSignalParametersActOnlyWithAValidRemainder) {
    powerOn();
    // Takes the right channel off the chain, so that codes 51 and 53 act on the right controller
    // and 50 and 52 leave it alone.
    cmd(8, 0);
    // INT_MIN shows that the divisors differ: it is even, so by 2 the remainder is 0 and the code
    // acts, but by 6 it is -2 and the code is ignored. INT_MIN + 1 is odd and gives -1 by 2.
    const struct {
        uint32_t code;
        std::vector<int32_t> acting, ignored;
    } cases[] = {
        {50, {-2, -6, INT_MIN}, {-1, -5, -7, INT_MIN + 1}},
        {51, {-2, -4, INT_MIN}, {-1, -3, -2147483647}},
        {52, {-6, -12, -600}, {-1, -2, -5, -7, INT_MIN}},
        {53, {-6, -18}, {-3, -4, -11, INT_MIN}},
    };
    for (const auto& c : cases) {
        for (int32_t lParam : c.ignored) {
            // Start from values that a wrapped remainder could not keep.
            cmd(50, 1);
            cmd(51, 1);
            cmd(52, 3);
            cmd(53, 4);
            const State before = state();
            EXPECT_EQ(cmd(c.code, lParam), 0);
            EXPECT_EQ(state(), before) << "code " << c.code << " with " << lParam;
        }
        for (int32_t lParam : c.acting) {
            cmd(50, 1);
            cmd(51, 1);
            cmd(52, 3);
            cmd(53, 4);
            // Taken after the four presets, so the expectation differs from it only in what the
            // tested code itself should change.
            State expected = state();
            switch (c.code) {
            case 50:
                expected.fModusL = TFreq_Dlg::fmManuell;
                break;
            case 51:
                expected.fModusR = TFreq_Dlg::fmManuell;
                break;
            case 52:
                // A signal change has to show in both places, the controller's setting and the
                // generator's waveform.
                expected.signalL = TFreq_Dlg::sSine;
                expected.genL = FGSinus;
                break;
            case 53:
                expected.signalR = TFreq_Dlg::sSine;
                expected.genR = FGSinus;
                break;
            }
            EXPECT_EQ(cmd(c.code, lParam), 0);
            EXPECT_EQ(state(), expected) << "code " << c.code << " with " << lParam;
        }
    }
}

TEST_F(Remote, UnknownCodesChangeNothing) {
    powerOn();
    cmd(4); // something in the wheel memory
    const State before = state();
    // 54 directly follows the last known code. 1024 is the message number that carries commands,
    // here given as a code. The last two would turn negative if the code were read as signed.
    for (uint32_t code : {54u, 55u, 100u, 1000u, 1024u, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        for (int32_t lParam : {0, 1, -1, 440}) {
            EXPECT_EQ(cmd(code, lParam), 0);
            EXPECT_EQ(state(), before) << "code " << code << " with " << lParam;
        }
}

// What a sender receives: one reply of 0 for every command, known or not, in order. A find
// after each command answers with the handle, so a reply lost, doubled or taken from the
// command's handler would show.
TEST_F(Remote, EveryCodeAnswersZero) {
    powerOn();
    TestClient client(runtime.filePath("TZentavo"));
    ASSERT_TRUE(client.Connected());
    // Message 0 is answered with the process id, which can't be confused with the 0 of a command.
    const int32_t handle = ::getpid();
    // The order makes code 33 switch the power on the way: off in the round with 0, on again in
    // the round with 3. Codes are thus answered in both power states.
    for (int32_t lParam : {1, 0, -1, 3})
        for (uint32_t code = 0; code <= 60; ++code) {
            // Both requests go out in one write, so the pair of replies also proves that the order
            // is kept.
            client.Send(Frame(1024, code, lParam) + Frame(0, 0, 0));
            EXPECT_EQ(client.Replies(2), (std::vector<int32_t>{0, handle}))
                << "code " << code << " with " << lParam;
        }
    // After the last pair nothing more may arrive; a doubled reply at the very end would otherwise
    // go unseen.
    EXPECT_TRUE(client.Quiet());
}

TEST_F(Remote, ModulatorCodesAreIgnoredWhileItsPanelIsHidden) {
    powerOn();
    ASSERT_FALSE(modulator->isVisible());
    const TModulator& m = *modulator->Modulator;
    // The tuple holds copies, so a later call can be compared with the values saved before the
    // commands.
    const auto values = [&] {
        return std::tuple(m.FM(), m.AM(), m.Noise(), m.Loop(), m.Duration(), m.Fo(), m.Fu(),
                          m.AMPercent(), m.LFOMode());
    };
    const auto before = values();
    const State panelBefore = state();
    // Code 37 is sent with 0 and with 1, so one of them asks for a real change of the FM switch.
    // 34 to 36 would start or stop a sound.
    const std::pair<uint32_t, int32_t> commands[] = {{34, 0},   {36, 0},  {37, 0},  {38, 1},
                                                     {39, 1},   {45, 3},  {46, 50}, {47, 5000},
                                                     {48, 200}, {49, 50}, {35, 0},  {37, 1}};
    for (auto [code, lParam] : commands) {
        EXPECT_EQ(cmd(code, lParam), 0);
        EXPECT_EQ(values(), before) << "code " << code;
    }
    // Unchanged settings don't prove that nothing was played, so the recorded sounds are checked
    // separately.
    EXPECT_TRUE(mm.soundPlayer.plays.empty());
    EXPECT_EQ(state(), panelBefore);
}

// powerOn() is not called here: these codes need the modulator's panel to be visible, not the
// generator's power.
TEST_F(Remote, ModulatorCodesWhileItsPanelIsShown) {
    panel->ModulatorBtnClick();
    ASSERT_TRUE(modulator->isVisible());
    // The display may take a moment to settle, and the play codes at the end are judged from
    // Stopped.
    ASSERT_TRUE(PumpUntil(
        [&] { return modulator->PlayDisplay() == TModulatorForm::TPlayDisplay::Stopped; }, 1000));
    const TModulator& m = *modulator->Modulator;

    // LFO period in tenths of a second, held to the field's range.
    cmd(46, 0);
    EXPECT_EQ(m.Duration(), 1);
    EXPECT_EQ(modulator->findChild<QSpinBox*>("SekundenSpin")->value(), 1);
    // Held to 6000 tenths, which is 600 seconds.
    cmd(46, 7000);
    EXPECT_EQ(m.Duration(), 6000);
    cmd(46, 1);
    EXPECT_EQ(m.Duration(), 1);

    const struct {
        uint32_t code;
        int32_t lParam;
        // Lets one loop read back whichever setting the row is about.
        int32_t (TModulator::*get)() const;
        int32_t expected;
    } fields[] = {
        {47, 5000, &TModulator::Fo, 5000},      {47, 30000, &TModulator::Fo, 20000},
        {48, 300, &TModulator::Fu, 300},        {48, 0, &TModulator::Fu, 1},
        {49, 50, &TModulator::AMPercent, 50},   {49, 0, &TModulator::AMPercent, 1},
        {49, 250, &TModulator::AMPercent, 100},
    };
    // Values outside a field's range are moved to its nearest end, not refused: 30000 becomes
    // 20000, 0 becomes 1 and 250 percent becomes 100.
    for (const auto& f : fields) {
        cmd(f.code, f.lParam);
        EXPECT_EQ((m.*f.get)(), f.expected) << "code " << f.code << " with " << f.lParam;
    }

    cmd(45, 4);
    EXPECT_EQ(m.LFOMode(), LfoSinus);
    cmd(45, 2);
    EXPECT_EQ(m.LFOMode(), LfoTriangle);
    // Other than the signal codes, the LFO mode takes no remainder. 5 would wrap to a valid mode,
    // but it is ignored and the triangle stays.
    for (int32_t outside : {5, -1, 1000}) {
        cmd(45, outside);
        EXPECT_EQ(m.LFOMode(), LfoTriangle) << outside;
    }

    // Switches compare with the modulator's flags.
    ASSERT_TRUE(m.FM());
    cmd(37, 1);
    EXPECT_TRUE(m.FM());
    cmd(37, 0);
    EXPECT_FALSE(m.FM());
    // Negative counts as off, and FM is off already, so a toggle here would wrongly switch it on.
    cmd(37, -4);
    EXPECT_FALSE(m.FM());
    cmd(38, 5);
    EXPECT_TRUE(m.AM());
    cmd(38, 5);
    EXPECT_TRUE(m.AM());
    cmd(38, 0);
    EXPECT_FALSE(m.AM());
    cmd(39, 1);
    EXPECT_TRUE(m.Noise());
    cmd(37, 1); // FM on switches noise off
    EXPECT_TRUE(m.FM());
    EXPECT_FALSE(m.Noise());

    // Start is ignored while looping; after Stop it plays once.
    cmd(36);
    EXPECT_EQ(modulator->PlayDisplay(), TModulatorForm::TPlayDisplay::Looping);
    // The fake player records each start, so the size tells whether a command began a new sound or
    // was ignored.
    ASSERT_EQ(mm.soundPlayer.plays.size(), 1u);
    EXPECT_TRUE(mm.soundPlayer.plays[0].loop);
    EXPECT_EQ(mm.soundPlayer.plays[0].fileName, dir.filePath("Temp.wav"));
    cmd(34);
    EXPECT_EQ(modulator->PlayDisplay(), TModulatorForm::TPlayDisplay::Looping);
    // Still one entry: the start command neither replaced the loop nor queued a second sound.
    EXPECT_EQ(mm.soundPlayer.plays.size(), 1u);
    cmd(35);
    EXPECT_EQ(modulator->PlayDisplay(), TModulatorForm::TPlayDisplay::Stopped);
    EXPECT_FALSE(mm.soundPlayer.isPlaying());
    cmd(34);
    EXPECT_EQ(modulator->PlayDisplay(), TModulatorForm::TPlayDisplay::Once);
    ASSERT_EQ(mm.soundPlayer.plays.size(), 2u);
    EXPECT_FALSE(mm.soundPlayer.plays[1].loop);
    EXPECT_EQ(modulator->focusWidget(), modulator->findChild<QLineEdit*>("DummyEdit"));
}

TEST_F(Remote, CommandsThroughTheSocket) {
    ASSERT_NE(panel->RemoteControl(), nullptr);
    ASSERT_TRUE(panel->RemoteControl()->IsListening());
    const QString path = runtime.filePath("TZentavo");
    // Ties the server to the test's own folder. If this failed, the clients below would look for
    // the socket in the wrong place.
    ASSERT_EQ(panel->RemoteControl()->FullServerName(), path);

    TestClient a(path);
    ASSERT_TRUE(a.Connected());
    a.Send(Frame(0, 0, 0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(::getpid()));
    a.Send(Frame(1024, 40, 440));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(panel->Instrument().FrequenzL(), 440);

    // Half a request on another connection holds nobody up.
    TestClient b(path);
    ASSERT_TRUE(b.Connected());
    // The length is passed because the data contains zero bytes; without it the array would end at
    // the first one. Five bytes now and seven later make one request, so the server has to keep
    // partial input for each connection.
    b.Send(QByteArray("\xff\x13\x00\x04\x99", 5));
    a.Send(Frame(1024, 40, 550));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(panel->Instrument().FrequenzL(), 550);
    // No reply may come for an incomplete request.
    EXPECT_FALSE(b.Reply(100));

    // Completed, it is a message nobody knows: answered 0, nothing done.
    const State before = state();
    b.Send(QByteArray("\x00\x00\x00\x28\x00\x00\x00", 7));
    EXPECT_EQ(b.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(state(), before);

    // A command cut off by a client that hangs up is not carried out.
    b.Send(Frame(1024, 40, 880).left(9));
    // Nine bytes are short of a whole request. Pumping events lets the server notice the hang-up
    // and drop the rest.
    b.socket.disconnectFromServer();
    PumpEvents(100);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 550);

    TestClient c(path);
    ASSERT_TRUE(c.Connected());
    // The same command sent whole does take effect, so the frequency stayed at 550 above because
    // of the cut and not because of the value.
    c.Send(Frame(1024, 40, 880));
    EXPECT_EQ(c.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(panel->Instrument().FrequenzL(), 880);
    a.Send(Frame(1024, 54, 1));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    // The snapshot dates from 550 Hz. Since then only the 880 Hz command may show, in both
    // channels because of the chain; the unknown code 54 adds nothing.
    EXPECT_EQ(state(), [&] {
        State s = before;
        s.fl = s.fr = 880;
        return s;
    }());

    // Two requests in one write, answered in order.
    a.Send(Frame(1024, 40, 300) + Frame(0, 0, 0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(::getpid()));
    EXPECT_EQ(panel->Instrument().FrequenzL(), 300);
}

TEST_F(Remote, CommandsAreHandledWhileAControllerWindowIsOpen) {
    TestClient a(runtime.filePath("TZentavo"));
    ASSERT_TRUE(a.Connected());
    bool modal = false;
    std::optional<int32_t> reply;
    int32_t during = 0;
    // Queued before the window opens, since opening it blocks here. The window's own event loop
    // then runs the lambda, and the captured locals are still alive.
    QTimer::singleShot(0, [&] {
        modal = QApplication::activeModalWidget() == panel->FSetupL;
        a.Send(Frame(1024, 40, 440));
        reply = a.Reply();
        during = panel->Instrument().FrequenzL();
        // Closing the window is what lets the call below return. With no modal widget the cast
        // gives null and nothing is closed.
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) d->reject();
    });
    panel->OpenLeftFrequencyController();
    EXPECT_TRUE(modal);
    EXPECT_EQ(reply, std::optional<int32_t>(0));
    EXPECT_EQ(during, 440);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 440);
}

// The reply has to reach the client although its command closes the panel. Asking for on first,
// with the power already on, shows that merely using code 33 closes nothing.
TEST_F(Remote, PowerOffThroughTheSocketClosesWithAutoOffAndStillAnswers) {
    int closed = 0;
    QObject::connect(panel.get(), &TZentavo::Closed, [&] { ++closed; });
    powerOn();
    panel->Setup_Dlg->AutoOff = true;
    TestClient a(runtime.filePath("TZentavo"));
    ASSERT_TRUE(a.Connected());
    a.Send(Frame(1024, 33, 1));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(closed, 0);
    a.Send(Frame(1024, 33, 0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(panel->Instrument().PowerOn());
    // The panel has let go of its parts; a late command must not reach them.
    a.Send(Frame(1024, 40, 440) + Frame(1024, 0, 0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(a.Reply(), std::optional<int32_t>(0));
}

} // namespace

// A second start asks for the front panel: it is told, on the panel, why nothing new opened.
TEST_F(Remote, ShowMessageTellsThatTheGeneratorRunsAlready) {
    const QString path = runtime.filePath("TZentavo");
    TestClient client(path);
    ASSERT_TRUE(client.Connected());
    const State before = state();
    client.Send(Frame(2, 0, 0));
    // Message 2 gets a plain 0 as its reply; the text itself goes to the panel's reports and not
    // to the client.
    EXPECT_EQ(client.Reply(), std::optional<int32_t>(0));
    EXPECT_EQ(state(), before);
    ASSERT_EQ(reports.size(), 1);
    // Only the end is compared, so the part before the colon may change without breaking the test.
    EXPECT_TRUE(reports[0].endsWith(": ZentavoGen läuft bereits.")) << qPrintable(reports[0]);
    EXPECT_EQ(TZentavo::AlreadyRunningText(1), "ZentavoGen is already running.");
}
