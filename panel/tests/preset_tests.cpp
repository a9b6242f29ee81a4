/*
 * Checks how the panel's state travels between the controllers, the generator and the preset and
 * settings files. States are compared as text through Describe, and the generator and the limits
 * are checked separately after a load. The fixtures write their files in prepare(), which comes
 * before the panel reads them at its start. Functions placed in TZentavo::Seams answer in place of
 * the file dialog and the replace question, and messages are collected in reports. The last tests
 * make files impossible to write or read and check what is kept and how often the user is told.
 */
#include "PanelFixture.h"
#include "common/ProgramFolder.h"

#include "modulator/Modulator.h"
#include "persistence/PresetFile.h"
#include "persistence/SettingsFile.h"

#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QLocale>
#include <QSettings>
#include <QStyleOptionViewItem>
#include <QTreeView>
#include <cmath>
#include <fcntl.h>
#include <linux/fs.h>
#include <random>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A state far from the defaults in every field, with all three chains off.
TPresetData UnchainedState() {
    TPresetData s;
    s.GeneratorChainLR = false;
    // The order is mode, signal, lowest and highest frequency, step width, step unit, step
    // interval, end mode, direction, current frequency: here automatic mode from 20 to 15000 Hz,
    // with a step every 1234 ms and 440 Hz as the present value.
    s.GeneratorL = {1, 1, 20, 15000, 7, 3, 1234, 2, 0, 440};
    s.Phase = -45;
    s.GeneratorR = {0, 4, 100, 5000, 50, 2, 4321, 3, 1, 2500};
    s.dBl = -6;
    s.AttenuatorChainLR = false;
    s.dBr = -20;
    s.LevelChainLR = false;
    // The order is lowest and highest level, step width, step unit, step interval, mode, end mode,
    // direction, current level, mute. Only the left channel is muted, so an exchange of the
    // channels or an unwanted alignment shows.
    s.LevelL = {100, 60000, 25, 1, 777, 1, 0, 0, 30000, true};
    s.LevelR = {5, 50000, 500, 2, 2222, 0, 2, 1, 12345, false};
    s.Modulator = {4, 123, 5000, 300, 40, false, true, true, true};
    return s;
}

// One "Section.Key=value" line per field, so that a difference names its key.
std::string Describe(const TPresetData& d) {
    std::string out;
    // The wide integer parameter takes every field, flags included, which print as 0 or 1.
    auto add = [&out](const char* key, long long v) {
        out += key;
        out += '=' + std::to_string(v) + '\n';
    };
    auto generator = [&add](const std::string& s, const TPresetGenerator& g) {
        // The joined key is a temporary that lives until the call ends. That is enough, because
        // add copies it into the text at once.
        add((s + ".Mode").c_str(), g.Mode);
        add((s + ".Signal").c_str(), g.Signal);
        add((s + ".LowestFrequency").c_str(), g.LowestFrequency);
        add((s + ".HighestFrequency").c_str(), g.HighestFrequency);
        add((s + ".StepWidth").c_str(), g.StepWidth);
        add((s + ".StepUnit").c_str(), g.StepUnit);
        add((s + ".StepInterval").c_str(), g.StepInterval);
        add((s + ".EndMode").c_str(), g.EndMode);
        add((s + ".UpDown").c_str(), g.UpDown);
        add((s + ".CurrentFrequency").c_str(), g.CurrentFrequency);
    };
    auto level = [&add](const std::string& s, const TPresetLevel& l) {
        add((s + ".LowestLevel").c_str(), l.LowestLevel);
        add((s + ".HighestLevel").c_str(), l.HighestLevel);
        add((s + ".StepWidth").c_str(), l.StepWidth);
        add((s + ".StepUnit").c_str(), l.StepUnit);
        add((s + ".StepInterval").c_str(), l.StepInterval);
        add((s + ".Mode").c_str(), l.Mode);
        add((s + ".EndMode").c_str(), l.EndMode);
        add((s + ".UpDown").c_str(), l.UpDown);
        add((s + ".CurrentLevel").c_str(), l.CurrentLevel);
        add((s + ".Mute").c_str(), l.Mute);
    };
    add("GeneratorL.ChainLR", d.GeneratorChainLR);
    generator("GeneratorL", d.GeneratorL);
    add("PhaseLR.Phase", d.Phase);
    generator("GeneratorR", d.GeneratorR);
    add("Attenuator.dBl", d.dBl);
    add("Attenuator.ChainLR", d.AttenuatorChainLR);
    add("Attenuator.dBr", d.dBr);
    add("LevelL.ChainLR", d.LevelChainLR);
    level("LevelL", d.LevelL);
    level("LevelR", d.LevelR);
    const TPresetModulator& m = d.Modulator;
    add("Modulator.LFOMode", m.LFOMode);
    add("Modulator.Duration", m.Duration);
    add("Modulator.HighestFrequency", m.HighestFrequency);
    add("Modulator.LowestFrequency", m.LowestFrequency);
    add("Modulator.AMPercent", m.AMPercent);
    add("Modulator.FM", m.FM);
    add("Modulator.AM", m.AM);
    add("Modulator.Noise", m.Noise);
    add("Modulator.Visible", m.Visible);
    return out;
}

// Writes the settings into the controller without any range check, so the numbers have to be valid
// for the enums. The current frequency comes last, when the new limits are in place. A caller who
// wants the signal to be heard follows with ModeChange for that channel.
void SetFrequencyController(TFreq_Dlg& d, const TPresetGenerator& g) {
    d.Modus = TFreq_Dlg::TFModus(g.Mode);
    d.Signal = TFreq_Dlg::TfSignal(g.Signal);
    d.fu = g.LowestFrequency;
    d.fo = g.HighestFrequency;
    d.Wert = g.StepWidth;
    d.Schrittweite = TFreq_Dlg::TFSchrittweite(g.StepUnit);
    d.FreqTimer.SetInterval(g.StepInterval);
    d.EndeModus = TFreq_Dlg::TFEndeModus(g.EndMode);
    d.Richtung = TFreq_Dlg::TfRichtung(g.UpDown);
    d.ChangeFrequenz(g.CurrentFrequency);
}

// The counterpart for the level, again with the current value after its limits. The mute is not
// set here, because it belongs to the instrument and not to this controller.
void SetLevelController(TPegel_Dlg& d, const TPresetLevel& l) {
    d.pu = l.LowestLevel;
    d.po = l.HighestLevel;
    d.Wert = l.StepWidth;
    d.Schrittweite = TPegel_Dlg::TPSchrittweite(l.StepUnit);
    d.PegelTimer.SetInterval(l.StepInterval);
    d.Modus = TPegel_Dlg::TPModus(l.Mode);
    d.EndeModus = TPegel_Dlg::TPEndeModus(l.EndMode);
    d.Richtung = TPegel_Dlg::TPRichtung(l.UpDown);
    d.ChangePegel(l.CurrentLevel);
}

// A file that is missing or cannot be opened gives an empty array, so a comparison with real
// content fails without a separate check.
QByteArray FileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The steps that a loaded preset may end at. The model's own setter also takes values in between,
// so it is the load that has to map them to a step.
bool IsAttenuatorStep(int32_t dB) {
    return dB == 0 || dB == -3 || dB == -6 || dB == -10 || dB == -20 || dB == -30;
}

// Counts messages, not mentions: a message that names the file twice counts once. The comparison
// respects case.
int ReportsAbout(const QStringList& reports, const QString& name) {
    return static_cast<int>(reports.filter(name).size());
}

class Presets : public PanelTest {
protected:
    // In spite of its name the preset holds 440 Hz with the chain off. Both differ from the
    // defaults, so a test can tell a loaded file from a reset state.
    void prepare() override {
        QDir(dir.path()).mkdir("Presets");
        WriteTextFile(presetPath("1kHz Sinus L=R.pst"),
                      "[GeneratorL]\nChainLR=0\nCurrentFrequency=440\n");
    }
    QString presetPath(const QString& name) const { return dir.filePath("Presets/" + name); }

    // Sets `s` through the model and the controllers, the way the user's actions do.
    void setState(const TPresetData& s) {
        TPanelUnderTest& p = *panel;
        // Chains first: switching the level chain aligns the mutes.
        p.Instrument().SetFLR(s.GeneratorChainLR);
        p.Instrument().SetDLR(s.AttenuatorChainLR);
        p.Instrument().SetPLR(s.LevelChainLR);
        SetFrequencyController(*p.FSetupL, s.GeneratorL);
        p.Instrument().ModeChange(TChannel::Left);
        // FSetupR() is asked for after the chains were set. With the frequency chain on it is the
        // left controller again, so the right-hand values overwrite the left ones; chained states
        // therefore need the same settings on both sides. The level controllers below work the
        // same way.
        SetFrequencyController(*p.FSetupR(), s.GeneratorR);
        p.Instrument().ModeChange(TChannel::Right);
        p.Instrument().Generator().SetPhase(s.Phase);
        p.Instrument().SetDaempfungL(s.dBl);
        p.Instrument().SetDaempfungR(s.dBr);
        SetLevelController(*p.PSetupL, s.LevelL);
        SetLevelController(*p.PSetupR(), s.LevelR);
        p.Instrument().SetMuteL(s.LevelL.Mute);
        p.Instrument().SetMuteR(s.LevelR.Mute);
        TModulator& m = *modulator->Modulator;
        m.SetLFOMode(TLFOMode(s.Modulator.LFOMode));
        m.SetDuration(s.Modulator.Duration);
        m.SetFo(s.Modulator.HighestFrequency);
        m.SetFu(s.Modulator.LowestFrequency);
        m.SetAMPercent(s.Modulator.AMPercent);
        m.SetNoise(s.Modulator.Noise);
        m.SetFM(s.Modulator.FM);
        m.SetAM(s.Modulator.AM);
        modulator->setVisible(s.Modulator.Visible);
    }

    // What the tone generator plays must agree with the collected state.
    void expectGeneratorPlays(const TPresetData& s) {
        // Reads the generator and the widgets rather than the model, because a load could fill the
        // model correctly and still leave the old sound playing or the old phase on show.
        const TFrequenzGenerator& g = panel->Instrument().Generator();
        EXPECT_EQ(g.FrequenzL(), s.GeneratorL.CurrentFrequency);
        EXPECT_EQ(g.FrequenzR(), s.GeneratorR.CurrentFrequency);
        EXPECT_EQ(g.ModusL(), GeneratorMode(TFreq_Dlg::TfSignal(s.GeneratorL.Signal)));
        EXPECT_EQ(g.ModusR(), GeneratorMode(TFreq_Dlg::TfSignal(s.GeneratorR.Signal)));
        EXPECT_EQ(g.Phase(), s.Phase);
        EXPECT_EQ(g.DaempfungL(), s.dBl);
        EXPECT_EQ(g.DaempfungR(), s.dBr);
        EXPECT_EQ(g.MuteL(), s.LevelL.Mute);
        EXPECT_EQ(g.MuteR(), s.LevelR.Mute);
        EXPECT_EQ(panel->PhaseSpin->value(), s.Phase);
        EXPECT_EQ(modulator->isVisible(), s.Modulator.Visible);
    }

    // Goes through the model, the generator, all four controllers and the modulator. EXPECT lets
    // one run list every value out of range, and `where` names the input that caused it.
    void expectWithinLimits(const std::string& where) {
        const TPanelUnderTest& p = *panel;
        const TFrequenzGenerator& g = p.Instrument().Generator();
        for (int32_t f : {p.Instrument().FrequenzL(), p.Instrument().FrequenzR(), g.FrequenzL(),
                          g.FrequenzR()}) {
            EXPECT_GE(f, 1) << where;
            EXPECT_LE(f, 20000) << where;
        }
        for (int32_t dB : {p.Instrument().DaempfungL(), p.Instrument().DaempfungR(), g.DaempfungL(),
                           g.DaempfungR()})
            EXPECT_TRUE(IsAttenuatorStep(dB)) << where << " dB " << dB;
        EXPECT_GE(g.Phase(), -180) << where;
        EXPECT_LE(g.Phase(), 180) << where;
        EXPECT_LE(int(g.ModusL()), 5) << where;
        EXPECT_LE(int(g.ModusR()), 5) << where;
        // The right channel's own controller is taken by its field. The accessor would return the
        // left one a second time while the chain is on, and the sleeping one would go unchecked.
        for (const TFreq_Dlg* d : {p.FSetupL, p.FUnchainedSetupR}) {
            EXPECT_LE(int(d->Modus), 1) << where;
            EXPECT_LE(int(d->Signal), 5) << where;
            EXPECT_LE(int(d->Schrittweite), 7) << where;
            EXPECT_LE(int(d->EndeModus), 3) << where;
            EXPECT_LE(int(d->Richtung), 1) << where;
            EXPECT_GE(d->fu, 1) << where;
            EXPECT_LE(d->fo, 20000) << where;
            EXPECT_GE(d->Wert, 1) << where;
            // A ticking timer needs a positive interval; 0 would spin the event loop.
            EXPECT_TRUE(!d->FreqTimer.Active() || d->FreqTimer.Interval() > 0) << where;
            EXPECT_GT(d->FreqTimer.Interval(), 0) << where;
        }
        for (const TPegel_Dlg* d : {p.PSetupL, p.PUnchainedSetupR}) {
            EXPECT_LE(int(d->Modus), 1) << where;
            EXPECT_LE(int(d->Schrittweite), 2) << where;
            EXPECT_LE(int(d->EndeModus), 3) << where;
            EXPECT_LE(int(d->Richtung), 1) << where;
            EXPECT_GE(d->Pegel, 0) << where;
            EXPECT_LE(d->Pegel, 65535) << where;
            EXPECT_GE(d->Wert, 1) << where;
            EXPECT_GT(d->PegelTimer.Interval(), 0) << where;
        }
        const TModulator& m = *modulator->Modulator;
        EXPECT_LE(int(m.LFOMode()), 4) << where;
        EXPECT_GE(m.Duration(), 1) << where;
        EXPECT_LE(m.Duration(), 6000) << where;
        for (int32_t f : {m.Fo(), m.Fu()}) {
            EXPECT_GE(f, 1) << where;
            EXPECT_LE(f, 20000) << where;
        }
        EXPECT_GE(m.AMPercent(), 1) << where;
        EXPECT_LE(m.AMPercent(), 100) << where;
    }
};

// ---- Round trip ------------------------------------------------------------------------

TEST_F(Presets, SaveAndLoadRestoreTheWholeState) {
    const TPresetData unchained = UnchainedState();
    // With the chains on, the right-hand sections are the left controller's values; the
    // attenuator takes the right value and the level chain the right mute.
    TPresetData chained = unchained;
    chained.GeneratorChainLR = chained.AttenuatorChainLR = chained.LevelChainLR = true;
    chained.GeneratorR = chained.GeneratorL;
    chained.dBl = chained.dBr;
    // Has to come before the next line, which copies the left section together with its mute. The
    // other way round both channels would end with the left mute, true, instead of the right one,
    // false.
    chained.LevelL.Mute = chained.LevelR.Mute;
    chained.LevelR = chained.LevelL;

    const struct {
        const char* name;
        TPresetData state;
    } cases[] = {{"unchained", unchained}, {"chained", chained}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setState(c.state);
        if (c.state.GeneratorChainLR) {
            // The sleeping right-hand controllers are not what a chained preset holds.
            panel->FUnchainedSetupR->fu = 333;
            panel->FUnchainedSetupR->Signal = TFreq_Dlg::sRampUp;
            panel->FUnchainedSetupR->FreqTimer.SetInterval(999);
            panel->PUnchainedSetupR->po = 4444;
            panel->PUnchainedSetupR->PegelTimer.SetInterval(888);
        }
        // Makes sure the state was really reached. Otherwise a later difference could come from
        // the setup and not from the file.
        ASSERT_EQ(Describe(panel->CollectPreset()), Describe(c.state));

        // Saved under a name without extension: it gets ".pst" and is listed.
        QStringList starts;
        // Saving answers with a name without extension, opening with an empty string, which means
        // cancelled. The start path is kept to check what the dialog was offered.
        TZentavo::Seams.PresetDialog = [&](bool save, const QString& start) {
            starts << start;
            return save ? presetPath(QString("Trip ") + c.name) : QString();
        };
        // Set by hand so that the save has something to clear.
        panel->Instrument().Changed = true;
        const QString before = panel->CurrentPreset;
        panel->SaveBtnClick();
        const QString file = presetPath(QString("Trip ") + c.name + ".pst");
        EXPECT_EQ(starts, QStringList{before});
        EXPECT_EQ(panel->CurrentPreset, file);
        EXPECT_FALSE(panel->Instrument().Changed);
        EXPECT_FALSE(QFileInfo::exists(presetPath(QString("Trip ") + c.name)));
        EXPECT_EQ(panel->FileCombo->currentText(), QString("Trip ") + c.name);
        EXPECT_EQ(Describe(ReadPresetFile(file)), Describe(c.state));

        // A missing file resets everything to the defaults. Without this step the load that
        // follows could pass on values that had never left the panel.
        panel->LoadPreset(dir.filePath("missing.pst"));
        EXPECT_EQ(Describe(panel->CollectPreset()), Describe(TPresetData{}));
        panel->LoadPreset(file);
        EXPECT_EQ(Describe(panel->CollectPreset()), Describe(c.state));
        expectGeneratorPlays(c.state);
        // Comparing pointers tells whether one controller serves both channels, which has to agree
        // with the chain flag of the preset.
        EXPECT_EQ(panel->FSetupR() == panel->FSetupL, c.state.GeneratorChainLR);
        EXPECT_EQ(panel->PSetupR() == panel->PSetupL, c.state.LevelChainLR);
        // The right channel's own controller sleeps while the left one drives both.
        EXPECT_EQ(panel->FUnchainedSetupR->FreqTimer.Active(), !c.state.GeneratorChainLR);
        EXPECT_EQ(panel->PUnchainedSetupR->PegelTimer.Active(), !c.state.LevelChainLR);
        // The function refers to variables of this loop round, so it is removed before they go out
        // of scope.
        TZentavo::Seams.PresetDialog = {};
    }
}

// ---- A chained right channel ----------------------------------------------------------

// A stepped sweep made with the chain on: 100 Hz fixed steps every 500 ms between 500 and
// 800 Hz, reversing at the limits. The left-hand sections of a hand-written file differ; the
// right-hand ones win for both channels.
TPresetData ChainedSweep() {
    // The chain flags are not set here because they are on by default. Every setting differs
    // between left and right, so a left-hand value that gets through shows up in the comparison.
    TPresetData s;
    s.GeneratorL = {0, 1, 20, 15000, 7, 3, 1234, 1, 1, 440};
    s.GeneratorR = {1, 2, 500, 800, 100, 0, 500, 2, 0, 600};
    s.LevelL = {100, 60000, 25, 1, 777, 0, 1, 1, 30000, false};
    s.LevelR = {1000, 40000, 50, 2, 300, 1, 2, 0, 20000, false};
    return s;
}

// Uses the real writer and reads its bytes back, so that a test can put the same text under any
// name. The scratch file stays in the folder and is overwritten by the next call.
QByteArray PresetText(const TPresetData& d, const QString& scratch) {
    EXPECT_TRUE(WritePresetFile(scratch, d));
    return FileBytes(scratch);
}

// Reads back what SetFrequencyController writes, except for the current frequency. That stays 0
// here, since a running sweep moves it, and is compared on its own.
TPresetGenerator FrequencySettingsOf(const TFreq_Dlg& d) {
    return {d.Modus,     d.Signal,   d.fu, d.fo, d.Wert, d.Schrittweite, d.FreqTimer.Interval(),
            d.EndeModus, d.Richtung, 0};
}

// The same for the level. The mute stays false, because the controller does not hold it.
TPresetLevel LevelSettingsOf(const TPegel_Dlg& d) {
    return {d.pu,        d.po,       d.Wert, d.Schrittweite, d.PegelTimer.Interval(), d.Modus,
            d.EndeModus, d.Richtung, 0,      false};
}

// Puts the settings into the right-hand sections whichever channel they come from, so that the
// texts of a left and a right controller can be compared directly.
std::string DescribeControllers(const TPresetGenerator& g, const TPresetLevel& l) {
    TPresetData d;
    d.GeneratorR = g;
    d.LevelR = l;
    return Describe(d);
}

// After the load every controller holds the right-hand sections, and so does the right
// channel's own one when the chain goes off.
void ExpectEveryControllerHoldsTheRightHandSections(TPanelUnderTest& p, const TPresetData& s) {
    // The expected values get the same zeros that the two reading functions return for the current
    // frequency, the current level and the mute.
    TPresetGenerator g = s.GeneratorR;
    g.CurrentFrequency = 0;
    TPresetLevel l = s.LevelR;
    l.CurrentLevel = 0;
    l.Mute = false;
    const std::string expected = DescribeControllers(g, l);
    // Needed for everything below, which first compares the sleeping controllers. A failure here
    // leaves only this function, not the test that called it.
    ASSERT_TRUE(p.Instrument().FLR() && p.Instrument().PLR());
    EXPECT_EQ(DescribeControllers(FrequencySettingsOf(*p.FSetupL), LevelSettingsOf(*p.PSetupL)),
              expected)
        << "left";
    EXPECT_EQ(DescribeControllers(FrequencySettingsOf(*p.FUnchainedSetupR),
                                  LevelSettingsOf(*p.PUnchainedSetupR)),
              expected)
        << "right, chained";
    // The sleeping controllers also hold the current values, so the right channel goes on from the
    // same place when the chain goes off.
    EXPECT_EQ(p.FUnchainedSetupR->Frequenz, p.FSetupL->Frequenz);
    EXPECT_EQ(p.PUnchainedSetupR->Pegel, p.PSetupL->Pegel);
    // From here on the two accessors return the right channel's own controllers, which must hold
    // the same settings as before and agree with what the model reports for the right channel.
    p.Instrument().SetFLR(false);
    p.Instrument().SetPLR(false);
    EXPECT_EQ(DescribeControllers(FrequencySettingsOf(*p.FSetupR()), LevelSettingsOf(*p.PSetupR())),
              expected)
        << "right, unchained";
    EXPECT_EQ(p.FSetupR()->Frequenz, p.Instrument().FrequenzR());
    EXPECT_EQ(p.PSetupR()->Pegel, p.Instrument().PegelR());
    EXPECT_EQ(DescribeControllers(FrequencySettingsOf(*p.FSetupL), LevelSettingsOf(*p.PSetupL)),
              expected)
        << "left, unchained";
}

TEST_F(Presets, AChainedPresetGivesTheRightControllersItsRightHandSections) {
    const QByteArray chained = PresetText(ChainedSweep(), dir.filePath("scratch"));
    // The chains were on before (the right controllers slept with other settings) or off.
    for (bool chainedBefore : {true, false}) {
        SCOPED_TRACE(chainedBefore ? "chained before" : "unchained before");
        panel->Instrument().SetFLR(chainedBefore);
        panel->Instrument().SetPLR(chainedBefore);
        // Gives the right channel's own controllers settings that differ from the preset. They are
        // reached by their fields, so this works with the chain on or off, and any value that
        // survives the load is found.
        SetFrequencyController(*panel->FUnchainedSetupR, {0, 3, 1, 20000, 1, 1, 1000, 1, 0, 9});
        SetLevelController(*panel->PUnchainedSetupR, {0, 65535, 10, 0, 1000, 0, 1, 0, 9, false});
        WriteTextFile(presetPath("Sweep.pst"), chained);
        panel->LoadPreset(presetPath("Sweep.pst"));
        ExpectEveryControllerHoldsTheRightHandSections(*panel, ChainedSweep());
    }
}

// The same at the next start, from the state the last run left.
class ChainedStart : public PanelTest {
protected:
    void prepare() override {
        // The state file has the format of a preset, so the text made by the preset writer can be
        // used for it unchanged.
        WriteTextFile(dir.filePath("CurrentSettings.ini"),
                      PresetText(ChainedSweep(), dir.filePath("scratch")));
    }
};

TEST_F(ChainedStart, GivesTheRightControllersTheStoredSettings) {
    ExpectEveryControllerHoldsTheRightHandSections(*panel, ChainedSweep());
}

// ---- Loading ---------------------------------------------------------------------------

TEST_F(Presets, LoadingEdgeCases) {
    powerOn();
    // Moves the panel away from the origin, so that the position checked for the modulator panel
    // cannot be right by chance.
    panel->move(40, 30);
    const TPanelUnderTest& p = *panel;
    const struct {
        const char* name;
        // Null and empty are different here: {} is null, and then no file is written, so the load
        // meets a missing file.
        QByteArray text;
        std::function<void()> check;
    } cases[] = {
        {"a chained frequency takes the right-hand settings",
         "[GeneratorL]\nChainLR=1\nSignal=1\nLowestFrequency=10\nHighestFrequency=100\n"
         "StepWidth=9\nStepUnit=1\nStepInterval=500\nEndMode=1\nUpDown=1\nMode=0\n"
         "CurrentFrequency=50\n"
         "[GeneratorR]\nSignal=2\nLowestFrequency=200\nHighestFrequency=3000\nStepWidth=3\n"
         "StepUnit=0\nStepInterval=250\nEndMode=0\nUpDown=0\nMode=1\nCurrentFrequency=2500\n",
         [&] {
             // A failed ASSERT leaves only this function; the limits are still checked after it.
             ASSERT_EQ(p.FSetupR(), p.FSetupL);
             const TFreq_Dlg& d = *p.FSetupL;
             EXPECT_EQ(d.Signal, TFreq_Dlg::sRectangle);
             EXPECT_EQ(d.fu, 200);
             EXPECT_EQ(d.fo, 3000);
             EXPECT_EQ(d.Wert, 3);
             EXPECT_EQ(d.Schrittweite, TFreq_Dlg::swfest);
             EXPECT_EQ(d.FreqTimer.Interval(), 250);
             EXPECT_EQ(d.EndeModus, TFreq_Dlg::emNeu);
             EXPECT_EQ(d.Richtung, TFreq_Dlg::rUp);
             EXPECT_EQ(d.Modus, TFreq_Dlg::fmAutomatisch);
             EXPECT_EQ(p.Instrument().FrequenzL(), 2500);
             EXPECT_EQ(p.Instrument().FrequenzR(), 2500);
             EXPECT_EQ(p.Instrument().Generator().ModusL(), FGRechteck);
             EXPECT_EQ(p.Instrument().Generator().ModusR(), FGRechteck);
         }},
        {"a chained attenuator ends at the right value",
         "[Attenuator]\ndBl=-3\nChainLR=1\ndBr=-20\n",
         [&] {
             // The file says -3 and -20. The chain takes the right value, so the model, the
             // generator and the lamp all have to show -20 on the left.
             EXPECT_EQ(p.Instrument().DaempfungL(), -20);
             EXPECT_EQ(p.Instrument().DaempfungR(), -20);
             EXPECT_EQ(p.Instrument().Generator().DaempfungL(), -20);
             EXPECT_TRUE(lit("Lamp20dbL"));
             EXPECT_FALSE(lit("Lamp3dbL"));
         }},
        {"a missing file gives the default state",
         {},
         [&] {
             EXPECT_EQ(Describe(p.CollectPreset()), Describe(TPresetData{}));
             expectGeneratorPlays(TPresetData{});
             EXPECT_EQ(p.Instrument().Generator().ModusL(), FGSinus);
             EXPECT_EQ(p.Instrument().FrequenzR(), 1000);
             EXPECT_TRUE(p.Instrument().FLR() && p.Instrument().PLR() && p.Instrument().DLR());
             EXPECT_EQ(p.Instrument().PegelL(), 65535);
             EXPECT_EQ(p.Instrument().PegelR(), 65535);
             const TModulator& m = *modulator->Modulator;
             EXPECT_TRUE(m.FM());
             EXPECT_FALSE(m.AM() || m.Noise());
             EXPECT_EQ(m.LFOMode(), LfoUp);
             EXPECT_EQ(m.Duration(), 50);
             EXPECT_EQ(m.Fu(), 1000);
             EXPECT_EQ(m.Fo(), 2000);
             EXPECT_EQ(m.AMPercent(), 100);
             EXPECT_FALSE(modulator->isVisible());
         }},
        {"hexadecimal values",
         "[GeneratorL]\nChainLR=0\nCurrentFrequency=0x1B8\n[PhaseLR]\nPhase=0X2D\n"
         "[LevelL]\nChainLR=0\nCurrentLevel=0x8000\n[Modulator]\nDuration=0x64\n",
         [&] {
             // 0x1B8 is 256 + 176 + 8 = 440, 0x2D is 45, 0x8000 is 32768 and 0x64 is 100. The
             // prefix may have a small or a capital x.
             EXPECT_EQ(p.Instrument().FrequenzL(), 440);
             EXPECT_EQ(p.Instrument().Generator().Phase(), 45);
             EXPECT_EQ(p.Instrument().PegelL(), 32768);
             EXPECT_EQ(modulator->Modulator->Duration(), 100);
         }},
        {"values that are not integers take the default",
         "[GeneratorL]\nChainLR=0\nCurrentFrequency=440Hz\nSignal=two\n[PhaseLR]\nPhase=12.5\n"
         "[Attenuator]\nChainLR=0\ndBl=\ndBr=-6\n[Modulator]\nHighestFrequency=1e3\nFM=yes\n",
         [&] {
             EXPECT_FALSE(p.Instrument().FLR());
             // A value is taken whole or not at all: 440Hz gives the default 1000 and not 440,
             // 12.5 gives phase 0 and 1e3 gives 2000. A bad value does not spoil its neighbours,
             // so ChainLR=0 and dBr=-6 still count.
             EXPECT_EQ(p.Instrument().FrequenzL(), 1000);
             EXPECT_EQ(p.FSetupL->Signal, TFreq_Dlg::sSine);
             EXPECT_EQ(p.Instrument().Generator().Phase(), 0);
             EXPECT_EQ(p.Instrument().DaempfungL(), 0);
             EXPECT_EQ(p.Instrument().DaempfungR(), -6);
             EXPECT_EQ(modulator->Modulator->Fo(), 2000);
             EXPECT_TRUE(modulator->Modulator->FM());
         }},
        {"names in another case",
         "[generatorl]\nchainlr=0\ncurrentfrequency=440\nSIGNAL=3\n[PHASELR]\nphase=-90\n"
         "[attenuator]\nCHAINLR=0\nDBL=-10\n[modulator]\nvisible=1\n",
         [&] {
             // Section and key names are matched without regard to case, in small letters,
             // capitals and mixed.
             EXPECT_FALSE(p.Instrument().FLR());
             EXPECT_EQ(p.Instrument().FrequenzL(), 440);
             EXPECT_EQ(p.Instrument().Generator().ModusL(), FGRampeAuf);
             EXPECT_EQ(p.Instrument().Generator().Phase(), -90);
             EXPECT_FALSE(p.Instrument().DLR());
             EXPECT_EQ(p.Instrument().DaempfungL(), -10);
             EXPECT_TRUE(modulator->isVisible());
         }},
        {"values beyond the limits",
         "[GeneratorL]\nChainLR=0\nCurrentFrequency=30000\nSignal=9\nStepInterval=0\nMode=7\n"
         "StepUnit=200\nEndMode=9\nUpDown=4\nStepWidth=0\n"
         "[GeneratorR]\nCurrentFrequency=-5\nLowestFrequency=0\nHighestFrequency=99999\n"
         "StepInterval=-100\n[PhaseLR]\nPhase=400\n"
         "[Attenuator]\nChainLR=0\ndBl=-15\ndBr=6\n"
         "[LevelL]\nChainLR=0\nCurrentLevel=70000\nStepInterval=0\nStepUnit=3\nStepWidth=0\n"
         "[LevelR]\nCurrentLevel=-1\nLowestLevel=-9\nHighestLevel=99999\nMode=2\n"
         "[Modulator]\nDuration=0\nLFOMode=9\nAMPercent=500\nHighestFrequency=0\n",
         [&] {
             // Numbers outside a range go to its nearer end: 30000 becomes 20000, -5 becomes 1,
             // phase 400 becomes 180 and an attenuator value of 6 becomes 0. Only -15, which lies
             // between two steps, follows another rule and goes to the quieter one.
             EXPECT_EQ(p.Instrument().FrequenzL(), 20000);
             EXPECT_EQ(p.Instrument().FrequenzR(), 1);
             EXPECT_EQ(p.Instrument().DaempfungL(), -20); // never louder than written
             EXPECT_EQ(p.Instrument().DaempfungR(), 0);
             EXPECT_EQ(p.Instrument().Generator().Phase(), 180);
             // The file asks for an interval of 0 and the timer is still active. The check of the
             // limits after this one requires that the interval has become positive.
             EXPECT_TRUE(p.FSetupL->FreqTimer.Active());
             EXPECT_EQ(p.Instrument().PegelL(), 65535);
             EXPECT_EQ(p.Instrument().PegelR(), 0);
         }},
        {"noise shows its name", "[GeneratorL]\nChainLR=0\nSignal=5\n",
         [&] {
             EXPECT_EQ(text("FreqDisplayL"), " Noise");
             // With the chain off the right channel keeps its default frequency on show.
             EXPECT_EQ(text("FreqDisplayR"), " 1.000");
             EXPECT_EQ(p.Instrument().Generator().ModusL(), FGNoise);
         }},
        {"a visible modulator panel opens below the front panel", "[Modulator]\nVisible=1\n",
         [&] {
             EXPECT_TRUE(modulator->isVisible());
             // The frame includes the window's border and title. Top plus height is the first row
             // below it, while QRect::bottom() would be one less.
             const QRect frame = p.frameGeometry();
             EXPECT_EQ(modulator->frameGeometry().topLeft(),
                       QPoint(frame.left(), frame.top() + frame.height()));
         }},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts far from the defaults, so a key that the file leaves out must really
        // bring its default and cannot just keep the value that was there.
        setState(UnchainedState());
        const QString file = dir.filePath(QString("case%1.pst").arg(n++));
        if (!c.text.isNull()) WriteTextFile(file, c.text);
        panel->LoadPreset(file);
        c.check();
        expectWithinLimits(c.name);
    }
}

TEST_F(Presets, RandomFilesNeverLeaveTheLimits) {
    const char* generatorKeys[] = {"ChainLR",   "Mode",     "Signal",          "LowestFrequency",
                                   "StepWidth", "StepUnit", "StepInterval",    "HighestFrequency",
                                   "EndMode",   "UpDown",   "CurrentFrequency"};
    const char* levelKeys[] = {"ChainLR",  "LowestLevel",  "HighestLevel", "StepWidth",
                               "StepUnit", "StepInterval", "Mode",         "EndMode",
                               "UpDown",   "CurrentLevel", "Mute"};
    const char* modulatorKeys[] = {
        "LFOMode", "Duration", "HighestFrequency", "LowestFrequency", "AMPercent", "FM",
        "AM",      "Noise"};
    // Limits and their neighbours, numbers too large for 32 bits such as 99999999999, and texts
    // that are no integers. Values are not matched to keys, so each key can meet any of them.
    const char* values[] = {
        "0",     "1",     "-1",    "2",     "5",          "7",           "9",          "255",
        "256",   "-3",    "-15",   "-45",   "6",          "180",         "-181",       "999",
        "20000", "20001", "65535", "65536", "0x7FFFFFFF", "-2147483648", "2147483647", "0xFFFFFFFF",
        "x",     "",      "1.5",   "0x",    "-0x10",      "99999999999"};
    struct Section {
        const char* name;
        const char* const* keys;
        size_t count;
    };
    const Section sections[] = {{"GeneratorL", generatorKeys, std::size(generatorKeys)},
                                {"GeneratorR", generatorKeys, std::size(generatorKeys)},
                                {"LevelL", levelKeys, std::size(levelKeys)},
                                {"LevelR", levelKeys, std::size(levelKeys)},
                                {"Modulator", modulatorKeys, std::size(modulatorKeys)}};
    // The fixed seed gives the same sequence of files in every run with the same standard library,
    // so a failure can be repeated.
    std::mt19937 rng(20261220);
    // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap round to the
    // largest value.
    auto pick = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    const QString file = dir.filePath("random.pst");
    panel->Instrument().Generator().SoftFreqChange = false; // no 60 ms of fades per file
    for (int i = 0; i < 300; ++i) {
        QByteArray text;
        for (const Section& s : sections) {
            text += QByteArray("[") + s.name + "]\n";
            // Each key is written in about two of three files, so given values and defaults mix
            // within a section.
            for (size_t k = 0; k < s.count; ++k)
                if (pick(3) != 0)
                    text += QByteArray(s.keys[k]) + '=' + values[pick(std::size(values))] + '\n';
        }
        text += QByteArray("[PhaseLR]\nPhase=") + values[pick(std::size(values))] +
                "\n[Attenuator]\ndBl=" + values[pick(std::size(values))] +
                "\nChainLR=" + values[pick(std::size(values))] +
                "\ndBr=" + values[pick(std::size(values))] + '\n';
        // Now and then a cut file.
        if (pick(4) == 0) text.truncate(static_cast<qsizetype>(pick(size_t(text.size()))));
        // A cut text can have any length from 0 to one byte less than the whole, so it may end in
        // the middle of a name or a number.
        WriteTextFile(file, text);
        panel->LoadPreset(file);
        // The whole text of the file goes into the message, since the name is the same for every
        // round and the file is overwritten.
        expectWithinLimits("file " + text.toStdString());
        // Stops at the first bad file, so that its message is not buried under those of the later
        // ones.
        if (HasFailure()) break;
    }
}

// ---- The preset list --------------------------------------------------------------------

TEST_F(Presets, TheListIsSortedAndSelectsTheCurrentPreset) {
    const struct {
        const char* name;
        std::vector<std::pair<QString, int>> files; // name, frequency inside
        QString current;
        QStringList listed; // the entries, in order
        int selected;       // the entry of the current preset, -1 for none
    } cases[] = {
        {"letters a to z fold",
         {{"other.pst", 999}, {"loud.pst", 111}},
         "LOUD.pst",
         {"loud", "other"},
         0},
        {"by name without regard to case",
         {{"b.pst", 2}, {"C.pst", 3}, {"a.pst", 1}, {"B2.pst", 4}},
         "c.pst",
         {"a", "b", "B2", "C"},
         3},
        {"umlauts do not fold", {{"Ärger.pst", 222}}, "ärger.pst", {"Ärger"}, -1},
        {"the later of equal names",
         {{"loud.pst", 222}, {"Loud.pst", 111}},
         "LOUD.PST",
         {"Loud", "loud"},
         1},
        {"an empty name", {{"other.pst", 999}, {".pst", 333}}, ".pst", {"", "other"}, 0},
        {"an extension in capitals",
         {{"GROSS.PST", 555}, {"klein.pst", 666}},
         "gross.pst",
         {"GROSS", "klein"},
         0},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the files of the earlier cases out of the list.
        const QString folder = dir.filePath(QString("list%1").arg(n++));
        QDir().mkpath(folder);
        // The frequency inside tells the files apart after loading. The case with loud.pst and
        // Loud.pst needs a file system that distinguishes the two names.
        for (const auto& [name, f] : c.files)
            WriteTextFile(
                folder + '/' + name,
                QString("[GeneratorL]\nChainLR=0\nCurrentFrequency=%1\n").arg(f).toUtf8());

        // The current preset is set directly, and then the open dialog is cancelled. That fills
        // the list from the folder of the current preset and loads it again, which is the way to
        // the name matching tested here.
        panel->CurrentPreset = folder + '/' + c.current;
        TZentavo::Seams.PresetDialog = [](bool, const QString&) { return QString(); };
        panel->OpenBtnClick();

        QStringList shown;
        for (int i = 0; i < panel->FileCombo->count(); ++i)
            shown << panel->FileCombo->itemText(i);
        EXPECT_EQ(shown, c.listed);
        EXPECT_EQ(panel->FileCombo->currentIndex(), c.selected);
        if (c.selected >= 0) {
            // The real file behind the entry is loaded, whatever the case of its name.
            const QString file = QFileInfo(panel->CurrentPreset).fileName();
            // Cuts off the four characters of the extension, .pst or .PST, which leaves the text
            // that the list shows.
            EXPECT_EQ(file.chopped(4), c.listed[c.selected]);
            const auto& entry = *std::find_if(c.files.begin(), c.files.end(),
                                              [&](const auto& e) { return e.first == file; });
            // For LOUD.PST with loud.pst at 222 Hz and Loud.pst at 111 Hz, entry 1 is selected,
            // which is loud, so 222 has to play.
            EXPECT_EQ(panel->Instrument().FrequenzL(), entry.second);
        } else {
            // Without a matching entry the current preset becomes the empty name in the same
            // folder. The umlaut case comes here, because Ä and ä count as different letters.
            EXPECT_EQ(panel->CurrentPreset, folder + "/.pst");
            EXPECT_EQ(panel->Instrument().FrequenzL(), 1000); // nothing there: the defaults
        }
    }
}

TEST_F(Presets, ChoosingAnEntryLoadsItsOwnFile) {
    WriteTextFile(presetPath("GROSS.PST"), "[GeneratorL]\nChainLR=0\nCurrentFrequency=777\n");
    panel->FillPresetList();
    const int entry = panel->FileCombo->findText("GROSS");
    ASSERT_GE(entry, 0);
    panel->FileCombo->setCurrentIndex(entry);
    panel->FileComboChange();
    // The list shows GROSS without its extension. The path must come from the file found in the
    // folder, since adding .pst to the text would name a file that does not exist.
    EXPECT_EQ(panel->CurrentPreset, presetPath("GROSS.PST"));
    EXPECT_EQ(panel->Instrument().FrequenzL(), 777);
}

TEST_F(Presets, SavingUnderANameOfAnotherCaseReloadsThatFile) {
    powerOn();
    panel->Instrument().SetFLR(false);
    panel->Instrument().SetFrequenzL(1234);
    // Brings the controller to the same frequency as the model, so that the saved state is
    // consistent.
    panel->FSetupL->Frequenz = 1234;
    TZentavo::Seams.PresetDialog = [&](bool, const QString&) { return presetPath("X.PST"); };
    panel->SaveBtnClick();
    // .PST already counts as the extension, so no second one is added, and the name keeps its
    // capitals.
    EXPECT_EQ(panel->CurrentPreset, presetPath("X.PST"));
    EXPECT_EQ(panel->FileCombo->currentText(), "X");
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1234);
}

// The name typed without ".pst" is not the name the dialog asked about: a file that the
// extension makes of it is replaced only after the user said so.
TEST_F(Presets, SavingOverAFileTheExtensionNamesAsksFirst) {
    powerOn();
    WriteTextFile(presetPath("Sweep.pst"), "[GeneratorL]\nCurrentFrequency=321\n");
    for (bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "keep");
        QStringList asked;
        TZentavo::Seams.Confirm = [&](const QString&, const QString& question) {
            asked << question;
            return replace;
        };
        TZentavo::Seams.PresetDialog = [&](bool, const QString&) { return presetPath("Sweep"); };
        // Taken before the save, because this is the value a replaced file has to contain. After a
        // refusal the file must still hold 321.
        const int32_t playing = panel->Instrument().FrequenzL();
        panel->SaveBtnClick();
        // Exactly one question is expected; the check also protects the access to asked[0] below.
        ASSERT_EQ(asked.size(), 1);
        EXPECT_TRUE(asked[0].contains("Sweep.pst"));
        EXPECT_EQ(ReadPresetFile(presetPath("Sweep.pst")).GeneratorL.CurrentFrequency,
                  replace ? playing : 321);
    }
    TZentavo::Seams.Confirm = {};
}

TEST(PresetDialog, AddsTheExtensionAndAsksBeforeReplacing) {
    for (bool save : {false, true}) {
        QFileDialog dialog;
        ConfigurePresetDialog(dialog, save, "Preset speichern", "/presets/Sweep.pst");
        EXPECT_EQ(dialog.defaultSuffix(), "pst");
        EXPECT_EQ(dialog.acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
        // Saving must accept a name that does not exist yet, opening only one that does. The
        // dialog's own question before overwriting stays switched on in both modes.
        EXPECT_EQ(dialog.fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
        EXPECT_FALSE(dialog.testOption(QFileDialog::DontConfirmOverwrite));
        EXPECT_EQ(dialog.nameFilters(), QStringList{"Zentavo 2.0 Presets (*.pst)"});
        EXPECT_EQ(dialog.windowTitle(), "Preset speichern");
    }
}

// Size, type and date show whole, not "768...tes" and "pla...ent".
TEST(PresetDialog, DetailColumnsShowTheirWholeTexts) {
    QTemporaryDir folder;
    WriteTextFile(folder.filePath("Octave sweep 20 Hz - 20 kHz.pst"), QByteArray(774, 'x'));
    // Not the column widths that an earlier dialog left in the user's toolkit settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, folder.path());
    QFileDialog dialog;
    ConfigurePresetDialog(dialog, false, "Preset laden", folder.filePath("*.pst"));
    dialog.setViewMode(QFileDialog::Detail);
    dialog.show();
    // treeView is the object name of the detail list inside Qt's own dialog, so the pointer is
    // checked before use.
    auto* list = dialog.findChild<QTreeView*>("treeView");
    ASSERT_NE(list, nullptr);
    // The file model reads the folder in the background, so the row appears only some time after
    // the dialog is shown.
    ASSERT_TRUE(PumpUntil([&] { return list->model()->rowCount(list->rootIndex()) == 1; }, 5000));
    PumpEvents(100);
    // Column 0 holds the name and is left out; 1 to 3 are size, type and date.
    for (int column = 1; column <= 3; ++column) {
        const QModelIndex cell = list->model()->index(0, column, list->rootIndex());
        // The size hint depends on the font, so the option gets the font of the list. The
        // delegate's hint is then the width that the text needs to show whole.
        QStyleOptionViewItem option;
        option.font = list->font();
        option.fontMetrics = list->fontMetrics();
        const int needed = list->itemDelegateForIndex(cell)->sizeHint(option, cell).width();
        EXPECT_GE(list->header()->sectionSize(column), needed)
            << column << ": " << cell.data().toString().toStdString();
    }
}

TEST_F(Presets, CancellingADialogReloadsTheCurrentPresetAndStopsTheLamp) {
    powerOn();
    for (bool save : {false, true}) {
        SCOPED_TRACE(save ? "save" : "open");
        // The missing file resets the attenuator to 0 dB, and clearing the flag afterwards makes
        // sure that the click alone marks the preset as changed.
        panel->LoadPreset(dir.filePath("missing.pst"));
        panel->Instrument().Changed = false;
        click(9); // left attenuator -20 dB: a change of the preset
        ASSERT_TRUE(panel->Instrument().Changed);
        ASSERT_EQ(panel->Instrument().DaempfungL(), -20);
        // The lamp blinks, so it is waited for rather than read once.
        ASSERT_TRUE(PumpUntil([&] { return lit("ChangedLED"); }, 1100));

        QList<bool> asked;
        TZentavo::Seams.PresetDialog = [&](bool s, const QString&) {
            asked << s;
            return QString();
        };
        save ? panel->SaveBtnClick() : panel->OpenBtnClick();
        EXPECT_EQ(asked, QList<bool>{save});
        EXPECT_FALSE(panel->Instrument().Changed);
        EXPECT_EQ(panel->CurrentPreset, presetPath("1kHz Sinus L=R.pst"));
        // The current preset holds 440 Hz with the chain off, while the state before the dialog
        // had the defaults with -20 dB. These values together show that the file was read again
        // and the change dropped.
        EXPECT_EQ(panel->Instrument().DaempfungL(), 0);
        EXPECT_EQ(panel->Instrument().FrequenzL(), 440);
        EXPECT_FALSE(panel->Instrument().FLR());
        EXPECT_FALSE(QFileInfo::exists(presetPath("1kHz Sinus L=R.pst.pst")));
        // One look at a dark lamp proves nothing, since it could be between two flashes. After the
        // pause it therefore has to stay dark for another 600 ms.
        PumpEvents(600);
        EXPECT_FALSE(lit("ChangedLED"));
        EXPECT_FALSE(PumpUntil([&] { return lit("ChangedLED"); }, 600));
    }
}

TEST_F(Presets, AFailedSaveIsReportedAndKeepsTheUnsavedState) {
    powerOn();
    click(9); // left attenuator -20 dB
    ASSERT_TRUE(panel->Instrument().Changed);
    const QString before = panel->CurrentPreset;
    // The folder does not exist, so the file cannot be created there.
    const QString target = dir.filePath("nowhere/mine.pst");
    TZentavo::Seams.PresetDialog = [&](bool, const QString&) { return target; };
    panel->SaveBtnClick();
    EXPECT_EQ(ReportsAbout(reports, "mine.pst"), 1) << reports.join('\n').toStdString();
    // Nothing was saved: the state the user wanted to keep is still there, and still marked.
    EXPECT_EQ(panel->Instrument().DaempfungL(), -20);
    EXPECT_TRUE(panel->Instrument().Changed);
    EXPECT_EQ(panel->CurrentPreset, before);
    EXPECT_FALSE(QFileInfo::exists(target));
}

// ---- Start-up from the settings file ----------------------------------------------------

QString DecimalPoint() {
    // Asks for the system's locale, which QLocale::setDefault does not change, so a test that sets
    // the default has no influence here.
    return QLocale::system().decimalPoint();
}

class StartupSettings : public PanelTest {
protected:
    void prepare() override {
        const QString d = DecimalPoint();
        // Only the factors for -3 and -20 dB are given, and the picture named does not exist. The
        // test can thus see stored values, defaults and the replacement for a missing file side by
        // side.
        WriteTextFile(dir.filePath("Zentavo.ini"),
                      ("[Zentavo20]\nAudioDriver=1\nAutoOn=1\nSoftChange=0\nShowTitle=0\n"
                       "LeftPos=40\nTopPos=30\nFontcolor=0x0000FF\nPresetChanged=0\n"
                       "Bitmapfile=" +
                       dir.filePath("Backgrounds/gone.jpg") + "\n[Calibration]\n3DB=0" + d +
                       "75\n20DB=0" + d + "125\n")
                          .toUtf8());
    }
};

TEST_F(StartupSettings, AreAppliedAtStart) {
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), 1);
    EXPECT_EQ(panel->OutputLabel->text(), "Test Audio");
    EXPECT_TRUE(panel->Setup_Dlg->AutoOn);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    EXPECT_TRUE(panel->Instrument().Generator().enabled());
    EXPECT_TRUE(mm.waveOut.isOpen());
    EXPECT_NE(frame(10).first, 0);
    EXPECT_FALSE(panel->Setup_Dlg->SoftFreq);
    EXPECT_FALSE(panel->Instrument().Generator().SoftFreqChange);
    EXPECT_FALSE(panel->Setup_Dlg->ShowTitle);
    EXPECT_EQ(panel->pos(), QPoint(40, 30));
    // The number holds red in its lowest byte: 0x0000FF is red 255 with green and blue 0.
    EXPECT_EQ(panel->TextFarbe, QColor(255, 0, 0));
    EXPECT_EQ(panel->findChild<QLabel*>("PresetLabel")->palette().color(QPalette::WindowText),
              QColor(255, 0, 0));
    // The first and the fourth factor come from the file. The others are the calculated defaults
    // 10^(dB / 20), for example 0.501 for -6 dB and 0.316 for -10 dB.
    const std::array<double, 5> factors{0.75, std::pow(10.0, -6 / 20.0), std::pow(10.0, -10 / 20.0),
                                        0.125, std::pow(10.0, -30 / 20.0)};
    for (size_t i = 0; i < factors.size(); ++i)
        EXPECT_DOUBLE_EQ(panel->Instrument().Generator().DBFaktor[i], factors[i]) << i;
    // The picture from the settings is missing, so the panel falls back to the one in the program
    // folder.
    EXPECT_EQ(panel->Bitmapfile, ProgramFolder() + "Backgrounds/Silver panel.jpg");
    EXPECT_FALSE(panel->Instrument().Changed);
}

class StartupWithTheOtherDecimalSeparator : public PanelTest {
protected:
    void prepare() override {
        // Chooses the separator that the system does not use, so the test means the same under
        // every locale with a point or a comma.
        const QString other = DecimalPoint() == "." ? "," : ".";
        WriteTextFile(dir.filePath("Zentavo.ini"),
                      ("[Calibration]\n3DB=0" + other + "75\n6DB=0" + other + "5\n").toUtf8());
    }
};

// A file written under another locale keeps its factors.
TEST_F(StartupWithTheOtherDecimalSeparator, KeepsTheFactors) {
    // 0.75 and 0.5 are exact in binary, so plain equality holds. The defaults, about 0.708 and
    // 0.501, would fail it.
    EXPECT_EQ(panel->Instrument().Generator().DBFaktor[0], 0.75);
    EXPECT_EQ(panel->Instrument().Generator().DBFaktor[1], 0.5);
    EXPECT_TRUE(panel->Instrument().Changed); // "PresetChanged" defaults to 1
}

// ---- Files written at the end of a run ---------------------------------------------------

// Makes a folder refuse new entries and renames, also for root, who ignores permission bits:
// then the folder is made immutable as well.
class TReadOnlyFolder {
public:
    explicit TReadOnlyFolder(const QString& path) : fPath(path.toLocal8Bit()) {
        struct stat st {};
        // Keeps the permission bits for the destructor. If the folder cannot be examined, the 0700
        // of the member stays in force.
        if (::stat(fPath.constData(), &st) == 0) fMode = st.st_mode & 07777;
        ::chmod(fPath.constData(), 0555);
        // Comes after the change of the mode, because the mode of an immutable folder cannot be
        // changed any more.
        if (::geteuid() == 0) fImmutable = setImmutable(true);
    }
    // Undoes the steps in reverse order: the flag has to go first, or the old mode could not be
    // set and the temporary folder could not be removed.
    ~TReadOnlyFolder() {
        if (fImmutable) setImmutable(false);
        ::chmod(fPath.constData(), fMode);
    }
    TReadOnlyFolder(const TReadOnlyFolder&) = delete;
    TReadOnlyFolder& operator=(const TReadOnlyFolder&) = delete;

    // Whether a new file really cannot be made there.
    bool Refuses() const {
        // Tries it out instead of relying on the calls above, which may have had no effect, for
        // example where the file system does not know the flag. A probe that could be made is
        // removed again.
        QFile probe(QString::fromLocal8Bit(fPath) + "/probe");
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.remove();
        return false;
    }

private:
    // Returns true only if the flag was really changed. Setting it needs the matching privilege
    // and a file system that supports it; on any failure the folder stays as it was.
    bool setImmutable(bool on) const {
        const int fd = ::open(fPath.constData(), O_RDONLY | O_DIRECTORY);
        if (fd < 0) return false;
        // The present flags are read first and only one bit is changed, because the call that sets
        // them replaces the whole set.
        int flags = 0;
        bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
        if (ok) {
            flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
            ok = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        return ok;
    }
    QByteArray fPath;
    mode_t fMode = 0700;
    // Remembers whether this object set the flag, so that the destructor takes back only its own
    // change.
    bool fImmutable = false;
};

class StateFiles : public PanelTest {
protected:
    void prepare() override {
        // Both files are valid and differ from the defaults, so a test can tell whether the old
        // content is still there.
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nLeftPos=40\nTopPos=30\n");
        WriteTextFile(dir.filePath("CurrentSettings.ini"),
                      "[GeneratorL]\nChainLR=0\nCurrentFrequency=440\n");
    }
};

TEST_F(StateFiles, AFolderThatCannotBeWrittenKeepsTheOldFilesAndReportsOnce) {
    const QByteArray oldSettings = FileBytes(dir.filePath("Zentavo.ini"));
    const QByteArray oldState = FileBytes(dir.filePath("CurrentSettings.ini"));
    ASSERT_EQ(panel->Instrument().FrequenzL(), 440);
    // The state has to differ from the files. Otherwise a forbidden write with the same content
    // would go unnoticed.
    panel->Instrument().SetFrequenzL(880);
    panel->move(70, 80);
    {
        // Lives only in this block, so the folder is writable again before the checks and before
        // the fixture deletes it. The skip below leaves through the destructor as well.
        TReadOnlyFolder readOnly(dir.path());
        if (!readOnly.Refuses()) GTEST_SKIP() << "this file system cannot refuse new files";
        panel->SaveState();
        panel->SaveState();
        // The third attempt after two saves. Each file may still be reported only once in all.
        panel->close();
    }
    EXPECT_EQ(FileBytes(dir.filePath("Zentavo.ini")), oldSettings);
    EXPECT_EQ(FileBytes(dir.filePath("CurrentSettings.ini")), oldState);
    EXPECT_EQ(ReportsAbout(reports, "Zentavo.ini"), 1) << reports.join('\n').toStdString();
    EXPECT_EQ(ReportsAbout(reports, "CurrentSettings.ini"), 1) << reports.join('\n').toStdString();
    // Nothing but the two old files may be there, hidden ones included, so a half-finished write
    // would be seen.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"CurrentSettings.ini", "Zentavo.ini"}));
}

TEST_F(StateFiles, AStateFileThatCannotBeReplacedIsReportedOnce) {
    const QString state = dir.filePath("CurrentSettings.ini");
    ASSERT_TRUE(QFile::remove(state));
    // A folder with the name of the file cannot be replaced by a file, not even by root, while the
    // rest of the program folder stays writable.
    ASSERT_TRUE(QDir(dir.path()).mkdir("CurrentSettings.ini"));
    panel->move(70, 80);
    panel->SaveState();
    panel->SaveState();
    EXPECT_TRUE(QFileInfo(state).isDir());
    EXPECT_EQ(ReportsAbout(reports, "CurrentSettings.ini"), 1) << reports.join('\n').toStdString();
    EXPECT_EQ(ReportsAbout(reports, "Zentavo.ini"), 0);
    // The settings file beside it was still written.
    const TZentavoSettings written =
        ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), panel->DecimalSeparator);
    EXPECT_EQ(written.LeftPos, 70);
    EXPECT_EQ(written.TopPos, 80);
}

TEST_F(StateFiles, AFailureAfterASuccessfulWriteIsReportedAgain) {
    const QString state = dir.filePath("CurrentSettings.ini");
    ASSERT_TRUE(QFile::remove(state));
    ASSERT_TRUE(QDir(dir.path()).mkdir("CurrentSettings.ini"));
    panel->SaveState();
    ASSERT_TRUE(QDir(dir.path()).rmdir("CurrentSettings.ini"));
    // With the obstacle gone this write succeeds, which also ends the silence about the file. The
    // next failure counts as new, so there are two reports in all.
    panel->SaveState();
    EXPECT_TRUE(QFileInfo(state).isFile());
    ASSERT_TRUE(QFile::remove(state));
    ASSERT_TRUE(QDir(dir.path()).mkdir("CurrentSettings.ini"));
    panel->SaveState();
    EXPECT_EQ(ReportsAbout(reports, "CurrentSettings.ini"), 2) << reports.join('\n').toStdString();
}

// A close by the user shows one box that names every file that failed; a close by a signal
// (nobody may be there to answer) shows none and still ends.
class FailedClose : public StateFiles {
protected:
    // Puts a folder in the place of each state file, so that both writes of the close fail, and
    // then closes in the chosen way. A failed ASSERT leaves only this helper; the caller goes on
    // to its own checks.
    void closeWithBothFilesInTheWay(bool bySignal) {
        for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"}) {
            ASSERT_TRUE(QFile::remove(dir.filePath(name)));
            ASSERT_TRUE(QDir(dir.path()).mkdir(name));
        }
        bool closed = false;
        QObject::connect(panel.get(), &TZentavo::Closed, [&closed] { closed = true; });
        if (bySignal)
            panel->CloseOnSignal();
        else
            panel->close();
        // The failed writes must not keep the program from ending, in either way of closing.
        EXPECT_TRUE(closed);
    }
};

TEST_F(FailedClose, ByTheUserIsToldInOneBoxThatNamesEveryFile) {
    closeWithBothFilesInTheWay(false);
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
        EXPECT_TRUE(reports[0].contains(QDir::toNativeSeparators(dir.filePath(name)))) << name;
}

TEST_F(FailedClose, ByASignalShowsNoBox) {
    closeWithBothFilesInTheWay(true);
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
}

// A state file that cannot be read is kept beside under its own name and a new one is written at
// the close; the user is told once. UTF-16 with a byte-order mark is read.
class UnreadableStateFiles : public PanelTest {
protected:
    void prepare() override {
        // FF FE is the byte-order mark of UTF-16 with the low byte first.
        QByteArray settings("\xFF\xFE");
        // Each character here is ASCII, so its UTF-16 form is the character followed by a zero
        // byte. The zero is added as a single char, because a string literal would end before it.
        for (char c : QByteArray("[Zentavo20]\r\nLeftPos=40\r\nTopPos=30\r\n[Calibration]\r\n"
                                 "20DB=0,5\r\n"))
            settings += QByteArray{&c, 1} + '\0';
        WriteTextFile(dir.filePath("Zentavo.ini"), settings);
        // A valid preset followed by 1 MiB of line ends, so it is the size and not the text that
        // makes the file unreadable. Its 440 Hz must not turn up in the panel.
        state = "[GeneratorL]\nChainLR=0\nCurrentFrequency=440\n" + QByteArray(1 << 20, '\n');
        WriteTextFile(dir.filePath("CurrentSettings.ini"), state);
    }
    // Kept to compare the copy with the original byte for byte.
    QByteArray state;
};

TEST_F(UnreadableStateFiles, AreKeptBesideAndToldOnce) {
    EXPECT_EQ(panel->pos(), QPoint(40, 30));
    // Factor 3 belongs to -20 dB. Its 0,5 and the window position show that the UTF-16 file was
    // understood, which is why no copy of it is expected below.
    EXPECT_EQ(panel->Instrument().Generator().DBFaktor[3], 0.5);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1000) << "the defaults";
    EXPECT_EQ(FileBytes(dir.filePath("CurrentSettings.ini.unreadable")), state);
    ASSERT_EQ(reports.size(), 1) << reports.join('\n').toStdString();
    EXPECT_TRUE(reports[0].contains(QDir::toNativeSeparators(dir.filePath("CurrentSettings.ini"))));
    EXPECT_TRUE(reports[0].contains("CurrentSettings.ini.unreadable"));
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Zentavo.ini.unreadable")));
    panel->close();
    // The close writes the state in use, which is the defaults, under the original name. The copy
    // beside it stays as it was, and no second message comes.
    EXPECT_EQ(ReadPresetFile(dir.filePath("CurrentSettings.ini")).GeneratorL.CurrentFrequency,
              1000);
    EXPECT_EQ(ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), u'.').LeftPos, 40);
    EXPECT_EQ(FileBytes(dir.filePath("CurrentSettings.ini.unreadable")), state);
    EXPECT_EQ(reports.size(), 1);
}

TEST_F(StateFiles, ASuccessfulWriteWritesWholeFiles) {
    panel->Instrument().SetFLR(false);
    panel->Instrument().SetFrequenzL(1234);
    panel->Instrument().SetDaempfungR(-10);
    panel->move(70, 80);
    panel->TextFarbe = QColor(1, 2, 3);
    panel->SaveState();
    EXPECT_TRUE(reports.isEmpty()) << reports.join('\n').toStdString();
    EXPECT_EQ(Describe(ReadPresetFile(dir.filePath("CurrentSettings.ini"))),
              Describe(panel->CollectPreset()));
    const TZentavoSettings s =
        ReadSettings(dir.filePath("Zentavo.ini"), 0, ProgramFolder(), panel->DecimalSeparator);
    EXPECT_EQ(s.LeftPos, 70);
    EXPECT_EQ(s.TopPos, 80);
    // Red 1, green 2 and blue 3 are stored with red in the lowest byte, which gives 0x030201.
    EXPECT_EQ(s.Fontcolor, 0x030201);
    EXPECT_EQ(s.CurrentPresetFile, panel->CurrentPreset);
    EXPECT_EQ(s.PresetChanged, panel->Instrument().Changed);
    // Written with 15 significant digits.
    for (size_t i = 0; i < s.DBFaktor.size(); ++i)
        EXPECT_NEAR(s.DBFaktor[i], panel->Instrument().Generator().DBFaktor[i], 1e-15) << i;
    // No temporary file is left beside them.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{"CurrentSettings.ini", "Zentavo.ini"}));
}

} // namespace
