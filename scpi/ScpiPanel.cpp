/*
 * Reads and changes the running front panel on behalf of SCPI commands. The listener starts on the
 * panel's Started signal, and an event filter stops it at the panel's first Close event; from then
 * on fClosed makes Get answer 0 and Set, Act and the preset and device changes refuse. Depending
 * on the setting, a change goes out as a numbered RemoteCommand, as a direct write to a sweep
 * controller or the options dialog with the follow-up that dialog would cause, or as a simulated
 * choice in a combo box. The int results of the changing calls are 0 for success or a ScpiError
 * number.
 */
#include "scpi/ScpiPanel.h"

#include "dialogs/DLG_Setup.h"
#include "modulator/DLG_Modulator.h"
#include "panel/Main.h"
#include "persistence/PresetFile.h"
#include "scpi/ScpiParser.h"
#include "scpi/ScpiServer.h"

#include <QAction>
#include <QComboBox>
#include <QEvent>
#include <QFileInfo>
#include <cstdio>

using S = TScpiSetting;

TScpiPanel::TScpiPanel(TZentavo& panel)
    : fPanel(panel), fServer(std::make_unique<TScpiServer>(*this)) {
    // Start looks at ScpiSettings only when this signal comes, so the listener uses what the panel
    // has read by then and not the state at construction.
    connect(&panel, &TZentavo::Started, this, &TScpiPanel::Start);
    // Before the close step runs: nothing reaches the model once it has begun.
    panel.installEventFilter(this);
}

// Defined here because the header only forward-declares TScpiServer, and the unique_ptr needs the
// complete type to delete it.
TScpiPanel::~TScpiPanel() = default;

void TScpiPanel::Start() {
    const TScpiSettings& s = fPanel.ScpiSettings;
    // Port 0 means SCPI is switched off: return quietly, since Listen would refuse 0 as a port
    // number and the message below would be printed.
    if (s.Port == 0) return;
    QString why;
    if (!fServer->Listen(s.Address, s.Port, s.Allow, &why))
        std::fprintf(stderr, "ZentavoGen: SCPI is off: %s\n", qPrintable(why));
}

bool TScpiPanel::eventFilter(QObject* watched, QEvent* event) {
    // The flag is set before the connections are dropped, so a call arriving during the shutdown
    // is already refused. It is never set back, which also makes a second Close event pass without
    // effect.
    if (watched == &fPanel && event->type() == QEvent::Close && !fClosed) {
        fClosed = true;
        fServer->Close();
    }
    // False lets the event travel on, so the panel's own close handling still runs.
    return false;
}

// Channel 0 is left and any other number is right; settings that exist once for the whole
// instrument ignore it. Switches come back as 0 or 1 and modes as the number of their enum value,
// the same form Set takes.
int32_t TScpiPanel::Get(TScpiSetting setting, int channel) const {
    if (fClosed) return 0;
    const TChannel c = channel == 0 ? TChannel::Left : TChannel::Right;
    const TInstrument& z = fPanel.Instrument();
    const TFreqSweep& f = z.FrequencyController(c);
    const TPegelSweep& p = z.LevelController(c);
    const TModulatorForm* form = fPanel.ModulatorForm;
    // Stays null when the form or its modulator does not exist; the modulator settings below then
    // read as 0.
    const TModulator* m = form ? form->Modulator.get() : nullptr;
    switch (setting) {
    case S::Power:
        return z.PowerOn();
    case S::Output:
        // The instrument keeps the mute state, so the answer is inverted: a muted channel reads 0.
        // Set turns it round the same way.
        return !z.Mute(c);
    case S::Frequency:
        return z.Frequenz(c);
    case S::FrequencyMode:
        return f.Modus;
    case S::Function:
        return f.Signal;
    case S::Phase:
        return z.Phase();
    case S::Level:
        return z.Pegel(c);
    case S::Attenuation:
        return z.Daempfung(c);
    case S::LevelMode:
        return p.Modus;
    case S::FrequencyCouple:
        return z.FLR();
    case S::LevelCouple:
        return z.PLR();
    case S::AttenuationCouple:
        return z.DLR();
    case S::FrequencyStep:
        return f.Wert;
    case S::FrequencyStepUnit:
        return f.Schrittweite;
    case S::FrequencyStepTime:
        return f.FreqTimer.Interval();
    case S::FrequencyLower:
        return f.fu;
    case S::FrequencyUpper:
        return f.fo;
    case S::FrequencyEnd:
        return f.EndeModus;
    case S::FrequencyDirection:
        return f.Richtung;
    case S::LevelStep:
        return p.Wert;
    case S::LevelStepUnit:
        return p.Schrittweite;
    case S::LevelStepTime:
        return p.PegelTimer.Interval();
    case S::LevelLower:
        return p.pu;
    case S::LevelUpper:
        return p.po;
    case S::LevelEnd:
        return p.EndeModus;
    case S::LevelDirection:
        return p.Richtung;
    // Only this case depends on the form being visible. The modulator values after it can be read
    // while the form is hidden, whereas Set refuses to change them then.
    case S::ModulatorDisplay:
        return form && form->isVisible();
    case S::ModulatorFM:
        return m && m->FM();
    case S::ModulatorAM:
        return m && m->AM();
    case S::ModulatorNoise:
        return m && m->Noise();
    case S::ModulatorLfo:
        return m ? static_cast<int32_t>(m->LFOMode()) : 0;
    case S::ModulatorPeriod:
        return m ? m->Duration() : 0;
    case S::ModulatorUpper:
        return m ? m->Fo() : 0;
    case S::ModulatorLower:
        return m ? m->Fu() : 0;
    case S::ModulatorDepth:
        return m ? m->AMPercent() : 0;
    case S::ModulatorState: {
        if (!form) return 0;
        const auto d = form->PlayDisplay();
        return d == TModulatorForm::TPlayDisplay::Once      ? 1
               : d == TModulatorForm::TPlayDisplay::Looping ? 2
                                                            : 0;
    }
    case S::SoftChange:
        return fPanel.Setup_Dlg->SoftFreq;
    case S::HighResolution:
        return fPanel.Setup_Dlg->HighResolution;
    }
    return 0;
}

// Returns 0 once a change has been handed over; nothing reports back from RemoteCommand here.
// Apart from the attenuation, values are neither range-checked nor compared with the enums they
// are cast to, so the caller must pass valid ones.
int TScpiPanel::Set(TScpiSetting setting, int channel, int32_t value) {
    if (fClosed) return ScpiError::SettingsConflict;
    const bool left = channel == 0;
    TZentavo& z = fPanel;
    TInstrument& m = z.Instrument();
    TFreqSweep& f = m.FrequencyController(left ? TChannel::Left : TChannel::Right);
    TPegelSweep& p = m.LevelController(left ? TChannel::Left : TChannel::Right);
    // The push areas do nothing with the power off, and the modulator's codes nothing while
    // its panel is hidden: the command is refused rather than lost.
    const auto press = [&](uint32_t code, int32_t lParam) {
        if (!m.PowerOn()) return ScpiError::SettingsConflict;
        z.RemoteCommand(code, lParam);
        return 0;
    };
    const auto modulator = [&](uint32_t code) {
        // Takes the value from Set's own parameter, so the cases below pass only their command
        // code.
        if (!z.ModulatorForm || !z.ModulatorForm->isVisible()) return ScpiError::SettingsConflict;
        z.RemoteCommand(code, value);
        return 0;
    };
    // As the controller's dialog closed with OK: the frequency controller applies its limits
    // and reports, the level controller's settings act from its next step.
    const auto frequencyDialog = [&] {
        f.SettingsChanged();
        m.Changed = true;
        return 0;
    };
    const auto levelDialog = [&] {
        m.Changed = true;
        return 0;
    };
    switch (setting) {
    case S::Power:
        // Sent directly and not through press: press refuses while the power is off, and the
        // instrument could then never be switched on.
        z.RemoteCommand(33, value);
        return 0;
    case S::Output:
        // The command carries the mute state, so output on (1) is sent as 0 and output off (0) as
        // 1.
        return press(left ? 24 : 31, !value);
    case S::Frequency:
        // Frequency, mode, function, phase and level skip the power check in press, so they are
        // also accepted with the power off.
        z.RemoteCommand(left ? 40 : 41, value);
        return 0;
    case S::FrequencyMode:
        z.RemoteCommand(left ? 50 : 51, value);
        return 0;
    case S::Function:
        z.RemoteCommand(left ? 52 : 53, value);
        return 0;
    case S::Phase:
        z.RemoteCommand(44, value);
        return 0;
    case S::Level:
        z.RemoteCommand(left ? 42 : 43, value);
        return 0;
    case S::Attenuation:
        // The position in AttenuatorSteps selects the command: left uses 18 to 23 and right 25 to
        // 30. The third step (i = 2) on the right channel therefore sends 25 + 2 = 27. A value
        // that is not exactly in the table is refused, not rounded to a neighbour.
        for (int i = 0; i < 6; ++i)
            if (AttenuatorSteps[i] == value) return press((left ? 18 : 25) + i, 0);
        return ScpiError::IllegalValue;
    case S::LevelMode:
        // Unlike the frequency mode, which goes out as command 50 or 51, the level mode is written
        // straight into the controller.
        p.Modus = static_cast<TPegelSweep::TPModus>(value);
        return levelDialog();
    case S::FrequencyCouple:
        return press(8, value);
    case S::LevelCouple:
        return press(17, value);
    case S::AttenuationCouple:
        return press(32, value);
    case S::FrequencyStep:
        // The field has to be written before frequencyDialog runs, because SettingsChanged works
        // on the values the controller holds at that moment. The other frequency sweep cases keep
        // the same order.
        f.Wert = value;
        return frequencyDialog();
    case S::FrequencyStepUnit:
        f.Schrittweite = static_cast<TFreqSweep::TFSchrittweite>(value);
        return frequencyDialog();
    case S::FrequencyStepTime:
        f.FreqTimer.SetInterval(value);
        return frequencyDialog();
    case S::FrequencyLower:
        f.fu = value;
        return frequencyDialog();
    case S::FrequencyUpper:
        f.fo = value;
        return frequencyDialog();
    case S::FrequencyEnd:
        f.EndeModus = static_cast<TFreqSweep::TFEndeModus>(value);
        return frequencyDialog();
    case S::FrequencyDirection:
        f.Richtung = static_cast<TFreqSweep::TfRichtung>(value);
        return frequencyDialog();
    case S::LevelStep:
        p.Wert = value;
        return levelDialog();
    case S::LevelStepUnit:
        p.Schrittweite = static_cast<TPegelSweep::TPSchrittweite>(value);
        return levelDialog();
    case S::LevelStepTime:
        p.PegelTimer.SetInterval(value);
        return levelDialog();
    case S::LevelLower:
        p.pu = value;
        return levelDialog();
    case S::LevelUpper:
        p.po = value;
        return levelDialog();
    case S::LevelEnd:
        p.EndeModus = static_cast<TPegelSweep::TPEndeModus>(value);
        return levelDialog();
    case S::LevelDirection:
        p.Richtung = static_cast<TPegelSweep::TPRichtung>(value);
        return levelDialog();
    case S::ModulatorDisplay:
        if (!z.ModulatorForm) return ScpiError::SettingsConflict;
        // The action is triggered only while the form is hidden, so asking for a display that is
        // already shown changes nothing.
        if (value && !z.ModulatorForm->isVisible())
            z.findChild<QAction*>(QStringLiteral("Modulatoranzeigen1"))->trigger();
        else if (!value)
            z.ModulatorForm->close(); // closing only hides it
        return 0;
    case S::ModulatorFM:
        return modulator(37);
    case S::ModulatorAM:
        return modulator(38);
    case S::ModulatorNoise:
        return modulator(39);
    case S::ModulatorLfo:
        return modulator(45);
    case S::ModulatorPeriod:
        return modulator(46);
    case S::ModulatorUpper:
        return modulator(47);
    case S::ModulatorLower:
        return modulator(48);
    case S::ModulatorDepth:
        return modulator(49);
    case S::ModulatorState:
        // The playing state can only be read here; starting and stopping go through Act.
        return ScpiError::Command;
    case S::SoftChange:
        // As the options dialog's OK.
        z.Setup_Dlg->SoftFreq = value;
        // Both places are written because Get answers from the dialog's field while the generator
        // has its own; with only one set, the answer and the generator would disagree. High
        // resolution below follows the same rule.
        m.Generator().SoftFreqChange = value;
        return 0;
    case S::HighResolution:
        z.Setup_Dlg->HighResolution = value;
        m.Generator().SetHighResolution(value);
        return 0;
    }
    return ScpiError::Command;
}

// Needs the modulator form to exist and be visible, like the modulator settings in Set. Start
// sends 34, stop 35 and any other action 36.
int TScpiPanel::Act(TScpiAction action) {
    if (fClosed) return ScpiError::SettingsConflict;
    if (!fPanel.ModulatorForm || !fPanel.ModulatorForm->isVisible())
        return ScpiError::SettingsConflict;
    fPanel.RemoteCommand(action == TScpiAction::ModulatorStart  ? 34
                         : action == TScpiAction::ModulatorStop ? 35
                                                                : 36,
                         0);
    return 0;
}

void TScpiPanel::Reset() {
    if (fClosed) return;
    // No file at all: every key takes its default. The state is no longer the preset's.
    fPanel.LoadPreset(QString());
    // Set after the load, so the flag ends up true whatever the load did to it.
    fPanel.Instrument().Changed = true;
}

namespace {
// Finds a list by its object name; the result is null when the panel has none, which the callers
// check or pass to entries.
QComboBox* list(const TZentavo& panel, const char* name) {
    return panel.findChild<QComboBox*>(QString::fromLatin1(name));
}
// A null combo gives an empty list.
QStringList entries(const QComboBox* combo) {
    QStringList names;
    for (int i = 0; combo && i < combo->count(); ++i)
        names << combo->itemText(i);
    return names;
}
// Chooses an entry as a click in the list does.
void choose(QComboBox* combo, int entry) {
    // Setting the index in code does not emit activated, which Qt keeps for user choices, so it is
    // emitted by hand. The index goes first so that slots reading the combo see the new entry.
    // Choosing the entry that is already current still emits it.
    combo->setCurrentIndex(entry);
    emit combo->activated(entry);
}
} // namespace

QStringList TScpiPanel::Presets() const {
    return entries(list(fPanel, "FileCombo"));
}

QString TScpiPanel::CurrentPreset() const {
    const QComboBox* combo = list(fPanel, "FileCombo");
    return combo ? combo->currentText() : QString();
}

// Only a preset in the list can be loaded: the name must equal an entry's text or, with the
// extension applied, its stored file name. The first match wins, and a missing combo ends as
// FileNotFound.
int TScpiPanel::LoadPreset(const QString& name) {
    if (fClosed) return ScpiError::SettingsConflict;
    QComboBox* combo = list(fPanel, "FileCombo");
    const QString file = WithPresetExtension(name);
    for (int i = 0; combo && i < combo->count(); ++i)
        if (combo->itemText(i) == name || combo->itemData(i).toString() == file) {
            choose(combo, i);
            return 0;
        }
    return ScpiError::FileNotFound;
}

int TScpiPanel::StorePreset(const QString& name) {
    if (fClosed) return ScpiError::SettingsConflict;
    // The folder and the name are joined without a separator, so PresetFolder must end in a slash.
    // The comparison below relies on that too: absolutePath drops what follows the last slash, so
    // "/p/" and "/p/x" both give "/p", while "/p/sub/x" gives "/p/sub" and is refused.
    const QString path = fPanel.PresetFolder() + WithPresetExtension(name);
    // The caller let no folder part through; this only makes sure.
    if (QFileInfo(path).absolutePath() != QFileInfo(fPanel.PresetFolder()).absolutePath())
        return ScpiError::IllegalValue;
    // The writer follows links to their end, as the save dialog does; that end must be in the
    // folder too.
    QFileInfo target(path);
    // The limit of 40 steps ends a circle of links; a target that is still a link afterwards is
    // refused below.
    for (int depth = 0; target.isSymLink() && depth < 40; ++depth)
        target.setFile(target.symLinkTarget());
    // Canonical paths also resolve links among the folders, so a preset folder that is itself
    // reached through a link still compares equal.
    if (target.isSymLink() || QFileInfo(target.absolutePath()).canonicalFilePath() !=
                                  QFileInfo(fPanel.PresetFolder()).canonicalFilePath())
        return ScpiError::IllegalValue;
    return fPanel.StorePreset(path) ? 0 : ScpiError::MassStorage;
}

QStringList TScpiPanel::Devices() const {
    return entries(list(fPanel, "DeviceCombo"));
}

QString TScpiPanel::Device() const {
    const QComboBox* combo = list(fPanel, "DeviceCombo");
    return combo ? combo->currentText() : QString();
}

// The name must match a listed entry exactly; no match and no combo both give -1 and so
// IllegalValue.
int TScpiPanel::SetDevice(const QString& name) {
    if (fClosed) return ScpiError::SettingsConflict;
    QComboBox* combo = list(fPanel, "DeviceCombo");
    const int entry = combo ? combo->findText(name, Qt::MatchExactly) : -1;
    if (entry < 0) return ScpiError::IllegalValue;
    choose(combo, entry);
    return 0;
}

// The rule of the remote socket's wait: with the power off or no device there is nothing to
// wait for.
std::function<bool()> TScpiPanel::SoundMark() {
    // An empty function tells the caller not to wait. HasGenerator is tested before Generator is
    // used, here and in the returned check.
    TInstrument& m = fPanel.Instrument();
    if (fClosed || !m.PowerOn() || !m.HasGenerator() || !m.Generator().AudioDriver().isOpen)
        return {};
    // The mark is taken now and kept by value, while the generator is fetched afresh on each call
    // because it may have gone meanwhile. A closed panel or a missing generator answers true, so a
    // waiting line cannot hang. The function holds this object's pointer and must not outlive it.
    return [this, mark = m.Generator().AudioDriver().Mark()] {
        TInstrument& now = fPanel.Instrument();
        return fClosed || !now.HasGenerator() || now.Generator().AudioDriver().Audible(mark);
    };
}
