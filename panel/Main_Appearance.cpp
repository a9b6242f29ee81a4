// Looks of the front panel: background picture, text colour, texts by language, about box.
#include "common/ProgramFolder.h"
#include "panel/Main.h"
#include "widgets/PictureFile.h"

#include "dialogs/info_dlg.h"
#include "i18n/Sprachen.h"
#include "instrument/PushAreas.h"
#include "modulator/DLG_Modulator.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"

#include <QAction>
#include <QColorDialog>
#include <QComboBox>
#include <QFileDialog>
#include <QToolButton>

// Puts the user's choice of looks onto the panel and the modulator window. Each chooser stores its
// result in a member (Bitmapfile, TextFarbe) and then calls an apply method that takes no
// arguments and reads that member, so storing has to come first. A cancelled dialog returns before
// anything is stored. Colouring and translation work on controls that must already exist:
// ApplyTextColour walks the lists filled by CreateControls, and SetzeSprache overwrites the German
// texts given at creation.
void TZentavo::LoadBackground() {
    QImage picture = ReadPicture(Bitmapfile);
    // A picture that cannot be decoded (metafiles among them) leaves the one shown; at start,
    // with none shown yet, the default takes its place rather than a blank panel.
    if (picture.isNull() && static_cast<TBackground*>(HG)->pixmap().isNull())
        picture = ReadPicture(ProgramFolder() + "Backgrounds/Silver panel.jpg");
    // Still null here means that the file failed while another picture is shown, or that the
    // default failed too; both windows then keep what they have.
    if (picture.isNull()) return;
    const QPixmap pixmap = QPixmap::fromImage(picture);
    static_cast<TBackground*>(HG)->setPicture(pixmap);
    if (ModulatorForm) ModulatorForm->SetBackground(pixmap);
}

// Rules and labels take the colour differently: a rule is a plain widget filled with its palette's
// Window colour, a label goes through SetTextColour. Displays and lists are left out, as
// powerOnLook colours them.
void TZentavo::ApplyTextColour() {
    for (QWidget* rule : rules) {
        QPalette p = rule->palette();
        p.setColor(QPalette::Window, TextFarbe);
        rule->setPalette(p);
    }
    for (QLabel* label : letteredLabels)
        SetTextColour(label, TextFarbe);
    if (ModulatorForm) ModulatorForm->ApplyTextColour(TextFarbe);
}

void TZentavo::ChooseBackground() {
    const QString filter = "Alle (*.jpg *.jpeg *.bmp *.emf *.wmf);;"
                           "JPEG-Grafikdatei (*.jpg);;JPEG-Grafikdatei (*.jpeg);;"
                           "Bitmaps (*.bmp);;Erweiterte Metadateien (*.emf);;Metadateien (*.wmf)";
    QString chosen;
    // A PictureDialog set in Seams stands in for the file dialog and gets the same start folder;
    // an empty result means cancelled on both paths.
    if (Seams.PictureDialog) {
        chosen = Seams.PictureDialog(ProgramFolder() + "Backgrounds/");
    } else {
        QFileDialog dialog(this, "Hintergrund laden", ProgramFolder() + "Backgrounds/", filter);
        dialog.setFileMode(QFileDialog::ExistingFile);
        FitFileDialogColumns(dialog);
        // value(0) yields an empty string for an empty list, where an index access would be out of
        // range.
        if (dialog.exec() == QDialog::Accepted) chosen = dialog.selectedFiles().value(0);
    }
    if (chosen.isEmpty()) return;
    Bitmapfile = chosen;
    LoadBackground();
}

void TZentavo::ChooseTextColour() {
    // An invalid colour is how QColorDialog reports a cancel. The dialog opens on
    // lastChosenColour, which is kept apart from TextFarbe.
    const QColor chosen = Seams.ColourDialog ? Seams.ColourDialog(lastChosenColour)
                                             : QColorDialog::getColor(lastChosenColour, this);
    if (!chosen.isValid()) return;
    lastChosenColour = chosen;
    TextFarbe = chosen;
    ApplyTextColour();
}

void TZentavo::ShowInfo() {
    TInfoDlg info(this);
    info.LoadTitle(ProgramFolder() + "TITEL.BMP");
    info.exec();
}

// Works one way: index 1 replaces the German texts, any other index returns at once and does not
// bring them back. Run it after CreateControls and CreateMenu.
void TZentavo::SetzeSprache() {
    if (LanguageIndex != 1) return;
    setWindowTitle("Zentavo 2.0 - Dual LF signal generator");
    // An object name that finds nothing is skipped without a message, so a control renamed at its
    // creation would silently stay German.
    auto hint = [this](const char* name, const QString& text) {
        if (auto* w = findChild<QWidget*>(name)) w->setToolTip(text);
    };
    auto caption = [this](const char* name, const QString& text) {
        if (auto* l = findChild<QLabel*>(name)) l->setText(text);
    };
    auto menu = [this](const char* name, const QString& text) {
        if (auto* a = findChild<QAction*>(name)) a->setText(text);
    };
    hint("ModulatorBtn", "Show modulator");
    hint("OpenBtn", "Load preset");
    hint("SaveBtn", "Save preset");
    hint("ChangedLED", "Preset modified");
    hint("FileCombo", "Select preset...");
    caption("OutputLabel", "Output device");
    hint("DeviceCombo", "Select output device...");
    caption("FLLabel", "Frequency");
    caption("FRLabel", "Frequency");
    hint("FreqDisplayL", "Frequency Display Left");
    hint("FreqDisplayR", "Frequency Display Right");
    hint("DirektSpinL", "Frequency direct entry (Left)");
    hint("DirektSpinR", "Frequency direct entry (Right)");
    hint("FLBtn", "Frequency Control Setup (L)");
    hint("FRBtn", "Frequency Control Setup (R)");
    // Push areas are found by tag, so each table row needs an area made by MakeArea under that
    // tag.
    for (const TPushAreaInfo& a : PushAreaTable)
        Area(a.tag)->setToolTip(a.englishHint);
    caption("DBLLabel", "Attenuator");
    caption("DBrLabel", "Attenuator");
    caption("LLabel", "Left channel");
    caption("RLabel", "Right channel");
    caption("PLLabel", "Level control");
    caption("PRLabel", "Level control");
    hint("PLBtn", "Level Control Setup (L)");
    hint("PRBtn", "Level Control Setup (R)");
    hint("PhaseSpin", "Phase shift Left-Right");
    hint("PegelLLabel", "Output level L");
    hint("PegelRLabel", "Output level R");
    OpenDialogTitle = "Load preset...";
    SaveDialogTitle = "Save preset...";
    menu("Frequenzeinstellung1", "Frequency control...");
    menu("Pegeleinstellung1", "Level control...");
    // The two submenus hold entries with equal captions under different names, because findChild
    // returns a single match.
    for (const char* name : {"FLinkerKanal", "PLinkerKanal"})
        menu(name, "Left channel...");
    for (const char* name : {"FRechterKanal", "PRechterKanal"})
        menu(name, "Right channel...");
    menu("Powereinaus1", "Power on/off");
    menu("Modulatoranzeigen1", "Show modulator");
    menu("Abschwcherkalibrieren1", "Attenuator calibration...");
    menu("Presetladen1", "Load preset...");
    menu("Presetspeichern1", "Save preset...");
    menu("N1", "Miscellaneous...");
    menu("Einstellungen1", "Background...");
    menu("Textfarbe1", "Text colour...");
    menu("Einstellungen2", "Options...");
    menu("Hilfe2", "Manual...");
    menu("InternetForum1", "Internet forum...");
}
