// Every window of the generator in English, and in French, which keeps the German texts.
#include "PanelFixture.h"
#include "dialogs/info_dlg.h"
#include "testing/Accelerators.h"

#include <QAbstractButton>
#include <QAction>
#include <QColorDialog>
#include <QFileDialog>
#include <QGroupBox>
#include <QMessageBox>
#include <QTableWidget>

namespace {

// Names the property of a control that a row compares; WindowTexts::shown() has a branch for each
// value. One control may have several rows, as ModCombo has for its hint and its items.
enum class TWhat { Title, Caption, Hint, Items, Menu, Cell };

// One expected text. The pointers refer to string literals, which live as long as the program, so
// rows can be copied freely.
struct TWindowText {
    // WindowTexts::window() turns this name into a widget. A name it does not know gives null and
    // ends the test at that row.
    const char* window;  // "panel", "modulator", "FSetupL", ..., "setup", "calib"
    // For a Cell this is "row,column" instead of an object name, as in "3,0".
    const char* control; // object name; empty for the window itself
    TWhat what;
    // Also the text expected for language index 2, unless the row has a text in other.
    const char* german; // list items are joined by "|"
    const char* english;
    // Null means "as in German". An empty string is not null: it demands an empty text, as for the
    // two headings of the calibration table.
    const char* other = nullptr; // language index 2 and above when not German
};

// Controls of the four controller windows, each listed for both windows of its kind.
std::vector<TWindowText> controllerTexts() {
    // Gathers 60 rows: 15 for each of the two frequency windows, 13 for each of the two level
    // windows, and four titles.
    std::vector<TWindowText> rows;
    // Rows without a window: the name is filled in below, once for the left and once for the right
    // window.
    const TWindowText frequency[] = {
        {"", "Label1", TWhat::Caption, "Modus", "Mode"},
        {"", "Label13", TWhat::Caption, "Schrittweite", "Step"},
        {"", "Label14", TWhat::Caption, "Einheit", "Unit"},
        {"", "Label9", TWhat::Caption, "Schrittdauer", "Duration"},
        {"", "Label5", TWhat::Caption, "untere Grenze", "Lower limit"},
        {"", "Label6", TWhat::Caption, "obere Grenze", "Upper limit"},
        {"", "Label12", TWhat::Caption, "am Ende", "At limit"},
        {"", "Button2", TWhat::Caption, "&Abbrechen", "&Cancel"},
        {"", "HelpBtn", TWhat::Caption, "&Hilfe", "&Help"},
        {"", "OKButton", TWhat::Caption, "&OK", "&OK"},
        {"", "Label0", TWhat::Caption, "Signal", "Signal"},
        {"", "ModusCombo", TWhat::Items,
         "manuelle Frequenzeinstellung|schrittweiser Frequenzverlauf",
         "Manual frequency adjustment|Stepped frequency progress"},
        {"", "SignalCombo", TWhat::Items,
         "Sinus|Dreieck|Rechteck|Sägezahn aufwärts|Sägezahn abwärts|Rauschen",
         "Sine|Triangle|Rectangle|Ramp up|Ramp down|Noise"},
        {"", "SchrittCombo", TWhat::Items,
         "fester Wert (Hz)|Prozent (> 1Hz)|Promille (> 1Hz)|Halbton|Ganzton|Terz|Quinte|Oktave",
         "Fixed value (Hz)|Percent (>1Hz)|per mil (>1Hz)|semitone|second|third|fifth|octave"},
        {"", "EndeCombo", TWhat::Items, "neu beginnen|anhalten|Richtung umkehren|Stumm schalten",
         "repeat|hold|reverse|mute"},
    };
    // The level windows use the same object names with partly different texts, such as "Step
    // width" where the frequency windows have "Step", so they need a table of their own. They have
    // no signal list.
    const TWindowText level[] = {
        {"", "Label1", TWhat::Caption, "Modus", "Mode"},
        {"", "Label13", TWhat::Caption, "Schrittweite", "Step width"},
        {"", "Label14", TWhat::Caption, "Einheit", "Unit"},
        {"", "Label9", TWhat::Caption, "Schrittdauer", "Duration"},
        {"", "Label5", TWhat::Caption, "untere Grenze", "Lower level limit"},
        {"", "Label6", TWhat::Caption, "obere Grenze", "Upper level limit"},
        {"", "Label12", TWhat::Caption, "am Ende", "At limit"},
        {"", "Button2", TWhat::Caption, "&Abbrechen", "&Cancel"},
        {"", "HelpBtn", TWhat::Caption, "&Hilfe", "&Help"},
        {"", "OKButton", TWhat::Caption, "&OK", "&OK"},
        {"", "ModusCombo", TWhat::Items, "manuelle Pegeleinstellung|schrittweiser Pegelverlauf",
         "Manual level adjustment|Stepped level progress"},
        {"", "SchrittCombo", TWhat::Items,
         "feste Schrittweite (%)|Prozentual (> 0,1%)|Promille (> 0,1%)",
         "Fixed step (%)|Percent (> 0,1%)|per mil (> 0,1%)"},
        {"", "EndeCombo", TWhat::Items, "neu beginnen|anhalten|Richtung umkehren|Stumm schalten",
         "repeat|hold|reverse|mute"},
    };
    // The loop variable is a copy, so the name set in it does not stay in the table, and the
    // second window starts from the same rows.
    for (const char* window : {"FSetupL", "FSetupR"})
        for (TWindowText row : frequency) {
            row.window = window;
            rows.push_back(row);
        }
    for (const char* window : {"PSetupL", "PSetupR"})
        for (TWindowText row : level) {
            row.window = window;
            rows.push_back(row);
        }
    // The start-up state has both chains on.
    rows.push_back({"FSetupL", "", TWhat::Title, "Frequenzeinstellung LINKS=RECHTS",
                    "Frequency Control LEFT=RIGHT", "Generator-Setup"});
    // The right window keeps its plain title while the chains are on; only the left one shows
    // "LINKS=RECHTS". The last text is for index 2, where the title is neither the German nor the
    // English one.
    rows.push_back({"FSetupR", "", TWhat::Title, "Frequenzeinstellung RECHTS",
                    "Frequency Control RIGHT", "Generator-Setup"});
    rows.push_back({"PSetupL", "", TWhat::Title, "Pegeleinstellung LINKS=RECHTS",
                    "Level Control LEFT=RIGHT", "Pegel-Setup"});
    rows.push_back({"PSetupR", "", TWhat::Title, "Pegeleinstellung RECHTS", "Level Control RIGHT",
                    "Pegel-Setup"});
    return rows;
}

// Built once, before main() runs, by a lambda called on the spot. It uses string literals only and
// no object of another source file, so the order in which such objects are initialised does not
// matter. Keep it so when adding rows.
const std::vector<TWindowText> kWindowTexts = [] {
    std::vector<TWindowText> rows = {
        // Front panel
        {"panel", "", TWhat::Title, "Zentavo 2.0 - Dual-NF-Signalgenerator",
         "Zentavo 2.0 - Dual LF signal generator"},
        {"panel", "ModulatorBtn", TWhat::Hint, "Modulator anzeigen", "Show modulator"},
        {"panel", "OpenBtn", TWhat::Hint, "Preset laden...", "Load preset"},
        {"panel", "SaveBtn", TWhat::Hint, "Preset speichern...", "Save preset"},
        {"panel", "ChangedLED", TWhat::Hint, "Preset geändert", "Preset modified"},
        {"panel", "FileCombo", TWhat::Hint, "Preset wählen...", "Select preset..."},
        {"panel", "DeviceCombo", TWhat::Hint, "Ausgabegerät wählen...", "Select output device..."},
        {"panel", "PowerShape", TWhat::Hint, "Power Ein/Aus", "Power ON/OFF"},
        {"panel", "FLLabel", TWhat::Caption, "Frequenz", "Frequency"},
        {"panel", "FRLabel", TWhat::Caption, "Frequenz", "Frequency"},
        {"panel", "FreqDisplayL", TWhat::Hint, "", "Frequency Display Left"},
        {"panel", "FreqDisplayR", TWhat::Hint, "", "Frequency Display Right"},
        {"panel", "DirektSpinL", TWhat::Hint, "Direkteingabe Frequenz Links",
         "Frequency direct entry (Left)"},
        {"panel", "DirektSpinR", TWhat::Hint, "Direkteingabe Frequenz Rechts",
         "Frequency direct entry (Right)"},
        {"panel", "FLBtn", TWhat::Hint, "Frequenzeinstellung Links", "Frequency Control Setup (L)"},
        {"panel", "FRBtn", TWhat::Hint, "Frequenzeinstellung Rechts",
         "Frequency Control Setup (R)"},
        {"panel", "Plus1ShapeL", TWhat::Hint, "Aufwärts 1Hz", "+1Hz"},
        {"panel", "Plus1ShapeR", TWhat::Hint, "Aufwärts 1Hz", "+1Hz"},
        {"panel", "Minus1ShapeL", TWhat::Hint, "Abwärts 1Hz", "-1Hz"},
        {"panel", "Minus1ShapeR", TWhat::Hint, "Abwärts 1Hz", "-1Hz"},
        {"panel", "LUpShape", TWhat::Hint, "Aufwärts", "Frequency up"},
        {"panel", "RUpShape", TWhat::Hint, "Aufwärts", "Frequency up"},
        {"panel", "LDownShape", TWhat::Hint, "Abwärts", "Frequency down"},
        {"panel", "RDownShape", TWhat::Hint, "Abwärts", "Frequency down"},
        {"panel", "FLRShape", TWhat::Hint, "Frequenz Links = Frequenz Rechts",
         "Frequency Left=Frequency Right"},
        {"panel", "DBLLabel", TWhat::Caption, "Abschwächer", "Attenuator"},
        {"panel", "DBrLabel", TWhat::Caption, "Abschwächer", "Attenuator"},
        {"panel", "LLabel", TWhat::Caption, "Linker Kanal", "Left channel"},
        {"panel", "RLabel", TWhat::Caption, "Rechter Kanal", "Right channel"},
        {"panel", "PLLabel", TWhat::Caption, "Ausgangspegel", "Level control"},
        {"panel", "PRLabel", TWhat::Caption, "Ausgangspegel", "Level control"},
        {"panel", "Shape0dbL", TWhat::Hint, "Abschwächer Links 0dB", "Attenuator Left 0dB"},
        {"panel", "Shape3dbL", TWhat::Hint, "Abschwächer Links -3dB", "Attenuator Left -3dB"},
        {"panel", "Shape6dbL", TWhat::Hint, "Abschwächer Links -6dB", "Attenuator Left -6dB"},
        {"panel", "Shape10dbL", TWhat::Hint, "Abschwächer Links -10dB", "Attenuator Left -10dB"},
        {"panel", "Shape20dbL", TWhat::Hint, "Abschwächer Links -20dB", "Attenuator Left -20dB"},
        {"panel", "Shape30dbL", TWhat::Hint, "Abschwächer Links -30dB", "Attenuator Left -30dB"},
        {"panel", "Shape0dbR", TWhat::Hint, "Abschwächer Rechts 0dB", "Attenuator Right 0dB"},
        {"panel", "Shape3dbR", TWhat::Hint, "Abschwächer Rechts -3dB", "Attenuator Right -3dB"},
        {"panel", "Shape6dbR", TWhat::Hint, "Abschwächer Rechts -6dB", "Attenuator Right -6dB"},
        {"panel", "Shape10dbR", TWhat::Hint, "Abschwächer Rechts -10dB", "Attenuator Right -10dB"},
        {"panel", "Shape20dbR", TWhat::Hint, "Abschwächer Rechts -20dB", "Attenuator Right -20dB"},
        {"panel", "Shape30dbR", TWhat::Hint, "Abschwächer Rechts -30dB", "Attenuator Right -30dB"},
        {"panel", "DLRShape", TWhat::Hint, "Dämpfung Links = Dämpfung Rechts",
         "Attenuator Left=Right"},
        {"panel", "PLRShape", TWhat::Hint, "Pegel Links = Pegel Rechts", "Level Left=Right"},
        {"panel", "MuteLShape", TWhat::Hint, "Stummschaltung Links", "Mute Left"},
        {"panel", "MuteRShape", TWhat::Hint, "Stummschaltung Rechts", "Mute Right"},
        {"panel", "PLBtn", TWhat::Hint, "Einstellung Links", "Level Control Setup (L)"},
        {"panel", "PRBtn", TWhat::Hint, "Pegeleinstellung Rechts", "Level Control Setup (R)"},
        {"panel", "PUpShapeL", TWhat::Hint, "Aufwärts", "Level up"},
        {"panel", "PUpShapeR", TWhat::Hint, "Aufwärts", "Level up"},
        {"panel", "PDownShapeL", TWhat::Hint, "Abwärts", "Level down"},
        {"panel", "PDownShapeR", TWhat::Hint, "Abwärts", "Level down"},
        {"panel", "PPlus1ShapeL", TWhat::Hint, "Aufwärts 0,1%", "+0,1%"},
        {"panel", "PPlus1ShapeR", TWhat::Hint, "Aufwärts 0,1%", "+0,1%"},
        {"panel", "PMinus1ShapeL", TWhat::Hint, "Abwärts 0,1%", "-0,1%"},
        {"panel", "PMinus1ShapeR", TWhat::Hint, "Abwärts 0,1%", "-0,1%"},
        {"panel", "PhaseSpin", TWhat::Hint, "Phasenverschiebung Links/Rechts",
         "Phase shift Left-Right"},
        {"panel", "PegelLLabel", TWhat::Hint, "Ausgangspegel Links", "Output level L"},
        {"panel", "PegelRLabel", TWhat::Hint, "Ausgangspegel Rechts", "Output level R"},
        {"panel", "Frequenzeinstellung1", TWhat::Menu, "Frequenzeinstellung...",
         "Frequency control..."},
        {"panel", "Pegeleinstellung1", TWhat::Menu, "Pegeleinstellung...", "Level control..."},
        {"panel", "FLinkerKanal", TWhat::Menu, "Linker Kanal...", "Left channel..."},
        {"panel", "PLinkerKanal", TWhat::Menu, "Linker Kanal...", "Left channel..."},
        {"panel", "FRechterKanal", TWhat::Menu, "Rechter Kanal...", "Right channel..."},
        {"panel", "PRechterKanal", TWhat::Menu, "Rechter Kanal...", "Right channel..."},
        {"panel", "Powereinaus1", TWhat::Menu, "Power ein/aus", "Power on/off"},
        {"panel", "Modulatoranzeigen1", TWhat::Menu, "Modulator anzeigen", "Show modulator"},
        {"panel", "Abschwcherkalibrieren1", TWhat::Menu, "Abschwächer kalibrieren...",
         "Attenuator calibration..."},
        {"panel", "Presetladen1", TWhat::Menu, "Laden...", "Load preset..."},
        {"panel", "Presetspeichern1", TWhat::Menu, "Speichern", "Save preset..."},
        {"panel", "N1", TWhat::Menu, "Verschiedenes...", "Miscellaneous..."},
        {"panel", "Einstellungen1", TWhat::Menu, "Hintergrund...", "Background..."},
        {"panel", "Textfarbe1", TWhat::Menu, "Textfarbe...", "Text colour..."},
        {"panel", "Einstellungen2", TWhat::Menu, "Einstellungen...", "Options..."},
        {"panel", "Hilfe2", TWhat::Menu, "Hilfe...", "Manual..."},
        {"panel", "InternetForum1", TWhat::Menu, "Internet-Forum...", "Internet forum..."},
        // The same in every language.
        {"panel", "PowerLabel", TWhat::Caption, "Power", "Power"},
        {"panel", "MLLabel", TWhat::Caption, "Mute", "Mute"},
        {"panel", "N2", TWhat::Menu, "Preset...", "Preset..."},
        {"panel", "Info1", TWhat::Menu, "Info...", "Info..."},

        // Modulator panel
        {"modulator", "", TWhat::Title, "Zentavo 2.0 - Modulator", "Zentavo 2.0 - modulator"},
        {"modulator", "Label14", TWhat::Caption, "LFO Modus", "LFO mode"},
        {"modulator", "Label4", TWhat::Caption, "Steuerung", "Control"},
        {"modulator", "ModCombo", TWhat::Hint, "LFO Modus wählen", "Select LFO mode"},
        {"modulator", "SekundenSpin", TWhat::Hint, "LFO Periodendauer", "LFO period duration"},
        {"modulator", "FMShape", TWhat::Hint, "Frequenzmodulation Ein/Aus", "FM ON/OFF"},
        {"modulator", "AMShape", TWhat::Hint, "Amplitudenmodulation Ein/Aus", "AM ON/OFF"},
        {"modulator", "NoiseShape", TWhat::Hint, "Rauschen", "Noise ON/OFF"},
        {"modulator", "foSpin", TWhat::Hint, "Obere Grenze", "upper frequency limit"},
        {"modulator", "fuSpin", TWhat::Hint, "Untere Grenze", "lower frequency limit"},
        {"modulator", "AMSpin", TWhat::Hint, "Modulationsgrad AM", "AM percentage"},
        {"modulator", "StopShape", TWhat::Hint, "Stop", "Stop"},
        {"modulator", "StartShape", TWhat::Hint, "Start", "Start"},
        {"modulator", "LoopShape", TWhat::Hint, "Schleife", "Loop"},
        {"modulator", "ModCombo", TWhat::Items,
         "Rampe aufwärts|Rampe abwärts|Dreieck|Rechteck|Sinus",
         "Ramp up|Ramp down|Triangle|Rectangle|Sine"},

        // Options dialog
        {"setup", "", TWhat::Title, "Zentavo 2.0 - Einstellungen", "Zentavo 2.0 - Options"},
        {"setup", "GroupBox1", TWhat::Caption, "Optionen", "Options"},
        {"setup", "cb_AutoOn", TWhat::Caption, "automatisch &Einschalten bei Programmstart",
         "&Power on when program is started"},
        {"setup", "cb_AutoOff", TWhat::Caption, "automatisch &Schließen beim Ausschalten",
         "C&lose on power off"},
        {"setup", "cb_Titel", TWhat::Caption, "&Titelbild bei Programmstart anzeigen",
         "Show &title on program start"},
        {"setup", "cb_Soft", TWhat::Caption, "&weiche Frequenzübergänge", "&Soft frequency change"},
        {"setup", "cb_HighRes", TWhat::Caption, "Hochauflösende Ausgabe (&Fließkomma)",
         "High-&resolution output (floating point)"},
        {"setup", "CancelBtn", TWhat::Caption, "&Abbrechen", "&Cancel"},
        {"setup", "HelpBtn", TWhat::Caption, "&Hilfe", "&Help"},
        {"setup", "OKBtn", TWhat::Caption, "&OK", "&OK"},

        // Calibration dialog; cells are named "DbGrid" with the row and column in `control`.
        {"calib", "", TWhat::Title, "Abschwächer kalibrieren", "Attenuator calibration"},
        {"calib", "Button1", TWhat::Caption, "&Standardwerte", "Reset"},
        {"calib", "CancelBtn", TWhat::Caption, "&Abbrechen", "&Cancel"},
        {"calib", "HelpBtn", TWhat::Caption, "&Hilfe", "&Help"},
        {"calib", "OKBtn", TWhat::Caption, "&OK", "&OK"},
        {"calib", "0,0", TWhat::Cell, "Abschwächer", "Attenuator", ""},
        {"calib", "0,1", TWhat::Cell, "Faktor", "Factor", ""},
        {"calib", "1,0", TWhat::Cell, "  -3 dB", "  -3 dB"},
        {"calib", "2,0", TWhat::Cell, "  -6 dB", "  -6 dB"},
        {"calib", "3,0", TWhat::Cell, "-10 dB", "-10 dB"},
        {"calib", "4,0", TWhat::Cell, "-20 dB", "-20 dB"},
        {"calib", "5,0", TWhat::Cell, "-30 dB", "-30 dB"},
    };
    // The temporary vector lives until the loop ends, so the reference into it stays valid while
    // each row is copied.
    for (const TWindowText& row : controllerTexts())
        rows.push_back(row);
    return rows;
}();

// Starts the panel in the language given by the test parameter: 0 is German, 1 English and 2
// French. The suites derived from it share its windows but choose their own set of languages.
class WindowTexts : public PanelTest, public ::testing::WithParamInterface<int> {
protected:
    // The language must be in the file before the panel starts. With parameter 2 the file reads
    // "[Sprache]" and "Sprache=2".
    void prepare() override {
        WriteTextFile(dir.filePath("SPRACHE.INI"),
                      QString("[Sprache]\nSprache=%1\n").arg(GetParam()).toUtf8());
    }
    // Maps the names used in the table to the windows of the fixture. The caller gets a plain
    // pointer and owns nothing.
    QWidget* window(const QString& name) const {
        if (name == "panel") return panel.get();
        if (name == "modulator") return modulator.get();
        if (name == "setup") return setup.get();
        if (name == "calib") return calibration.get();
        if (name == "FSetupL") return panel->FSetupL;
        // The test runs with both chains on, so the right channel's own windows are reached
        // through the Unchained members; these are the ones titled "RECHTS".
        if (name == "FSetupR") return panel->FUnchainedSetupR;
        if (name == "PSetupL") return panel->PSetupL;
        if (name == "PSetupR") return panel->PUnchainedSetupR;
        return nullptr;
    }
    // The text as the window shows it; a null text when the control is missing.
    static QString shown(QWidget* w, const TWindowText& t) {
        // A title belongs to the window itself and its row names no control, so it is answered
        // before any child is looked up.
        if (t.what == TWhat::Title) return w->windowTitle();
        if (t.what == TWhat::Menu) {
            // A QAction is no QWidget, so the search for widgets further down would not find a
            // menu entry.
            const auto* action = w->findChild<QAction*>(t.control);
            return action ? action->text() : QString();
        }
        if (t.what == TWhat::Cell) {
            // "3,0" becomes row 3 and column 0, where "-10 dB" stands. Row 0 holds the headings. A
            // row of the table may only name a cell that has an item, since item() gives null for
            // one that was never set.
            const QStringList at = QString(t.control).split(',');
            auto* grid = w->findChild<QTableWidget*>("DbGrid");
            return grid ? grid->item(at[0].toInt(), at[1].toInt())->text() : QString();
        }
        // The search goes through children of children, so the check boxes inside a group box are
        // found by their name alone.
        auto* c = w->findChild<QWidget*>(t.control);
        if (!c) return {};
        // A control without a hint gives an empty text, not a null one, which sets it apart from a
        // missing control. FreqDisplayL needs this: its German hint is empty.
        if (t.what == TWhat::Hint) return c->toolTip().isNull() ? QString("") : c->toolTip();
        // Joining all entries compares their number, order and wording in one step:
        // "Sine|Triangle" fails against a list with a third entry or with the two swapped. A
        // control that is no combo box gives an empty text. No entry may contain "|" itself.
        if (t.what == TWhat::Items) {
            auto* combo = qobject_cast<QComboBox*>(c);
            QStringList items;
            for (int i = 0; combo && i < combo->count(); ++i)
                items << combo->itemText(i);
            return items.join('|');
        }
        // These classes have no common function for their caption, so each is tried in turn;
        // buttons and check boxes share QAbstractButton. The "&" that marks the accelerator is
        // part of the text and must be in the table too. Another kind of widget needs a branch
        // here before its caption can be listed.
        if (auto* l = qobject_cast<QLabel*>(c)) return l->text();
        if (auto* b = qobject_cast<QAbstractButton*>(c)) return b->text();
        if (auto* g = qobject_cast<QGroupBox*>(c)) return g->title();
        return {};
    }
};

TEST_P(WindowTexts, EveryWindowShowsTheTextsOfItsLanguage) {
    const int language = GetParam();
    // Without the right language nearly every row would fail, so the test stops here with the one
    // cause.
    ASSERT_EQ(LanguageIndex, language);
    // The titles of the left controller windows depend on the chains: "LEFT=RIGHT" is right only
    // while both are on.
    ASSERT_TRUE(panel->Instrument().FLR() && panel->Instrument().PLR());
    for (const TWindowText& t : kWindowTexts) {
        QWidget* w = window(t.window);
        // An unknown window ends the test, since nothing can be read from it. A wrong text below
        // only counts as a failure and the loop goes on, so one run lists every text that differs.
        ASSERT_NE(w, nullptr) << t.window;
        // Index 1 takes the English text. Index 2 takes other if there is one and the German text
        // if not: the title of FSetupL is then "Generator-Setup", while the hint of ModulatorBtn
        // stays "Modulator anzeigen".
        const char* expected = language == 1 ? t.english : t.other ? t.other : t.german;
        // Both sides are compared as UTF-8, so umlauts in the table need this source file to be
        // read as UTF-8.
        EXPECT_EQ(shown(w, t).toStdString(), expected) << t.window << " " << t.control;
    }
    // These two titles are kept in the panel for dialogs opened later. No control shows them, so
    // the table cannot cover them.
    EXPECT_EQ(panel->OpenDialogTitle, language == 1 ? "Load preset..." : "Preset laden");
    EXPECT_EQ(panel->SaveDialogTitle, language == 1 ? "Save preset..." : "Preset speichern");
    // This entry has a French text of its own, unlike the hint of the same list, which stays
    // German.
    EXPECT_EQ(panel->DeviceCombo->itemText(0), language == 1 ? "None" : "Aucun");

    // The output label shows its caption only until start-up selects a device.
    TPanelUnderTest fresh;
    // The fresh panel is built but never shown, so its start has not yet replaced the caption by
    // the name of an output.
    EXPECT_EQ(fresh.OutputLabel->text(), language == 1 ? "Output device" : "Ausgabegerät");
}

// Index 2 also checks the German column, in every row that has no text in other.
INSTANTIATE_TEST_SUITE_P(EnglishAndFrench, WindowTexts, ::testing::Values(1, 2));

// Alt and a letter reaches one control only, in every window and language.
class Accelerators : public WindowTexts {};

TEST_P(Accelerators, EveryLetterBelongsToOneControl) {
    // The fixture does not hold this dialog, so window() cannot return it. It has the panel as
    // parent but lives on the stack, and it is destroyed before the panel, which therefore does
    // not delete it again.
    TInfoDlg about(panel.get());
    // In the English options dialog the letters are P, L, T, S, R, C, H and O. "C&lose on power
    // off" uses the L because "&Cancel" already has the C, and "High-&resolution output" uses the
    // R because "&Help" has the H. A new caption needs a letter that is free in both languages.
    // Joining the clashes puts them all into the failure message.
    for (const char* name :
         {"panel", "modulator", "setup", "calib", "FSetupL", "FSetupR", "PSetupL", "PSetupR"})
        EXPECT_EQ(AcceleratorClashes(window(name)).join("; ").toStdString(), "") << name;
    EXPECT_EQ(AcceleratorClashes(&about).join("; ").toStdString(), "");
}

// In the table the texts that index 2 has of its own are titles and two empty headings, none with
// an accelerator; its other letters are the German ones, which index 0 checks.
INSTANTIATE_TEST_SUITE_P(GermanAndEnglish, Accelerators, ::testing::Values(0, 1));

// The toolkit's own dialogs speak German with the German windows and English otherwise.
class ToolkitTexts : public WindowTexts {};

TEST_P(ToolkitTexts, DialogsOfTheToolkitInTheProgramsLanguage) {
    // Only index 0 counts as German here. With index 2 the program's windows keep their German
    // texts while the toolkit speaks English.
    const bool german = GetParam() == 0;
    // The box is never opened: its buttons get their texts when they are created, which is enough
    // to read them.
    QMessageBox question(QMessageBox::Question, "", "", QMessageBox::Yes | QMessageBox::No);
    EXPECT_EQ(question.button(QMessageBox::Yes)->text(), german ? "&Ja" : "&Yes");
    EXPECT_EQ(question.button(QMessageBox::No)->text(), german ? "&Nein" : "&No");
    QFileDialog files;
    // This must come before the search for the labels: a dialog of the platform has no Qt widgets
    // inside. The object names searched for are those Qt gives its own file dialog.
    files.setOption(QFileDialog::DontUseNativeDialog);
    auto* name = files.findChild<QLabel*>("fileNameLabel");
    // Stops the test before the pointer is used, should the label not be found under this name.
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->text(), german ? "Datei&name:" : "File &name:");
    EXPECT_EQ(files.findChild<QLabel*>("lookInLabel")->text(), german ? "Suchen in:" : "Look in:");
    QColorDialog colour;
    EXPECT_EQ(colour.windowTitle(), german ? "Farbauswahl" : "Select Color");
    // The help window's search tab.
    EXPECT_EQ(QCoreApplication::translate("QHelpSearchQueryWidget", "Search"),
              german ? "Suche" : "Search");
    // The text is looked up by its context and needs no help window. The count 11 selects the
    // plural form and replaces %n; the two arg() calls then fill %1 with 1 and %2 with 11, which
    // gives "1 - 11 of 11 Hits".
    EXPECT_EQ(
        QCoreApplication::translate("QHelpSearchResultWidget", "%1 - %2 of %n Hits", nullptr, 11)
            .arg(1)
            .arg(11),
        german ? "1 - 11 von 11 Treffern" : "1 - 11 of 11 Hits");
}

// All three are needed: index 2 is the case where the language of the toolkit and that of the
// windows differ.
INSTANTIATE_TEST_SUITE_P(EveryLanguage, ToolkitTexts, ::testing::Values(0, 1, 2));

} // namespace
