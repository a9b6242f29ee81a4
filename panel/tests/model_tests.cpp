#include "PanelFixture.h"
#include "persistence/PresetFile.h"

#include <QSpinBox>
#include <functional>

namespace {

using Model = PanelTest;

TEST_F(Model, StartsFromTheDefaultStateWithPowerOff) {
    EXPECT_FALSE(panel->PowerOn());
    EXPECT_EQ(panel->FrequenzL(), 1000);
    EXPECT_EQ(panel->FrequenzR(), 1000);
    EXPECT_EQ(panel->PegelL(), 65535);
    EXPECT_TRUE(panel->FLR() && panel->PLR() && panel->DLR());
    EXPECT_EQ(panel->DaempfungL(), 0);
    EXPECT_FALSE(panel->MuteL() || panel->MuteR());
    EXPECT_EQ(panel->FSetupR, panel->FSetupL);
    EXPECT_EQ(panel->PSetupR, panel->PSetupL);
    EXPECT_TRUE(panel->Changed); // "PresetChanged" defaults to 1
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), 0);
    EXPECT_EQ(panel->pos(), QPoint(0, 0));
    EXPECT_EQ(panel->Generator->AudioDriver().DeviceID(), -1);
}

TEST_F(Model, FrequencyDisplayTexts) {
    powerOn();
    panel->SetFLR(false);
    const struct {
        int32_t f;
        const char* text;
        bool hz;
    } cases[] = {{5, "   5", true},       {999, "   999", true},    {1000, " 1.000", false},
                 {9999, " 9.999", false}, {10000, "10.000", false}, {20000, "20.000", false}};
    for (const auto& c : cases) {
        panel->SetFrequenzL(c.f);
        EXPECT_EQ(text("FreqDisplayL"), c.text);
        const QColor hz =
            panel->findChild<QLabel*>("HzLabelL")->palette().color(QPalette::WindowText);
        const QColor khz =
            panel->findChild<QLabel*>("kHzLabelL")->palette().color(QPalette::WindowText);
        EXPECT_EQ(hz, c.hz ? Lime : Grey) << c.f;
        EXPECT_EQ(khz, c.hz ? Grey : Lime) << c.f;
    }
    panel->FSetupL->Signal = TFreq_Dlg::sNoise;
    panel->FSetupLModeChange(panel->FSetupL);
    EXPECT_EQ(text("FreqDisplayL"), " Noise");
    EXPECT_EQ(panel->Generator->ModusL(), FGNoise);
}

TEST_F(Model, LevelTexts) {
    powerOn();
    const QLocale before;
    // The text takes the locale's decimal separator.
    const struct {
        QLocale::Language language;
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
        panel->SetPegelL(c.w);
        EXPECT_EQ(text("PegelLLabel"), c.text);
        EXPECT_EQ(text("PegelRLabel"), c.text); // the level chain is on
    }
    QLocale::setDefault(before);
    EXPECT_EQ(mm.waveOut.volume, 0xFFFFFFFFu);
}

TEST_F(Model, FrequencyChainCopiesLeftToRightAndKeepsItWhenSwitchedOff) {
    powerOn();
    panel->SetFLR(false);
    panel->FSetupL->Signal = TFreq_Dlg::sTriangle;
    panel->FSetupL->ChangeFrequenz(440);
    panel->FSetupLModeChange(panel->FSetupL);
    panel->FSetupR->ChangeFrequenz(1000);
    EXPECT_EQ(panel->FrequenzR(), 1000);

    panel->SetFLR(true);
    EXPECT_EQ(panel->FSetupR, panel->FSetupL);
    EXPECT_EQ(panel->FrequenzR(), 440);
    EXPECT_EQ(panel->Generator->ModusR(), FGDreieck);
    EXPECT_FALSE(panel->FUnchainedSetupR->FreqTimer.Enabled());
    EXPECT_TRUE(lit("FLRLamp"));

    panel->SetFLR(false);
    EXPECT_EQ(panel->FSetupR, panel->FUnchainedSetupR);
    EXPECT_TRUE(panel->FUnchainedSetupR->FreqTimer.Enabled());
    EXPECT_EQ(panel->FrequenzR(), 440);
    EXPECT_EQ(panel->Generator->ModusR(), FGDreieck);
    EXPECT_EQ(panel->Generator->FrequenzR(), 440);

    // Chained: the left controller steps both channels.
    panel->SetFLR(true);
    panel->FSetupL->ChangeFrequenz(2000);
    EXPECT_EQ(panel->Generator->FrequenzL(), 2000);
    EXPECT_EQ(panel->Generator->FrequenzR(), 2000);
    EXPECT_EQ(text("FreqDisplayR"), " 2.000");
}

TEST_F(Model, AttenuatorChainTakesTheRightValue) {
    powerOn();
    panel->SetDLR(false);
    panel->SetDaempfungL(-3);
    panel->SetDaempfungR(-10);
    mm.waveOut.clearEvents();
    panel->SetDLR(true);
    EXPECT_EQ(panel->DaempfungL(), -10);
    EXPECT_EQ(panel->Generator->DaempfungL(), -10);
    EXPECT_TRUE(lit("Lamp10dbL"));
    EXPECT_TRUE(lit("Lamp10dbR"));
    EXPECT_FALSE(lit("Lamp3dbL"));
    // Heard at once: the output was restarted with the new left table.
    EXPECT_GE(mm.waveOut.count(TMemoryWaveOut::Call::Write), 1);
    panel->Generator->DBFaktor = {0.7, 0.5, 0.3, 0.1, 0.03};
    panel->Generator->BerechneSignale();
    panel->Generator->neueFrequenz();
    EXPECT_EQ(frame(0).first, panel->Generator->Table(FGSinus, 3)[1000]);

    // A value that is not a step plays like -30 dB and lights no lamp.
    panel->SetDaempfungL(-15);
    EXPECT_EQ(panel->DaempfungR(), -15);
    for (const char* lamp :
         {"Lamp0dbL", "Lamp3dbL", "Lamp6dbL", "Lamp10dbL", "Lamp20dbL", "Lamp30dbL"})
        EXPECT_FALSE(lit(lamp)) << lamp;
    EXPECT_EQ(frame(0).first, panel->Generator->Table(FGSinus, 5)[1000]);
}

// What changes several settings at once restarts the output once, inside one soft change.
TEST_F(Model, PresetsAndChainsRestartTheOutputOnce) {
    TPresetData unchained;
    unchained.GeneratorChainLR = unchained.AttenuatorChainLR = unchained.LevelChainLR = false;
    unchained.GeneratorL.CurrentFrequency = 440;
    unchained.GeneratorR.CurrentFrequency = 880;
    unchained.GeneratorR.Signal = TFreq_Dlg::sTriangle;
    unchained.Phase = 90;
    unchained.dBl = -6;
    unchained.dBr = -10;
    unchained.LevelL.CurrentLevel = 30000;
    unchained.LevelR.CurrentLevel = 20000;
    unchained.LevelR.Mute = true;
    const struct {
        const char* action;
        std::function<void(TPanelUnderTest&)> prepare, act;
    } cases[] = {
        {"preset load", {}, [&](TPanelUnderTest& p) { p.ApplyPreset(unchained); }},
        {"preset load back to the chains", [&](TPanelUnderTest& p) { p.ApplyPreset(unchained); },
         [](TPanelUnderTest& p) { p.ApplyPreset(TPresetData{}); }},
        {"frequency chain on", [&](TPanelUnderTest& p) { p.ApplyPreset(unchained); },
         [](TPanelUnderTest& p) { p.SetFLR(true); }},
        {"attenuator chain on", [&](TPanelUnderTest& p) { p.ApplyPreset(unchained); },
         [](TPanelUnderTest& p) { p.SetDLR(true); }},
        {"level chain on", [&](TPanelUnderTest& p) { p.ApplyPreset(unchained); },
         [](TPanelUnderTest& p) { p.SetPLR(true); }},
        {"chained frequency", {}, [](TPanelUnderTest& p) { p.SetFrequenzL(500); }},
        {"chained waveform",
         {},
         [](TPanelUnderTest& p) {
             p.FSetupL->Signal = TFreq_Dlg::sRectangle;
             p.FSetupLModeChange(p.FSetupL);
         }},
        {"chained attenuator", {}, [](TPanelUnderTest& p) { p.SetDaempfungL(-20); }},
        {"chained mute", {}, [](TPanelUnderTest& p) { p.SetMuteL(true); }},
        {"power on", [](TPanelUnderTest& p) { p.SetPowerOn(false); },
         [](TPanelUnderTest& p) { p.SetPowerOn(true); }},
    };
    powerOn();
    panel->Generator->SoftFreqChange = true;
    const TPresetData start = panel->CollectPreset();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        panel->ApplyPreset(start);
        if (c.prepare) c.prepare(*panel);
        mm.waveOut.clearEvents();
        c.act(*panel);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 1);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Reset), 1);
        EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::GetVolume), 1); // one fade out
    }
}

TEST_F(Model, LevelChainAlignsMuteToTheRightChannel) {
    powerOn();
    panel->SetPLR(false);
    panel->SetMuteL(true);
    EXPECT_TRUE(panel->MuteL());
    EXPECT_FALSE(panel->MuteR());
    panel->SetPLR(true);
    EXPECT_FALSE(panel->MuteL());
    EXPECT_FALSE(lit("MuteLLamp"));
    EXPECT_NE(frame(5).first, 0);

    panel->SetMuteL(true); // chained: both
    EXPECT_TRUE(panel->MuteR());
    EXPECT_EQ(frame(5), std::make_pair(int16_t(0), int16_t(0)));
    panel->SetPLR(false);
    panel->SetMuteL(false);
    EXPECT_TRUE(panel->MuteR());
    EXPECT_EQ(frame(5).second, 0);
    EXPECT_NE(frame(5).first, 0);
}

TEST_F(Model, LevelChainSendsBothWordsToTheDevice) {
    powerOn();
    panel->PSetupL->ChangePegel(30000);
    EXPECT_EQ(panel->PegelR(), 30000);
    EXPECT_EQ(mm.waveOut.volume, (30000u << 16) | 30000u);
    panel->SetPLR(false);
    panel->PSetupR->ChangePegel(1000);
    EXPECT_EQ(mm.waveOut.volume, (1000u << 16) | 30000u);
}

TEST_F(Model, PowerOffDarkensAndPowerOnRestores) {
    powerOn();
    panel->SetFLR(false);
    panel->SetPLR(false);
    panel->SetFrequenzL(440);
    panel->SetMuteR(true);
    panel->SetPowerOn(false);
    EXPECT_FALSE(panel->Generator->enabled());
    EXPECT_FALSE(mm.waveOut.isOpen());
    EXPECT_EQ(text("FreqDisplayL"), "000000");
    EXPECT_EQ(text("FreqDisplayR"), "000000");
    for (const char* lamp :
         {"PowerLamp", "Lamp0dbL", "Lamp0dbR", "MuteRLamp", "FLRLamp", "PLRLamp", "DLRLamp"})
        EXPECT_FALSE(lit(lamp)) << lamp;
    EXPECT_FALSE(panel->Area(1)->isEnabled());
    EXPECT_EQ(text("PegelLLabel").isEmpty(), false);

    panel->SetPowerOn(true);
    EXPECT_EQ(text("FreqDisplayL"), "   440");
    EXPECT_TRUE(lit("MuteRLamp"));
    EXPECT_TRUE(lit("Lamp0dbL"));
    EXPECT_TRUE(lit("PowerLamp"));
    EXPECT_TRUE(panel->Area(1)->isEnabled());
    EXPECT_EQ(frame(0).first, panel->Generator->Table(FGSinus, 0)[440]);
    EXPECT_EQ(frame(0).second, 0);
}

TEST_F(Model, PowerOnWithoutDeviceStaysSilent) {
    panel->SetPowerOn(true);
    EXPECT_TRUE(panel->PowerOn());
    EXPECT_FALSE(panel->Generator->enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);
    panel->SetPowerOn(false);
    EXPECT_FALSE(panel->PowerOn());
}

// A device that does not open: the message, and the power stays off with the panel showing it.
TEST_F(Model, FailedOpenLeavesThePowerOff) {
    mm.waveOut.devices[0].openError = MMSYSERR_ALLOCATED;
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    reports.clear();
    const bool stepsBefore = panel->Area(1)->isEnabled();
    panel->SetPowerOn(true);
    EXPECT_EQ(reports, QStringList{"Audio Device: Test device error 4"});
    EXPECT_FALSE(panel->PowerOn());
    EXPECT_FALSE(lit("PowerLamp"));
    EXPECT_EQ(panel->Area(1)->isEnabled(), stepsBefore);
    EXPECT_FALSE(panel->Generator->enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);

    // The device back: power on plays.
    mm.waveOut.devices[0].openError = MMSYSERR_NOERROR;
    panel->SetPowerOn(true);
    EXPECT_TRUE(panel->PowerOn());
    EXPECT_NE(mm.waveOut.playing(), nullptr);
}

// A power off that runs while the message is shown (a box with an event loop of its own) is
// not undone by the rest of the power on that opened the box.
TEST_F(Model, PowerOffInsideTheMessageWins) {
    mm.waveOut.devices[0].openError = MMSYSERR_ALLOCATED;
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    const TReportInstall inTheBox([this](const TNotice&) {
        mm.waveOut.devices[0].openError = MMSYSERR_NOERROR;
        panel->SetPowerOn(true); // a remote power on inside the box's loop
        panel->SetPowerOn(false);
    });
    panel->SetPowerOn(true);
    EXPECT_FALSE(panel->PowerOn());
    EXPECT_FALSE(panel->Generator->enabled());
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
    mm.waveOut.devices[0].lostError = MMSYSERR_NODRIVER;
    EXPECT_TRUE(PumpUntil([&] { return !panel->PowerOn(); }, 2000));
    EXPECT_EQ(reports, QStringList{"Audio Device: Test device error 6"});
    EXPECT_FALSE(lit("PowerLamp"));
    EXPECT_FALSE(mm.waveOut.isOpen());
    EXPECT_FALSE(closed);

    panel->SetPowerOn(true);
    EXPECT_TRUE(panel->PowerOn());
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
    EXPECT_TRUE(panel->PowerOn());
    panel->SetPowerOn(false);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("Zentavo.ini")));
    EXPECT_TRUE(QFileInfo::exists(dir.filePath("CurrentSettings.ini")));
}

TEST_F(Model, ControllerStepsReachTheGenerator) {
    powerOn();
    panel->SetFLR(false);
    panel->FSetupL->Schrittweite = TFreq_Dlg::swOktave;
    panel->FSetupL->Wert = 1;
    panel->FSetupL->FrequenzUpTrigger();
    EXPECT_EQ(panel->Generator->FrequenzL(), 2000);
    EXPECT_EQ(frame(0).first, panel->Generator->Table(FGSinus, 0)[2000]);
    panel->FSetupR->EndeModus = TFreq_Dlg::emStumm;
    panel->FSetupR->ChangeFrequenz(20000);
    EXPECT_TRUE(panel->MuteR());
}

TEST_F(Model, WaveformMapping) {
    const std::pair<TFreq_Dlg::TfSignal, TFGMode> cases[] = {
        {TFreq_Dlg::sSine, FGSinus},         {TFreq_Dlg::sTriangle, FGDreieck},
        {TFreq_Dlg::sRectangle, FGRechteck}, {TFreq_Dlg::sRampUp, FGRampeAuf},
        {TFreq_Dlg::sRampDown, FGRampeAb},   {TFreq_Dlg::sNoise, FGNoise}};
    for (const auto& [signal, mode] : cases)
        EXPECT_EQ(GeneratorMode(signal), mode);
}

} // namespace
