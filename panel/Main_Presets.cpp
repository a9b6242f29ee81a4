// Presets on the front panel: loading in the loader's fixed order, collecting the state,
// the preset list, the open and save dialogs and the changed lamp.
#include "panel/Main.h"

#include "common/Report.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "modulator/Modulator.h"
#include "persistence/PresetFile.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QSignalBlocker>
#include <QTreeView>

namespace {
void loadFrequencySettings(TFreq_Dlg& d, const TPresetGenerator& g) {
    d.Modus = static_cast<TFreq_Dlg::TFModus>(g.Mode);
    d.Signal = static_cast<TFreq_Dlg::TfSignal>(g.Signal);
    d.fu = g.LowestFrequency;
    d.fo = g.HighestFrequency;
    d.Wert = g.StepWidth;
    d.Schrittweite = static_cast<TFreq_Dlg::TFSchrittweite>(g.StepUnit);
    d.FreqTimer.SetInterval(g.StepInterval);
    d.EndeModus = static_cast<TFreq_Dlg::TFEndeModus>(g.EndMode);
    d.Richtung = static_cast<TFreq_Dlg::TfRichtung>(g.UpDown);
}

void loadLevelSettings(TPegel_Dlg& d, const TPresetLevel& l) {
    d.pu = l.LowestLevel;
    d.po = l.HighestLevel;
    d.Wert = l.StepWidth;
    d.Schrittweite = static_cast<TPegel_Dlg::TPSchrittweite>(l.StepUnit);
    d.PegelTimer.SetInterval(l.StepInterval);
    d.Modus = static_cast<TPegel_Dlg::TPModus>(l.Mode);
    d.EndeModus = static_cast<TPegel_Dlg::TPEndeModus>(l.EndMode);
    d.Richtung = static_cast<TPegel_Dlg::TPRichtung>(l.UpDown);
}

TPresetGenerator saveFrequencySettings(const TFreq_Dlg& d, int32_t frequency) {
    return {d.Modus,     d.Signal,   d.fu,     d.fo, d.Wert, d.Schrittweite, d.FreqTimer.Interval(),
            d.EndeModus, d.Richtung, frequency};
}

TPresetLevel saveLevelSettings(const TPegel_Dlg& d, int32_t level, bool mute) {
    return {d.pu,    d.po,        d.Wert,     d.Schrittweite, d.PegelTimer.Interval(),
            d.Modus, d.EndeModus, d.Richtung, level,          mute};
}
} // namespace

void TZentavo::LoadPreset(const QString& fileName) {
    ApplyPreset(LoadPresetData(fileName));
}

void TZentavo::ApplyPreset(const TPresetData& p) {
    TFrequenzGenerator& g = *Generator;
    g.FadeOut();
    {
        // One restart for the whole preset, inside one fade.
        const auto change = g.Change();
        SetFLR(p.GeneratorChainLR);
        loadFrequencySettings(*FSetupL, p.GeneratorL);
        FSetupL->ChangeFrequenz(p.GeneratorL.CurrentFrequency);
        FSetupLModeChange(FSetupL);
        g.SetPhase(p.Phase);
        {
            const QSignalBlocker quiet(PhaseSpin);
            PhaseSpin->setValue(g.Phase());
        }
        // With the frequency chain on, FSetupR is the left controller: these replace the left ones.
        loadFrequencySettings(*FSetupR, p.GeneratorR);
        FSetupR->ChangeFrequenz(p.GeneratorR.CurrentFrequency);
        // The right controller, idle meanwhile, takes them too, as the chain's switch-on would
        // have given them: it shows them once the chain goes off.
        if (FUnchainedSetupR != FSetupR) {
            loadFrequencySettings(*FUnchainedSetupR, p.GeneratorR);
            FUnchainedSetupR->Frequenz = FSetupR->Frequenz;
            FUnchainedSetupR->Richtung = FSetupR->Richtung;
        }
        FSetupRModeChange(FSetupR);
        SetDaempfungL(p.dBl);
        SetDLR(p.AttenuatorChainLR);
        SetDaempfungR(p.dBr);
        SetPLR(p.LevelChainLR);
        loadLevelSettings(*PSetupL, p.LevelL);
        PSetupL->ChangePegel(p.LevelL.CurrentLevel);
        loadLevelSettings(*PSetupR, p.LevelR);
        SetMuteL(p.LevelL.Mute);
        SetMuteR(p.LevelR.Mute);
        PSetupR->ChangePegel(p.LevelR.CurrentLevel);
        if (PUnchainedSetupR != PSetupR) {
            loadLevelSettings(*PUnchainedSetupR, p.LevelR);
            PUnchainedSetupR->Pegel = PSetupR->Pegel;
            PUnchainedSetupR->Richtung = PSetupR->Richtung;
        }
    }
    g.FadeIn();

    if (!ModulatorForm) return;
    TModulator& m = *ModulatorForm->Modulator;
    ModulatorForm->Stop(); // also the lamps: unchanged values below would not notify the panel
    m.SetLFOMode(static_cast<TLFOMode>(p.Modulator.LFOMode));
    m.SetDuration(p.Modulator.Duration);
    m.SetFo(p.Modulator.HighestFrequency);
    m.SetFu(p.Modulator.LowestFrequency);
    m.SetAMPercent(p.Modulator.AMPercent);
    m.SetFM(p.Modulator.FM);
    m.SetAM(p.Modulator.AM);
    m.SetNoise(p.Modulator.Noise);
    ModulatorForm->setVisible(p.Modulator.Visible);
    ModulatorForm->ControlsAnpassen();
    PlaceModulatorBelow();
}

TPresetData TZentavo::CollectPreset() const {
    TPresetData p;
    p.GeneratorChainLR = fFLR;
    p.GeneratorL = saveFrequencySettings(*FSetupL, fFrequenzL);
    p.Phase = Generator->Phase();
    p.GeneratorR = saveFrequencySettings(*FSetupR, fFrequenzR);
    p.dBl = fDaempfungL;
    p.AttenuatorChainLR = fDLR;
    p.dBr = fDaempfungR;
    p.LevelChainLR = fPLR;
    p.LevelL = saveLevelSettings(*PSetupL, fPegelL, fMuteL);
    p.LevelR = saveLevelSettings(*PSetupR, fPegelR, fMuteR);
    if (ModulatorForm) {
        const TModulator& m = *ModulatorForm->Modulator;
        p.Modulator = {static_cast<uint8_t>(m.LFOMode()),
                       m.Duration(),
                       m.Fo(),
                       m.Fu(),
                       m.AMPercent(),
                       m.FM(),
                       m.AM(),
                       m.Noise(),
                       ModulatorForm->isVisible()};
    }
    return p;
}

QString TZentavo::PresetFolder() const {
    const QString folder = QFileInfo(CurrentPreset).path();
    return folder.endsWith('/') ? folder : folder + '/';
}

void TZentavo::FillPresetList() {
    FileCombo->clear();
    // Each entry keeps its real file name: "GROSS.PST" is not "GROSS" + ".pst".
    for (const QString& file : ListPresetFiles(PresetFolder()))
        FileCombo->addItem(file.chopped(4), file);
}

void TZentavo::FileComboChange() {
    const int entry = FileCombo->currentIndex();
    CurrentPreset =
        PresetFolder() + (entry >= 0 ? FileCombo->itemData(entry).toString() : QString(".pst"));
    LoadPreset(CurrentPreset);
    Changed = false;
    DummyEdit->setFocus();
}

void TZentavo::reloadCurrentPreset() {
    FillPresetList();
    FileCombo->setCurrentIndex(PresetIndexOf(PresetFolder(), CurrentPreset));
    FileComboChange();
    DummyEdit->setFocus();
}

void ConfigurePresetDialog(QFileDialog& dialog, bool save, const QString& title,
                           const QString& start) {
    FitFileDialogColumns(dialog);
    dialog.setWindowTitle(title);
    dialog.setNameFilter(QStringLiteral("Zentavo 2.0 Presets (*.pst)"));
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The dialog adds ".pst" itself, so its overwrite question asks about the file really written.
    dialog.setDefaultSuffix(QStringLiteral("pst"));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, false);
    const QFileInfo info(start);
    dialog.setDirectory(info.path());
    dialog.selectFile(info.fileName());
}

void FitFileDialogColumns(QFileDialog& dialog) {
    // The toolkit sizes the columns for short English samples; "768 Bytes" or "plain text
    // document" would end in an ellipsis.
    auto* list = dialog.findChild<QTreeView*>("treeView");
    if (!list) return; // the desktop's own dialog
    for (int column = 0; column < list->header()->count(); ++column)
        list->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QString TZentavo::askPresetFile(bool save, const QString& start) {
    if (Seams.PresetDialog) return Seams.PresetDialog(save, start);
    QFileDialog dialog(this);
    ConfigurePresetDialog(dialog, save, save ? SaveDialogTitle : OpenDialogTitle, start);
    return dialog.exec() == QDialog::Accepted ? dialog.selectedFiles().value(0) : QString();
}

void TZentavo::OpenBtnClick() {
    const QString chosen = askPresetFile(false, PresetFolder() + "*.pst");
    if (!chosen.isEmpty()) {
        CurrentPreset = chosen;
        LoadPreset(CurrentPreset);
        Changed = false;
    }
    reloadCurrentPreset();
}

void TZentavo::SaveBtnClick() {
    const QString proposed = PresetFolder() + QFileInfo(CurrentPreset).fileName();
    QString chosen = askPresetFile(true, proposed);
    if (!chosen.isEmpty()) {
        // A name such as "Test 1.5 kHz" has a suffix of its own, so ".pst" is added here: a file
        // of that name is not replaced without asking.
        const QString named = chosen;
        chosen = WithPresetExtension(chosen);
        if (chosen != named && QFileInfo::exists(chosen) && !confirmOverwrite(chosen)) {
            reloadCurrentPreset();
            return;
        }
        // Reported every time; the old file stays, and so does the state the user wanted to
        // keep: reloading the preset now would throw it away.
        QString error;
        if (!StorePreset(chosen, &error))
            Report({.title = SaveDialogTitle, .text = error, .wait = TNotice::TWait::Answer});
        return;
    }
    reloadCurrentPreset();
}

bool TZentavo::StorePreset(const QString& file, QString* error) {
    if (!WritePresetFile(file, CollectPreset(), error)) return false;
    CurrentPreset = file;
    Changed = false;
    reloadCurrentPreset();
    return true;
}

void TZentavo::ChangedTimerTimer() {
    if (Changed)
        ChangedLED->setActive(!ChangedLED->isActive());
    else if (ChangedLED->isActive())
        ChangedLED->setActive(false);
}

bool TZentavo::confirmOverwrite(const QString& path) {
    const QString question = QStringLiteral("%1\n%2").arg(
        QFileInfo(path).fileName(), LanguageIndex == 1
                                        ? QStringLiteral("The file exists. Replace it?")
                                        : QStringLiteral("Die Datei existiert bereits. Ersetzen?"));
    if (Seams.Confirm) return Seams.Confirm(SaveDialogTitle, question);
    return QMessageBox::question(this, SaveDialogTitle, question) == QMessageBox::Yes;
}
