/*
 * Checks the panel's model by calling its setters and reading the effect back in several places:
 * the model's own getters, the generator's settings, the lamps and label texts, and the samples
 * and recorded calls of the in-memory wave output. The fixture supplies the panel, that output,
 * the collected messages and a temporary folder. Frequency texts, lit lamps and samples need the
 * power on first. The channels start chained, so a test that wants different values left and right
 * has to switch the chain off before it sets them. The device tests let opening or playing fail
 * and follow the power state from there.
 */
#include "PanelFixture.h"
#include "persistence/PresetFile.h"
#include "testing/Presets.h"

#include <QSpinBox>
#include <functional>

namespace {

using Model = PanelTest;

TEST_F(Model, StartsFromTheDefaultStateWithPowerOff) {
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1000);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 1000);
    EXPECT_EQ(panel->Instrument().PegelL(), 65535);
    EXPECT_TRUE(panel->Instrument().FLR() && panel->Instrument().PLR() &&
                panel->Instrument().DLR());
    EXPECT_EQ(panel->Instrument().DaempfungL(), 0);
    EXPECT_FALSE(panel->Instrument().MuteL() || panel->Instrument().MuteR());
    // FSetupR() and PSetupR() choose a controller by the chain flag. With the chain on they return
    // the left one, so equal pointers are the sign that one controller drives both channels.
    EXPECT_EQ(panel->FSetupR(), panel->FSetupL);
    EXPECT_EQ(panel->PSetupR(), panel->PSetupL);
    EXPECT_TRUE(panel->Instrument().Changed); // "PresetChanged" defaults to 1
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), 0);
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    // Entry 0 of the combo goes with device -1; the listed devices follow from entry 1, so device
    // 0 is chosen with index 1.
    EXPECT_EQ(panel->Instrument().Generator().AudioDriver().DeviceID(), -1);
}

TEST_F(Model, FrequencyDisplayTexts) {
    powerOn();
    panel->Instrument().SetFLR(false);
    // Below 1000 three blanks stand before the number whatever its length, so 5 gives four
    // characters and 999 gives six. From 1000 on a point splits off the thousands. The unit
    // changes exactly at 1000: 999 lights Hz, 1000 lights kHz.
    const struct {
        int32_t f;
        const char* text;
        bool hz;
    } cases[] = {{5, "   5", true},       {999, "   999", true},    {1000, " 1.000", false},
                 {9999, " 9.999", false}, {10000, "10.000", false}, {20000, "20.000", false}};
    for (const auto& c : cases) {
        panel->Instrument().SetFrequenzL(c.f);
        EXPECT_EQ(text("FreqDisplayL"), c.text);
        const QColor hz =
            panel->findChild<QLabel*>("HzLabelL")->palette().color(QPalette::WindowText);
        const QColor khz =
            panel->findChild<QLabel*>("kHzLabelL")->palette().color(QPalette::WindowText);
        EXPECT_EQ(hz, c.hz ? Lime : Grey) << c.f;
        EXPECT_EQ(khz, c.hz ? Grey : Lime) << c.f;
    }
    // The signal is set on the controller, and ModeChange then carries it to the display and the
    // generator. Noise has no frequency to show, so its name takes the place of the number.
    panel->FSetupL->Signal = TFreq_Dlg::sNoise;
    panel->Instrument().ModeChange(TChannel::Left);
    EXPECT_EQ(text("FreqDisplayL"), " Noise");
    EXPECT_EQ(panel->Instrument().Generator().ModusL(), FGNoise);
}

TEST_F(Model, LevelTexts) {
    powerOn();
    // A default-constructed QLocale takes the current default. It is kept here because setDefault
    // acts on the whole process and would otherwise reach the tests that run later.
    const QLocale before;
    // The text takes the locale's decimal separator.
    const struct {
        QLocale::Language language;
        // The percentage is w / 65535, rounded to one decimal: 66 is 0.1007 % and shows 0.1, 65469
        // is 99.899 % and shows 99.9, where cutting off would show 99.8.
        uint16_t w;
        const char* text;
    } cases[] = {
        {QLocale::C, 0, "0.0 %"},           {QLocale::C, 66, "0.1 %"},
        {QLocale::C, 32768, "50.0 %"},      {QLocale::C, 65469, "99.9 %"},
        {QLocale::C, 65535, "100.0 %"},     {QLocale::German, 66, "0,1 %"},
        {QLocale::German, 32768, "50,0 %"}, {QLocale::German, 65535, "100,0 %"},
    };
    for (const auto& c : cases) {
        QLocale::setDefault(QLocale(c.language));
        panel->Instrument().SetPegelL(c.w);
        EXPECT_EQ(text("PegelLLabel"), c.text);
        EXPECT_EQ(text("PegelRLabel"), c.text); // the level chain is on
    }
    QLocale::setDefault(before);
    // The last case left both channels at 65535. The device volume packs them into one word of 2 x
    // 16 bits, which makes all 32 bits set.
    EXPECT_EQ(mm.waveOut.volume, 0xFFFFFFFFu);
}

TEST_F(Model, FrequencyChainCopiesLeftToRightAndKeepsItWhenSwitchedOff) {
    powerOn();
    panel->Instrument().SetFLR(false);
    panel->FSetupL->Signal = TFreq_Dlg::sTriangle;
    panel->FSetupL->ChangeFrequenz(440);
    panel->Instrument().ModeChange(TChannel::Left);
    // The chain is off, so this reaches the right channel's own controller. Its 1000 Hz differs
    // from the 440 Hz on the left, which gives the chaining below something to overwrite.
    panel->FSetupR()->ChangeFrequenz(1000);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 1000);

    // Chaining copies frequency and signal from left to right and puts the right controller's
    // timer to sleep, so that one timer steps both channels.
    panel->Instrument().SetFLR(true);
    EXPECT_EQ(panel->FSetupR(), panel->FSetupL);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 440);
    EXPECT_EQ(panel->Instrument().Generator().ModusR(), FGDreieck);
    EXPECT_FALSE(panel->FUnchainedSetupR->FreqTimer.Enabled());
    EXPECT_TRUE(lit("FLRLamp"));

    // The right channel gets its own controller back, with the timer awake and the values it had
    // while chained: 440 Hz and triangle, not its earlier 1000 Hz.
    panel->Instrument().SetFLR(false);
    EXPECT_EQ(panel->FSetupR(), panel->FUnchainedSetupR);
    EXPECT_TRUE(panel->FUnchainedSetupR->FreqTimer.Enabled());
    EXPECT_EQ(panel->Instrument().FrequenzR(), 440);
    EXPECT_EQ(panel->Instrument().Generator().ModusR(), FGDreieck);
    EXPECT_EQ(panel->Instrument().Generator().FrequenzR(), 440);

    // Chained: the left controller steps both channels.
    panel->Instrument().SetFLR(true);
    panel->FSetupL->ChangeFrequenz(2000);
    EXPECT_EQ(panel->Instrument().Generator().FrequenzL(), 2000);
    EXPECT_EQ(panel->Instrument().Generator().FrequenzR(), 2000);
    EXPECT_EQ(text("FreqDisplayR"), " 2.000");
}

TEST_F(Model, AttenuatorChainTakesTheRightValue) {
    powerOn();
    panel->Instrument().SetDLR(false);
    // Different values show which side wins. The right one does, so -3 and -10 become -10 on both,
    // the opposite direction to the frequency chain.
    panel->Instrument().SetDaempfungL(-3);
    panel->Instrument().SetDaempfungR(-10);
    // Drops the writes of the setup, so that the count below belongs to the chaining alone.
    mm.waveOut.clearEvents();
    panel->Instrument().SetDLR(true);
    EXPECT_EQ(panel->Instrument().DaempfungL(), -10);
    EXPECT_EQ(panel->Instrument().Generator().DaempfungL(), -10);
    EXPECT_TRUE(lit("Lamp10dbL"));
    EXPECT_TRUE(lit("Lamp10dbR"));
    EXPECT_FALSE(lit("Lamp3dbL"));
    // Heard at once: the output was restarted with the new left table.
    EXPECT_GE(mm.waveOut.count(TMemoryWaveOut::Call::Write), 1);
    // The order matters: the tables are calculated from the factors, and only then is the output
    // brought up to date. Table 0 is 0 dB and the factors start with -3 dB at table 1, so -10 dB
    // is table 3 with factor 0.3. The first frame at 1000 Hz is table entry 1000.
    panel->Instrument().Generator().DBFaktor = {0.7, 0.5, 0.3, 0.1, 0.03};
    panel->Instrument().Generator().BerechneSignale();
    panel->Instrument().Generator().neueFrequenz();
    EXPECT_EQ(frame(0).first, panel->Instrument().Generator().Table(FGSinus, 3)[1000]);

    // A value that is not a step plays like -30 dB and lights no lamp.
    panel->Instrument().SetDaempfungL(-15);
    EXPECT_EQ(panel->Instrument().DaempfungR(), -15);
    for (const char* lamp :
         {"Lamp0dbL", "Lamp3dbL", "Lamp6dbL", "Lamp10dbL", "Lamp20dbL", "Lamp30dbL"})
        EXPECT_FALSE(lit(lamp)) << lamp;
    // Table 5 is the last one, the -30 dB step.
    EXPECT_EQ(frame(0).first, panel->Instrument().Generator().Table(FGSinus, 5)[1000]);
}

// The panel's preset load, the modulator panel's part with it, restarts the output once, inside
// one soft change (the instrument's tests cover the chains and the other batched changes).
TEST_F(Model, PresetLoadRestartsTheOutputOnce) {
    TPresetData unchained = UnchainedPreset();
    unchained.Modulator.Visible = true;
    powerOn();
    panel->Instrument().Generator().SoftFreqChange = true;
    // The state before the loop serves as the second case, so the loads go from chained to
    // unchained and back, and both directions of the switch are counted.
    const TPresetData start = panel->CollectPreset();
    for (const TPresetData& p : {unchained, start}) {
        SCOPED_TRACE(p.GeneratorChainLR ? "back to the chains" : "unchained");
        mm.waveOut.clearEvents();
        panel->ApplyPreset(p);
        // The two presets differ in many fields. One write and one reset for all of them show that
        // the load gathers its changes and does not restart the output for each setter.
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 1);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Reset), 1);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::GetVolume), 1); // one fade out
    }
}

TEST_F(Model, LevelChainAlignsMuteToTheRightChannel) {
    powerOn();
    panel->Instrument().SetPLR(false);
    panel->Instrument().SetMuteL(true);
    EXPECT_TRUE(panel->Instrument().MuteL());
    EXPECT_FALSE(panel->Instrument().MuteR());
    // The right channel decides the mute when the level chain goes on. It was sounding, so the
    // muted left channel sounds again.
    panel->Instrument().SetPLR(true);
    EXPECT_FALSE(panel->Instrument().MuteL());
    EXPECT_FALSE(lit("MuteLLamp"));
    EXPECT_NE(frame(5).first, 0);

    panel->Instrument().SetMuteL(true); // chained: both
    EXPECT_TRUE(panel->Instrument().MuteR());
    EXPECT_EQ(frame(5), std::make_pair(int16_t(0), int16_t(0)));
    panel->Instrument().SetPLR(false);
    // Without the chain only the left channel is released; the right one keeps the mute it got
    // while chained.
    panel->Instrument().SetMuteL(false);
    EXPECT_TRUE(panel->Instrument().MuteR());
    EXPECT_EQ(frame(5).second, 0);
    EXPECT_NE(frame(5).first, 0);
}

TEST_F(Model, PowerOffDarkensAndPowerOnRestores) {
    powerOn();
    panel->Instrument().SetFLR(false);
    panel->Instrument().SetPLR(false);
    panel->Instrument().SetFrequenzL(440);
    panel->Instrument().SetMuteR(true);
    panel->Instrument().SetPowerOn(false);
    EXPECT_FALSE(panel->Instrument().Generator().enabled());
    EXPECT_FALSE(mm.waveOut.isOpen());
    EXPECT_EQ(text("FreqDisplayL"), "000000");
    EXPECT_EQ(text("FreqDisplayR"), "000000");
    for (const char* lamp :
         {"PowerLamp", "Lamp0dbL", "Lamp0dbR", "MuteRLamp", "FLRLamp", "PLRLamp", "DLRLamp"})
        EXPECT_FALSE(lit(lamp)) << lamp;
    EXPECT_FALSE(panel->Area(1)->isEnabled());
    // The level text stays when the power goes off, unlike the frequency displays and the lamps.
    EXPECT_EQ(text("PegelLLabel").isEmpty(), false);

    panel->Instrument().SetPowerOn(true);
    EXPECT_EQ(text("FreqDisplayL"), "   440");
    EXPECT_TRUE(lit("MuteRLamp"));
    EXPECT_TRUE(lit("Lamp0dbL"));
    EXPECT_TRUE(lit("PowerLamp"));
    EXPECT_TRUE(panel->Area(1)->isEnabled());
    // Playing starts afresh at table entry 440 for 440 Hz. The right sample is 0 because the mute
    // set before the power went off still holds.
    EXPECT_EQ(frame(0).first, panel->Instrument().Generator().Table(FGSinus, 0)[440]);
    EXPECT_EQ(frame(0).second, 0);
}

// A device that does not open: the message, and the power stays off with the panel showing it.
TEST_F(Model, FailedOpenLeavesThePowerOff) {
    mm.waveOut.devices[0].openError = MMSYSERR_ALLOCATED;
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    reports.clear();
    // The state of the areas is taken as it was before the attempt, so the later check asks only
    // that the failed power on changed nothing.
    const bool stepsBefore = panel->Area(1)->isEnabled();
    panel->Instrument().SetPowerOn(true);
    // The number in the message is the error code of the device: MMSYSERR_ALLOCATED is 4.
    EXPECT_EQ(reports, QStringList{"Audio Device: Test device error 4"});
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_FALSE(lit("PowerLamp"));
    EXPECT_EQ(panel->Area(1)->isEnabled(), stepsBefore);
    EXPECT_FALSE(panel->Instrument().Generator().enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);

    // The device back: power on plays.
    mm.waveOut.devices[0].openError = MMSYSERR_NOERROR;
    panel->Instrument().SetPowerOn(true);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_NE(mm.waveOut.playing(), nullptr);
}

// A power off that runs while the message is shown (a box with an event loop of its own) is
// not undone by the rest of the power on that opened the box.
TEST_F(Model, PowerOffInsideTheMessageWins) {
    mm.waveOut.devices[0].openError = MMSYSERR_ALLOCATED;
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    // The handler runs nested inside the SetPowerOn(true) below. It clears the error, switches on
    // with success and then off again. When it returns, the outer call is still unfinished and has
    // to leave that off state alone.
    const TReportInstall inTheBox([this](const TNotice&) {
        mm.waveOut.devices[0].openError = MMSYSERR_NOERROR;
        panel->Instrument().SetPowerOn(true); // a remote power on inside the box's loop
        panel->Instrument().SetPowerOn(false);
    });
    panel->Instrument().SetPowerOn(true);
    EXPECT_FALSE(panel->Instrument().PowerOn());
    EXPECT_FALSE(panel->Instrument().Generator().enabled());
    EXPECT_FALSE(lit("PowerLamp"));
    EXPECT_FALSE(mm.waveOut.isOpen());
}

// A device that stops by itself while playing (the sound server went away) switches the power
// off with the same message; power on afterwards plays again.
TEST_F(Model, DeviceLostWhilePlayingSwitchesThePowerOff) {
    powerOn();
    panel->Setup_Dlg->AutoOff = true; // a lost device is no reason to end the program
    bool closed = false;
    QObject::connect(panel.get(), &TZentavo::Closed, [&closed] { closed = true; });
    reports.clear();
    // No call of the panel meets this error; it is noticed while events are processed, hence the
    // wait of up to 2000 ms. MMSYSERR_NODRIVER is 6, the number in the message.
    mm.waveOut.devices[0].lostError = MMSYSERR_NODRIVER;
    EXPECT_TRUE(PumpUntil([&] { return !panel->Instrument().PowerOn(); }, 2000));
    EXPECT_EQ(reports, QStringList{"Audio Device: Test device error 6"});
    EXPECT_FALSE(lit("PowerLamp"));
    EXPECT_FALSE(mm.waveOut.isOpen());
    EXPECT_FALSE(closed);

    panel->Instrument().SetPowerOn(true);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_NE(mm.waveOut.playing(), nullptr);
}

TEST_F(Model, AutoOffEndsTheProgram) {
    powerOn();
    bool closed = false;
    QObject::connect(panel.get(), &TZentavo::Closed, [&closed] { closed = true; });
    panel->Setup_Dlg->AutoOff = true;
    // Changing the device switches power off and on again without closing.
    panel->DeviceComboChange();
    EXPECT_FALSE(closed);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    panel->Instrument().SetPowerOn(false);
    EXPECT_TRUE(closed);
    // Ending the program this way leaves both the settings and the current state on disk.
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Zentavo.ini")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("CurrentSettings.ini")));
}

} // namespace
