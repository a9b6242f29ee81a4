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
#include <QTreeView>

void TZentavo::LoadPreset(const QString& fileName) {
    ApplyPreset(LoadPresetData(fileName));
}

void TZentavo::ApplyPreset(const TPresetData& p) {
    instrument->ApplyPreset(p);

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
    TPresetData p = instrument->CollectPreset();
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
    instrument->Changed = false;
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
        instrument->Changed = false;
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
    instrument->Changed = false;
    reloadCurrentPreset();
    return true;
}

void TZentavo::ChangedTimerTimer() {
    if (instrument->Changed)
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
