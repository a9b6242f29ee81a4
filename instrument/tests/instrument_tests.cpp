// The instrument without a window: its controllers are plain sweeps, its generator plays on the
// in-memory device.
#include "instrument/Instrument.h"
#include "persistence/PresetFile.h"
#include "testing/MemoryMultimedia.h"
#include "testing/Presets.h"

#include <functional>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Plain channels, unlike the optionals of the same names in PushAreaRows. Comparing an area's
// optional channel with R gives false for the chains and the power, which have none.
constexpr TChannel L = TChannel::Left, R = TChannel::Right;

// Each test gets a fresh instrument with the power off. Writes go in through the controllers, the
// setters or the push areas, and the results are read back from the instrument, from the generator
// or from the in-memory device.
class Instrument : public ::testing::Test {
protected:
    // The state a missing preset gives, as the front panel starts, with the controllers heard.
    Instrument() {
        // Connected before the preset is loaded, so that what the load changes in the controllers
        // already reaches the instrument's writers.
        m.ConnectControllers();
        m.ApplyPreset(TPresetData{});
        // Tests that expect an unmarked preset rely on this start value and do not reset it
        // themselves.
        m.Changed = false;
    }
    // The in-memory device chosen and the power on, without fades.
    void powerOn() {
        // Without fades the volume and the samples can be compared right after a write. The
        // restart test switches them on again, because it counts them.
        m.Generator().SoftFreqChange = false;
        m.SetDevice(0);
        m.SetPowerOn(true);
        // A failed ASSERT returns from this helper only; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(m.Generator().enabled());
    }
    // Reads one stereo frame of the buffer now playing: 16-bit samples, left before right, so
    // index 5 reads samples 10 and 11. With nothing playing it gives {0, 0}, so a zero frame alone
    // does not show that a channel is muted. The index is not checked against the buffer's length.
    std::pair<int16_t, int16_t> frame(int index) const {
        const auto* h = mm.waveOut.playing();
        if (!h) return {0, 0};
        const auto* s = reinterpret_cast<const int16_t*>(h->data);
        return {s[2 * index], s[2 * index + 1]};
    }
    // The default preset switches all three chains on, so a test that wants independent channels
    // calls this first. The right channel keeps the values it had while chained.
    void unchain() {
        m.SetFLR(false);
        m.SetPLR(false);
        m.SetDLR(false);
    }

    // The order of these members matters. The instrument is built last because it takes the device
    // and the four controllers by reference, and it is destroyed first, while they still exist.
    TMemoryMultimedia mm;
    TFreqSweep fl, fr;
    TPegelSweep pl, pr;
    TInstrument m{std::make_unique<TFrequenzGenerator>(mm.waveOut), fl, fr, pl, pr};
};

TEST_F(Instrument, StartsChainedWithPowerOff) {
    EXPECT_FALSE(m.PowerOn());
    EXPECT_EQ(m.FrequenzL(), 1000);
    EXPECT_EQ(m.FrequenzR(), 1000);
    EXPECT_EQ(m.PegelL(), 65535);
    EXPECT_TRUE(m.FLR() && m.PLR() && m.DLR());
    // Compared by address: while a chain is on, the right channel has no controller of its own in
    // service but shares the left one.
    EXPECT_EQ(&m.FrequencyController(R), &fl);
    EXPECT_EQ(&m.LevelController(R), &pl);
    EXPECT_FALSE(m.Generator().enabled());
}

TEST_F(Instrument, PowerOnPlaysTheStateAndPowerOffClosesTheDevice) {
    std::vector<bool> power;
    QObject::connect(&m, &TInstrument::PowerChanged, [&](bool on) { power.push_back(on); });
    // With the chains on, the next two writes would move both channels, and the muted right side
    // would silence the left one too.
    unchain();
    m.SetFrequenzL(440);
    m.SetMuteR(true);
    powerOn();
    // One entry, although powerOn() also chooses a device: SetDevice switches the power off and
    // restores it, and here it was off already, so nothing is reported.
    EXPECT_EQ(power, std::vector<bool>{true});
    EXPECT_TRUE(mm.waveOut.isOpen());
    // Entry 440 for 440 Hz: the first frame already stands one step into the table, and a step is
    // the frequency in Hz. The second argument of Table is the attenuator step, 0 for 0 dB.
    EXPECT_EQ(frame(0).first, m.Generator().Table(FGSinus, 0)[440]);
    EXPECT_EQ(frame(0).second, 0);

    m.SetPowerOn(false);
    EXPECT_EQ(power, (std::vector<bool>{true, false}));
    EXPECT_FALSE(m.PowerOn());
    EXPECT_FALSE(m.Generator().enabled());
    EXPECT_FALSE(mm.waveOut.isOpen());
    // The same state again: nothing switches.
    m.SetPowerOn(false);
    EXPECT_EQ(power.size(), 2u);
    // The values stay for the next power on.
    EXPECT_EQ(m.FrequenzL(), 440);
    EXPECT_TRUE(m.MuteR());
}

// The power is the state of the switch and the generator's enabled() that of the output. With
// device -1 the first goes on while the second stays off, and no buffer is written.
TEST_F(Instrument, PowerOnWithoutDeviceStaysSilent) {
    m.SetDevice(-1);
    m.SetPowerOn(true);
    EXPECT_TRUE(m.PowerOn());
    EXPECT_FALSE(m.Generator().enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);
    m.SetPowerOn(false);
    EXPECT_FALSE(m.PowerOn());
}

// With the power off only the power area does anything: by click, key or remote code.
TEST_F(Instrument, PowerOffLeavesEveryAreaButThePowerIdle) {
    for (const TPushAreaInfo& a : PushAreaTable) {
        if (a.kind == TAreaKind::Power) continue;
        SCOPED_TRACE(a.tag);
        // The snapshot takes in the whole instrument part of a preset, so an area that moved any
        // of those values would show in the comparison below.
        const TPresetData before = m.CollectPreset();
        EXPECT_FALSE(m.Accepts(a));
        m.Press(a);
        // The same area by its key: Shift for the right channel, Ctrl for a fine step. Tag 22,
        // right -1 Hz, gives Down with both held.
        m.Key(a.key, a.channel == R, a.isFine());
        EXPECT_EQ(m.CollectPreset(), before);
        EXPECT_FALSE(m.Changed);
        EXPECT_FALSE(m.RepeatTimer().isActive());
    }
    // Code 33 is the power area's. The parameter 1 asks for on, which differs from the present
    // state, so the area is pressed.
    EXPECT_TRUE(m.RemoteCommand(33, 1));
    EXPECT_TRUE(m.PowerOn());
}

// Each chain: on, it copies the left channel to the right one and a write to either side moves
// both; off again, the sides are independent and keep what they had.
TEST_F(Instrument, ChainsCopyLeftToRightAndMoveBothUntilSwitchedOff) {
    // Frequency and level are written through the controller that serves the channel at that
    // moment, so the routing is tested along with the values. The attenuator has no controller and
    // is set directly.
    const struct {
        const char* chain;
        std::function<void(bool)> set;
        std::function<int32_t(TChannel)> get;
        std::function<void(TChannel, int32_t)> write;
        int32_t left, right, written; // values: left, right before the chain; written chained
    } cases[] = {
        {"frequency", [&](bool on) { m.SetFLR(on); }, [&](TChannel c) { return m.Frequenz(c); },
         [&](TChannel c, int32_t v) { m.FrequencyController(c).ChangeFrequenz(v); }, 440, 880,
         2000},
        {"level", [&](bool on) { m.SetPLR(on); }, [&](TChannel c) { return int32_t(m.Pegel(c)); },
         [&](TChannel c, int32_t v) { m.LevelController(c).ChangePegel(v); }, 30000, 20000, 1000},
        {"attenuator", [&](bool on) { m.SetDLR(on); }, [&](TChannel c) { return m.Daempfung(c); },
         [&](TChannel c, int32_t v) { m.SetDaempfung(c, v); }, -10, -3, -20},
    };
    powerOn();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chain);
        // Switches off all three chains, so that the one under test is the only one on.
        unchain();
        c.write(L, c.left);
        c.write(R, c.right);
        ASSERT_EQ(c.get(L), c.left);
        ASSERT_EQ(c.get(R), c.right);

        c.set(true);
        // The attenuator chain takes the right channel's step for both.
        const int32_t copied = std::string(c.chain) == "attenuator" ? c.right : c.left;
        // Frequencies 440 and 880 both become 440, but attenuators -10 and -3 both become -3.
        EXPECT_EQ(c.get(L), copied);
        EXPECT_EQ(c.get(R), copied);
        for (TChannel side : {L, R}) {
            // The right side writes one more than the left, 2001 after 2000, because a second
            // write of the same value would pass even if it had no effect. The attenuator gets -19
            // this way, which is no step of the panel but is read back as written.
            c.write(side, c.written + (side == R));
            EXPECT_EQ(c.get(L), c.written + (side == R));
            EXPECT_EQ(c.get(R), c.written + (side == R));
        }

        c.set(false);
        // The last chained write came from the right side, so its value is the one that stays.
        // After that each side is written in turn while the other must hold still.
        EXPECT_EQ(c.get(R), c.written + 1);
        c.write(L, c.left);
        EXPECT_EQ(c.get(L), c.left);
        EXPECT_EQ(c.get(R), c.written + 1);
        c.write(R, c.right);
        EXPECT_EQ(c.get(L), c.left);
        EXPECT_EQ(c.get(R), c.right);
    }
}

TEST_F(Instrument, FrequencyChainRoutesTheRightControllerAndItsTimer) {
    powerOn();
    unchain();
    fl.Signal = TFreqSweep::sTriangle;
    // Setting Signal does not by itself reach the generator in these tests; ModeChange hands the
    // waveform on, here to the left channel only because the frequency chain is off.
    m.ModeChange(L);
    EXPECT_EQ(&m.FrequencyController(R), &fr);
    EXPECT_TRUE(fr.FreqTimer.Enabled());
    m.SetFLR(true);
    EXPECT_EQ(&m.FrequencyController(R), &fl);
    // The right channel's own controller must not go on sweeping while the left one serves the
    // channel, so its timer stops with the chain and runs again afterwards.
    EXPECT_FALSE(fr.FreqTimer.Enabled());
    EXPECT_EQ(m.Generator().ModusR(), FGDreieck);
    m.SetFLR(false);
    EXPECT_EQ(&m.FrequencyController(R), &fr);
    EXPECT_TRUE(fr.FreqTimer.Enabled());
    // Switching the chain off brings back the controller, not its settings: the generator keeps
    // the triangle and the frequency taken over from the left channel.
    EXPECT_EQ(m.Generator().ModusR(), FGDreieck);
    EXPECT_EQ(m.Generator().FrequenzR(), m.FrequenzL());
}

TEST_F(Instrument, LevelChainSendsBothWordsToTheDevice) {
    powerOn();
    pl.ChangePegel(30000);
    EXPECT_EQ(m.PegelR(), 30000);
    // The device takes both levels in one word, right in the high half and left in the low half. A
    // change to one channel must therefore send the other's present level along, as the last check
    // shows.
    EXPECT_EQ(mm.waveOut.volume, (30000u << 16) | 30000u);
    m.SetPLR(false);
    pr.ChangePegel(1000);
    EXPECT_EQ(mm.waveOut.volume, (1000u << 16) | 30000u);
}

TEST_F(Instrument, AttenuatorAreasSetTheirStep) {
    powerOn();
    m.SetDLR(false);
    // The first factor belongs to table 1, the -3 dB one; the 0 dB table is the reference and has
    // none. The tolerance of 1 below allows for rounding to whole samples.
    m.SetAttenuatorFactors({0.7, 0.5, 0.3, 0.1, 0.03});
    // The -3 dB table follows its new factor.
    EXPECT_NEAR(m.Generator().Table(FGSinus, 1)[1000], 0.7 * m.Generator().Table(FGSinus, 0)[1000],
                1.0);
    int areas = 0;
    for (const TPushAreaInfo& a : PushAreaTable) {
        if (a.kind != TAreaKind::Attenuator) continue;
        ++areas;
        SCOPED_TRACE(a.tag);
        // Reading the optional without a check is allowed here, since every attenuator row of the
        // table names a channel.
        const TChannel c = *a.channel;
        const int32_t otherBefore = m.Daempfung(c == L ? R : L);
        m.Press(a);
        EXPECT_EQ(m.Daempfung(c), a.amount);
        EXPECT_EQ(c == L ? m.Generator().DaempfungL() : m.Generator().DaempfungR(), a.amount);
        EXPECT_EQ(m.Daempfung(c == L ? R : L), otherBefore);
        // The position in AttenuatorSteps is also the number of the generator's table: -10 dB is
        // at 3, so Table(FGSinus, 3) must be heard.
        const size_t step =
            size_t(std::find(AttenuatorSteps.begin(), AttenuatorSteps.end(), a.amount) -
                   AttenuatorSteps.begin());
        const auto [left, right] = frame(0); // the first frame plays the table at 1000 Hz
        EXPECT_EQ(c == L ? left : right, m.Generator().Table(FGSinus, int(step))[1000]);
    }
    // Six steps on two channels; the count keeps the loop from passing without having tested
    // anything.
    EXPECT_EQ(areas, 12);
}

TEST_F(Instrument, MuteAreaTogglesItsChannelAndTheLevelChainAlignsBoth) {
    powerOn();
    m.SetPLR(false);
    const TPushAreaInfo& muteL = PushAreaInfo(PushAreaTag(TAreaKind::Mute, L, 0));
    m.Press(muteL);
    EXPECT_TRUE(m.MuteL());
    EXPECT_FALSE(m.MuteR());
    EXPECT_EQ(frame(5).first, 0);
    // The sounding right channel shows that a buffer is playing, so the zero on the left comes
    // from the mute.
    EXPECT_NE(frame(5).second, 0);
    EXPECT_TRUE(m.Changed);
    // The level chain takes the right channel's state for both.
    m.SetPLR(true);
    // The left channel was muted and the right was not, so both now sound. The level word goes the
    // other way when this chain is switched on, from left to right.
    EXPECT_FALSE(m.MuteL());
    EXPECT_NE(frame(5).first, 0);
    m.Press(muteL);
    EXPECT_TRUE(m.MuteL() && m.MuteR());
    EXPECT_EQ(frame(5), std::make_pair(int16_t(0), int16_t(0)));
}

TEST_F(Instrument, ControllerStepsReachTheGenerator) {
    powerOn();
    m.SetFLR(false);
    fl.Schrittweite = TFreqSweep::swOktave;
    fl.Wert = 1;
    // One octave up doubles the frequency, from 1000 to 2000 Hz. The trigger only touches the
    // controller; its notification carries the value to the instrument and on to the generator.
    fl.FrequenzUpTrigger();
    EXPECT_EQ(m.Generator().FrequenzL(), 2000);
    EXPECT_EQ(frame(0).first, m.Generator().Table(FGSinus, 0)[2000]);
    // 20000 Hz is the controller's upper limit here, and with this end mode reaching it mutes the
    // channel. This needs the frequency chain off, otherwise fr would not serve the right channel.
    fr.EndeModus = TFreqSweep::emStumm;
    fr.ChangeFrequenz(20000);
    EXPECT_TRUE(m.MuteR());
}

// A press marks the preset changed as its row says, before it acts; a key never marks.
TEST_F(Instrument, PressMarksThePresetKeyDoesNot) {
    powerOn();
    const struct {
        TAreaKind kind;
        std::optional<TChannel> channel;
        int amount;
        bool stepped; // the controller sweeps on its own
        bool marks;
    } cases[] = {
        {TAreaKind::FrequencyStep, L, +1, false, true},
        {TAreaKind::FrequencyStep, L, +1, true, false},
        {TAreaKind::LevelFine, R, -66, false, true},
        {TAreaKind::LevelFine, R, -66, true, false},
        {TAreaKind::Attenuator, R, -6, false, true},
        {TAreaKind::FrequencyChain, std::nullopt, 0, false, true},
    };
    for (const auto& c : cases) {
        // Each row must name an area that exists: PushAreaTag answers 0 for none, and PushAreaInfo
        // takes only tags from 1 to 34.
        const TPushAreaInfo& a = PushAreaInfo(PushAreaTag(c.kind, c.channel, c.amount));
        SCOPED_TRACE(a.tag);
        // Both controllers of each pair get the mode, so it does not matter which one serves the
        // right channel while the chains are on.
        fl.Modus = fr.Modus = c.stepped ? TFreqSweep::fmAutomatisch : TFreqSweep::fmManuell;
        pl.Modus = pr.Modus = c.stepped ? TPegelSweep::pmAutomatisch : TPegelSweep::pmManuell;
        m.Changed = false;
        m.Key(a.key, a.channel == R, a.isFine());
        EXPECT_FALSE(m.Changed);
        m.Press(a);
        // Ends the repeat that Press starts for a step area, so that no timer runs on into the
        // next case.
        m.Release(a);
        EXPECT_EQ(m.Changed, c.marks);
    }
}

// A held step area repeats after ten ticks; the wheel steps the one pressed last both ways.
TEST_F(Instrument, HeldStepAreaRepeatsAndTheWheelFollowsIt) {
    powerOn();
    m.SetFLR(false);
    const TPushAreaInfo& up = PushAreaInfo(PushAreaTag(TAreaKind::FrequencyFine, L, +1));
    std::vector<int> pressed, released;
    QObject::connect(&m, &TInstrument::Pressed, [&](int tag) { pressed.push_back(tag); });
    QObject::connect(&m, &TInstrument::Released, [&](int tag) { released.push_back(tag); });
    m.Press(up);
    EXPECT_EQ(m.FrequenzL(), 1001);
    EXPECT_TRUE(m.RepeatTimer().isActive());
    EXPECT_EQ(m.RepeatTimer().interval(), 50);
    // The real timer is stopped so that only the ticks made by hand count.
    m.RepeatTimer().stop();
    for (int i = 0; i < 10; ++i)
        m.RepeatTick();
    EXPECT_EQ(m.FrequenzL(), 1001);
    // The press itself acted at once, ten ticks only count, and the eleventh presses again: about
    // 550 ms of holding at 50 ms a tick.
    m.RepeatTick();
    EXPECT_EQ(m.FrequenzL(), 1002);
    m.Release(up);
    EXPECT_EQ(m.RepeatCount(), 0);
    EXPECT_FALSE(m.RepeatTimer().isActive());
    // Two presses against one release, since the repeat goes through a press of its own and
    // reports it without a release in between.
    EXPECT_EQ(pressed, (std::vector<int>{up.tag, up.tag}));
    EXPECT_EQ(released, std::vector<int>{up.tag});

    // The release ends the repeat but not the memory of the area, because the wheel goes by it
    // afterwards.
    EXPECT_EQ(m.HeldTag(), up.tag);
    m.Wheel(+120);
    EXPECT_EQ(m.FrequenzL(), 1003);
    // The first turn back takes 1003 to 1002 and the second to 1001, one step a call. Turning down
    // makes the opposite area, tag 20 instead of 19, the one pressed last.
    m.Wheel(-120);
    m.Wheel(-120);
    EXPECT_EQ(m.FrequenzL(), 1001);
    EXPECT_EQ(m.HeldTag(), OppositeTag(up));
    m.Wheel(0);
    EXPECT_EQ(m.FrequenzL(), 1001);
    EXPECT_FALSE(m.RepeatTimer().isActive());
}

TEST_F(Instrument, RemoteCodes) {
    powerOn();
    unchain();
    // A switch code presses only for the other state.
    EXPECT_FALSE(m.RemoteCommand(8, 0)); // the frequency chain is off already
    // Still unmarked although unchain() switched the chains: the setters leave the mark alone, and
    // it comes with a press.
    EXPECT_FALSE(m.Changed);
    // Any parameter above 0 asks for on, so 7 does the same as 1.
    EXPECT_TRUE(m.RemoteCommand(8, 7));
    EXPECT_TRUE(m.FLR());
    EXPECT_TRUE(m.Changed);
    // Off again, so that the codes for the right channel below move that channel alone.
    m.SetFLR(false);
    // A step code presses and releases.
    EXPECT_TRUE(m.RemoteCommand(6, 0)); // right +1 Hz
    EXPECT_EQ(m.FrequenzR(), 1001);
    EXPECT_FALSE(m.RepeatTimer().isActive());

    const struct {
        uint32_t code;
        int32_t value;
        std::function<int32_t()> result;
        int32_t expected;
    } cases[] = {
        {40, 440, [&] { return m.FrequenzL(); }, 440},
        {41, 30000, [&] { return m.FrequenzR(); }, 20000}, // the controller's upper limit
        {42, 1000, [&] { return int32_t(m.PegelL()); }, 1000},
        {43, 2000, [&] { return int32_t(m.PegelR()); }, 2000},
        {44, 90, [&] { return m.Phase(); }, 90},
        {44, 500, [&] { return m.Phase(); }, 180},
        {44, -500, [&] { return m.Phase(); }, -180},
        {50, 3, [&] { return int32_t(fl.Modus); }, TFreqSweep::fmAutomatisch},
        {50, -2, [&] { return int32_t(fl.Modus); }, TFreqSweep::fmManuell},
        {50, -1, [&] { return int32_t(fl.Modus); }, TFreqSweep::fmManuell}, // ignored
        {53, 1, [&] { return int32_t(m.Generator().ModusR()); }, FGDreieck},
        {52, 11, [&] { return int32_t(m.Generator().ModusL()); }, FGNoise},
        {53, -3, [&] { return int32_t(fr.Signal); }, TFreqSweep::sTriangle}, // ignored
    };
    // The rows share one instrument and build on each other: a row marked as ignored expects the
    // value that an earlier row left behind.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "code " << c.code << " value " << c.value);
        // True also for the ignored values: the answer says that the code is the instrument's, not
        // that a setting changed.
        EXPECT_TRUE(m.RemoteCommand(c.code, c.value));
        EXPECT_EQ(c.result(), c.expected);
    }
    // The modulator's codes are not the instrument's.
    for (uint32_t code : {34u, 39u, 45u, 49u}) {
        // These four are the ends of the two ranges, 34 to 39 and 45 to 49.
        EXPECT_TRUE(IsModulatorRemoteCode(code));
        EXPECT_FALSE(m.RemoteCommand(code, 1));
    }
    EXPECT_FALSE(IsModulatorRemoteCode(40));
}

TEST_F(Instrument, PresetApplyAndCollectRoundTrip) {
    TPresetData unchained;
    unchained.GeneratorChainLR = unchained.AttenuatorChainLR = unchained.LevelChainLR = false;
    // Every value differs from its counterpart on the right channel, so that a mix-up of the sides
    // shows in the comparison.
    unchained.GeneratorL = {1, TFreqSweep::sRectangle, 100, 5000, 3, 2, 300, 2, 1, 440};
    unchained.GeneratorR = {0, TFreqSweep::sTriangle, 20, 9000, 7, 0, 700, 0, 0, 880};
    unchained.Phase = 90;
    unchained.dBl = -6;
    unchained.dBr = -10;
    unchained.LevelL = {100, 60000, 5, 1, 400, 1, 2, 1, 30000, false};
    unchained.LevelR = {0, 50000, 8, 2, 600, 0, 3, 0, 20000, true};
    TPresetData chained = unchained;
    chained.GeneratorChainLR = chained.AttenuatorChainLR = chained.LevelChainLR = true;
    // While chained, the left controllers serve both channels, so the collected right side equals
    // the left one. A preset with different sides would not come back as it was loaded.
    chained.GeneratorR = chained.GeneratorL;
    chained.dBr = chained.dBl;
    chained.LevelR = chained.LevelL;
    // Each load starts from the state the one before left, so the chains are switched both off and
    // on along the way. The power stays off, and the generator must take the settings all the
    // same.
    for (const TPresetData& p : {unchained, chained, TPresetData{}}) {
        SCOPED_TRACE(p.GeneratorChainLR ? "chained" : "unchained");
        m.ApplyPreset(p);
        EXPECT_EQ(m.CollectPreset(), p);
        EXPECT_EQ(m.Generator().Phase(), p.Phase);
        EXPECT_EQ(m.Generator().ModusL(), GeneratorMode(TFreqSweep::TfSignal(p.GeneratorL.Signal)));
        EXPECT_EQ(m.Generator().ModusR(), GeneratorMode(TFreqSweep::TfSignal(p.GeneratorR.Signal)));
    }
}

// What changes several settings at once restarts the output once, inside one soft change.
TEST_F(Instrument, PresetsAndChainsRestartTheOutputOnce) {
    const TPresetData unchained = UnchainedPreset();
    const auto loadUnchained = [&] { m.ApplyPreset(unchained); };
    const struct {
        const char* action;
        std::function<void()> prepare, act;
    } cases[] = {
        {"preset load", {}, loadUnchained},
        {"preset load back to the chains", loadUnchained, [&] { m.ApplyPreset(TPresetData{}); }},
        {"frequency chain on", loadUnchained, [&] { m.SetFLR(true); }},
        {"attenuator chain on", loadUnchained, [&] { m.SetDLR(true); }},
        {"level chain on", loadUnchained, [&] { m.SetPLR(true); }},
        {"chained frequency", {}, [&] { m.SetFrequenzL(500); }},
        {"chained waveform",
         {},
         [&] {
             fl.Signal = TFreqSweep::sRectangle;
             m.ModeChange(L);
         }},
        {"chained attenuator", {}, [&] { m.SetDaempfungL(-20); }},
        {"chained mute", {}, [&] { m.SetMuteL(true); }},
        {"power on", [&] { m.SetPowerOn(false); }, [&] { m.SetPowerOn(true); }},
    };
    powerOn();
    // powerOn() switched the fades off; they are needed here because the last check counts them.
    m.Generator().SoftFreqChange = true;
    const TPresetData start = m.CollectPreset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        // Every case starts from the same chained state, whatever the case before it did.
        m.ApplyPreset(start);
        if (c.prepare) c.prepare();
        // Cleared after the preparation, so that only the calls of the action itself are counted.
        mm.waveOut.clearEvents();
        c.act();
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 1);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Reset), 1);
        // The volume is read once for each fade out, so a second reading would mean that the
        // action was split into two soft changes.
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::GetVolume), 1); // one fade out
    }
}

TEST_F(Instrument, ChainedWritesTellTheViewBothChannels) {
    powerOn();
    std::vector<TChannel> frequency, level;
    QObject::connect(&m, &TInstrument::FrequencyChanged,
                     [&](TChannel c) { frequency.push_back(c); });
    QObject::connect(&m, &TInstrument::LevelChanged, [&](TChannel c) { level.push_back(c); });
    m.SetFrequenzR(500);
    m.SetPegelL(100);
    // The right channel is reported first whichever side was written, as the write through the
    // right and the one through the left both show.
    EXPECT_EQ(frequency, (std::vector<TChannel>{R, L}));
    EXPECT_EQ(level, (std::vector<TChannel>{R, L}));
    unchain();
    // Cleared only now, so that signals from switching the chains do not count as answers to the
    // two writes below.
    frequency.clear();
    level.clear();
    m.SetFrequenzR(600);
    m.SetPegelL(200);
    EXPECT_EQ(frequency, std::vector<TChannel>{R});
    EXPECT_EQ(level, std::vector<TChannel>{L});
}

// The mapping is a free function of the waveform alone, so this test does without the fixture.
TEST(InstrumentWaveforms, ControllerListMapsOntoTheGenerator) {
    const std::pair<TFreqSweep::TfSignal, TFGMode> cases[] = {
        {TFreqSweep::sSine, FGSinus},         {TFreqSweep::sTriangle, FGDreieck},
        {TFreqSweep::sRectangle, FGRechteck}, {TFreqSweep::sRampUp, FGRampeAuf},
        {TFreqSweep::sRampDown, FGRampeAb},   {TFreqSweep::sNoise, FGNoise}};
    for (const auto& [signal, mode] : cases)
        EXPECT_EQ(GeneratorMode(signal), mode);
}

} // namespace
