/*
 * Checks how the front panel and the modulator window look: lettering colour, background picture,
 * sizes and positions at several pixel densities, and texts by language. Fixtures override
 * prepare() to write settings, pictures or presets into the temporary program folder, so the panel
 * finds them when SetUp() builds it. The tests then work the controls, with replacement functions
 * in TZentavo::Seams answering for the colour and picture dialogs, and read the result back from
 * palettes, pixmaps, geometry and titles. The scaling tests make panels of their own, because the
 * density has to be set before a panel is created and stays set until it is changed.
 */
#include "PanelFixture.h"
#include "common/ProgramFolder.h"

#include "widgets/Scaling.h"

#include <QAction>
#include <QDir>
#include <QFontMetrics>
#include <QFrame>
#include <QImage>
#include <QLocale>
#include <QToolButton>

namespace {

// The lettering drawn in the text colour.
const char* const kLetteredLabels[] = {
    "PresetLabel", "OutputLabel", "PowerLabel", "FLLabel",  "FRLabel",   "DBLLabel",  "DBrLabel",
    "PLLabel",     "PRLabel",     "FLRLabel",   "DLRLabel", "PLRLabel",  "LLabel",    "RLabel",
    "MLLabel",     "MRLabel",     "DL0Label",   "DL3Label", "DL6Label",  "DL10Label", "DL20Label",
    "DL30Label",   "DR0Label",    "DR3Label",   "DR6Label", "DR10Label", "DR20Label", "DR30Label",
    "Label1",      "Label2"}; // the phase sign and its "LR"
// Lines drawn as filled widgets, so their colour is compared through FillColour() and not
// TextColour().
const char* const kRules[] = {"Shape1", "Shape2", "Shape3", "Shape4"};

// Reads the widget's effective palette, so a colour inherited from a parent counts as much as one
// set on the widget itself.
QColor TextColour(const QWidget* w) {
    return w->palette().color(QPalette::WindowText);
}
QColor FillColour(const QWidget* w) {
    return w->palette().color(QPalette::Window);
}

class Appearance : public PanelTest {
protected:
    // SetUp() calls this after choosing the program folder and before making the panel, so the
    // start-up already sees these files. The folder is made first, since saving an image does not
    // create it.
    void prepare() override {
        // A stored colour (green) that the colour dialog must not start with, and a stored
        // picture.
        QDir(dir.path()).mkdir("Backgrounds");
        // 30 x 20 is a size no other picture in these tests has, so the size alone tells which
        // picture a window shows.
        QImage start(30, 20, QImage::Format_RGB32);
        start.fill(QColor(250, 250, 0));
        start.save(dir.filePath("Backgrounds/start.bmp"));
        // Green reads the same with red and blue swapped, so this value does not test the byte
        // order of a stored colour.
        WriteTextFile(dir.filePath("Zentavo.ini"),
                      "[Zentavo20]\nFontcolor=0x00FF00\nBitmapfile=" +
                          dir.filePath("Backgrounds/start.bmp").toUtf8() + "\n");
    }
    // Controls of the front panel itself, not the like-named ones inside its controller windows.
    QWidget* own(const char* name) const {
        // Gives null when the panel has no such direct child; callers check for that before they
        // read a colour.
        return panel->findChild<QWidget*>(name, Qt::FindDirectChildrenOnly);
    }
    // Checks both windows against one colour. A missing control ends only this helper, because
    // ASSERT returns from the function it stands in; the calling test goes on with its next step.
    void expectLettering(const QColor& colour) {
        for (const char* name : kLetteredLabels) {
            ASSERT_NE(own(name), nullptr) << name;
            EXPECT_EQ(TextColour(own(name)), colour) << name;
        }
        for (const char* name : kRules) {
            ASSERT_NE(own(name), nullptr) << name;
            EXPECT_EQ(FillColour(own(name)), colour) << name;
        }
        EXPECT_EQ(TextColour(modulator->findChild<QLabel*>("FMLabel")), colour);
        EXPECT_EQ(FillColour(modulator->findChild<QWidget*>("Shape5")), colour);
    }
    // The background is the pixmap of a label directly inside the window. Without that label the
    // result is a null pixmap of size 0 x 0, so a size comparison fails and nothing is
    // dereferenced.
    QPixmap picture(const QWidget* window) const {
        const auto* hg = window->findChild<QLabel*>("HG", Qt::FindDirectChildrenOnly);
        return hg ? hg->pixmap() : QPixmap();
    }
};

// First proves that the stored colour reached both windows at start-up, then runs three dialog
// answers in sequence; each step builds on the colour the one before it left.
TEST_F(Appearance, ChosenTextColourPaintsTheLetteringAndTheRules) {
    const QColor green(0, 255, 0), blue(0, 0, 255);
    EXPECT_EQ(panel->TextFarbe, green);
    expectLettering(green);
    // What keeps its own colour.
    const char* const keepers[] = {"FreqDisplayL", "HzLabelL", "kHzLabelL", "PegelLLabel"};
    // Taken before any choice is made and kept in the order of keepers, so that index i means the
    // same control in both lists.
    std::vector<QColor> kept;
    for (const char* name : keepers)
        kept.push_back(TextColour(panel->findChild<QWidget*>(name)));

    // The replacement dialog holds these locals by reference: it logs the colour it was offered
    // and returns whatever answer holds at that moment.
    QList<QColor> offered;
    QColor answer;
    TZentavo::Seams.ColourDialog = [&](const QColor& initial) {
        offered << initial;
        return answer;
    };
    // The order matters. The first dialog is offered black although the panel is green; blue is
    // chosen, so the second is offered blue. Cancelling returns an invalid QColor, which leaves
    // the panel blue and the third offer blue as well.
    const struct {
        const char* name;
        QColor answer;
        QColor offered; // the dialog starts with the colour last chosen in it
        QColor result;
    } steps[] = {
        {"blue chosen", blue, Qt::black, blue},
        {"cancelled", QColor(), blue, blue},
        {"black chosen", Qt::black, blue, Qt::black},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        answer = s.answer;
        panel->ChooseTextColour();
        // last() needs a non-empty list, so a dialog that never opened has to stop the test here.
        ASSERT_FALSE(offered.isEmpty());
        EXPECT_EQ(offered.last(), s.offered);
        EXPECT_EQ(panel->TextFarbe, s.result);
        expectLettering(s.result);
        for (size_t i = 0; i < std::size(keepers); ++i)
            EXPECT_EQ(TextColour(panel->findChild<QWidget*>(keepers[i])), kept[i]) << keepers[i];
    }
    // One offer for each step: a choice must not open the dialog twice.
    EXPECT_EQ(offered.size(), 3);
}

TEST_F(Appearance, ChosenBackgroundFillsBothPanels) {
    // File names are appended without a separator, so the program folder has to end in one.
    // Bitmapfile is later compared with these strings character by character.
    const QString folder = ProgramFolder() + "Backgrounds/";
    QImage bmp(40, 30, QImage::Format_RGB32);
    bmp.fill(QColor(200, 30, 40));
    ASSERT_TRUE(bmp.save(folder + "red.bmp"));
    QImage jpg(48, 36, QImage::Format_RGB32);
    jpg.fill(QColor(20, 40, 220));
    ASSERT_TRUE(jpg.save(folder + "blue.jpg"));
    for (const char* name : {"drawing.emf", "drawing.wmf"})
        WriteTextFile(folder + name, QByteArray("\x01\x00\x00\x00 not a picture", 18));

    // The stored picture, shown since start-up.
    EXPECT_EQ(panel->Bitmapfile, folder + "start.bmp");
    // The start-up must hand the picture to the modulator window too, though only the panel's
    // setting names it.
    EXPECT_EQ(picture(panel.get()).size(), QSize(30, 20));
    EXPECT_EQ(picture(modulator.get()).size(), QSize(30, 20));

    QStringList starts;
    QString answer;
    // Records the folder the dialog is asked to start in and returns the current step's path; the
    // cancelled step returns a null string.
    TZentavo::Seams.PictureDialog = [&](const QString& start) {
        starts << start;
        return answer;
    };
    // Path and picture are listed apart because they can differ. After the enhanced metafile,
    // Bitmapfile names drawing.emf while both windows still show the 48 x 36 blue JPEG, and
    // cancelling later keeps drawing.wmf as the path.
    const struct {
        const char* name;
        QString answer;
        QString bitmapfile;
        QSize size;
        QColor colour;
    } steps[] = {
        {"bitmap", folder + "red.bmp", folder + "red.bmp", {40, 30}, QColor(200, 30, 40)},
        {"JPEG", folder + "blue.jpg", folder + "blue.jpg", {48, 36}, QColor(20, 40, 220)},
        // A metafile cannot be shown here: the path is kept, the picture stays.
        {"enhanced metafile",
         folder + "drawing.emf",
         folder + "drawing.emf",
         {48, 36},
         QColor(20, 40, 220)},
        {"metafile", folder + "drawing.wmf", folder + "drawing.wmf", {48, 36}, QColor(20, 40, 220)},
        {"cancelled", QString(), folder + "drawing.wmf", {48, 36}, QColor(20, 40, 220)},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        answer = s.answer;
        panel->ChooseBackground();
        EXPECT_EQ(starts.last(), folder);
        EXPECT_EQ(panel->Bitmapfile, s.bitmapfile);
        // The casts give both pointers one common type, without which the braced list could not be
        // deduced.
        for (const QWidget* window :
             {static_cast<QWidget*>(panel.get()), static_cast<QWidget*>(modulator.get())}) {
            const QImage shown = picture(window).toImage();
            // Stops before the pixel is read: (10, 10) lies inside each expected size, but not
            // inside a missing picture.
            ASSERT_EQ(shown.size(), s.size) << window->objectName().toStdString();
            const QColor c = shown.pixelColor(10, 10);
            // JPEG is lossy: a few steps per component.
            EXPECT_NEAR(c.red(), s.colour.red(), 6);
            EXPECT_NEAR(c.green(), s.colour.green(), 6);
            EXPECT_NEAR(c.blue(), s.colour.blue(), 6);
        }
    }
    // Still running and drawing.
    EXPECT_FALSE(panel->grab().isNull());
}

// ---- Scaling at creation ---------------------------------------------------------------

using Scaling = PanelTest;

class UnreadableBackground : public Appearance {
protected:
    void prepare() override {
        QDir(dir.path()).mkdir("Backgrounds");
        QImage silver(32, 24, QImage::Format_RGB32);
        silver.fill(QColor(192, 192, 192));
        // The picture expected as the fallback. Its size, 32 x 24, is what the test recognises it
        // by.
        silver.save(dir.filePath("Backgrounds/Silver panel.jpg"), "JPEG");
        // The length is passed because the data holds zero bytes, at which a plain C string would
        // end: 4 leading bytes and 14 characters of text make 18.
        WriteTextFile(dir.filePath("Backgrounds/drawing.wmf"),
                      QByteArray("\x01\x00\x00\x00 not a picture", 18));
        WriteTextFile(
            dir.filePath("Zentavo.ini"),
            "[Zentavo20]\nBitmapfile=" + dir.filePath("Backgrounds/drawing.wmf").toUtf8() + "\n");
    }
};

// A stored picture that cannot be shown gives the default one at start, not a blank panel.
TEST_F(UnreadableBackground, TheDefaultPictureIsShownInstead) {
    EXPECT_EQ(picture(panel.get()).size(), QSize(32, 24));
    EXPECT_EQ(picture(modulator.get()).size(), QSize(32, 24));
}

// The guard sets the density back to 0 even when an ASSERT leaves the test early, so later tests
// do not inherit it.
TEST_F(Scaling, WindowAndButtonPicturesFollowThePixelDensity) {
    struct PpiReset {
        ~PpiReset() { SetPixelsPerInchForTesting(0); }
    } reset;
    // The 110 row is the design size; the others are that size times ppi / 110, rounded to the
    // nearest pixel. For 96, the width 773 gives 674.6, so 675, and the picture side 20 gives
    // 17.45, so 17. For 144 they give 1011.9, so 1012, and 26.2, so 26.
    const struct {
        int ppi;
        QSize window;
        int picture;
        QRect fileCombo;
    } cases[] = {
        {144, {1012, 411}, 26, {156, 51, 376, 37}},
        {110, {773, 314}, 20, {119, 39, 287, 28}},
        {96, {675, 274}, 17, {104, 34, 250, 24}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ppi);
        // Must come before the panel is made, since sizes are worked out at creation; the
        // fixture's own panel is not the one measured.
        SetPixelsPerInchForTesting(c.ppi);
        TPanelUnderTest scaled;
        EXPECT_EQ(scaled.size(), c.window);
        for (const char* name :
             {"SaveBtn", "OpenBtn", "ModulatorBtn", "FLBtn", "FRBtn", "PLBtn", "PRBtn"}) {
            const auto* button = scaled.findChild<QToolButton*>(name);
            ASSERT_NE(button, nullptr) << name;
            EXPECT_EQ(button->iconSize(), QSize(c.picture, c.picture)) << name;
            // iconSize() is only what the button asks for; this checks that the icon holds a
            // picture of exactly that size, so none is stretched. With no picture, value(0) gives
            // an invalid size and the check fails without an index error.
            EXPECT_EQ(button->icon().availableSizes().value(0), QSize(c.picture, c.picture))
                << name;
        }
        EXPECT_EQ(scaled.FileCombo->geometry(), c.fileCombo);
    }
}

// ---- Texts by language -----------------------------------------------------------------

enum class TKind { Hint, Caption, Menu };
// One expected text. The kind decides where it is read: a tool tip for Hint, a label's text for
// Caption, an action's text for Menu.
struct TText {
    const char* control;
    TKind kind;
    const char* text;
};
// What one language must show. The entries below are filled by position, so a field added or moved
// here has to be added or moved in each of them.
struct TLanguageCase {
    // Becomes the end of the test's name, so it must be unique and hold only letters and digits.
    const char* name;
    // Written to SPRACHE.INI before start-up, which is how the case selects its language.
    int index;
    const char* title;
    const char* none; // first entry of the device list
    const char* openTitle;
    const char* saveTitle;
    std::vector<TText> texts;
    const char* freqChained;
    const char* freqLeft;
    const char* freqRight;
    const char* levelChained;
    const char* levelLeft;
    const char* levelRight;
    const char* preset; // the preset looked for first; empty: not checked
};

// Shared by the German and French cases. It has to stand before kLanguageCases, which copies it:
// objects of one source file that are initialised at run time are built in the order they are
// defined.
const std::vector<TText> kGermanTexts = {
    {"OpenBtn", TKind::Hint, "Preset laden..."},
    {"PowerShape", TKind::Hint, "Power Ein/Aus"},
    {"Shape20dbR", TKind::Hint, "Abschwächer Rechts -20dB"},
    {"PegelLLabel", TKind::Hint, "Ausgangspegel Links"},
    {"LLabel", TKind::Caption, "Linker Kanal"},
    {"DBLLabel", TKind::Caption, "Abschwächer"},
    {"Presetladen1", TKind::Menu, "Laden..."},
    {"Presetspeichern1", TKind::Menu, "Speichern"},
    {"Textfarbe1", TKind::Menu, "Textfarbe..."},
    {"N2", TKind::Menu, "Preset..."},
    {"Info1", TKind::Menu, "Info..."},
};

class Languages : public PanelTest, public ::testing::WithParamInterface<TLanguageCase> {
protected:
    // The parameter is already set when SetUp() runs, so the files can depend on it: the English
    // case writes "Sprache=1".
    void prepare() override {
        WriteTextFile(dir.filePath("SPRACHE.INI"),
                      QString("[Sprache]\nSprache=%1\n").arg(GetParam().index).toUtf8());
        QDir(dir.path()).mkdir("Presets");
        // The German and the English preset both exist in each case, so the one selected must
        // follow from the language and not from which file is there.
        for (const char* name : {"1kHz Sinus L=R.pst", "1kHz Sine L=R.pst", "Other.pst"})
            WriteTextFile(dir.filePath(QString("Presets/") + name), "[GeneratorL]\nChainLR=1\n");
    }
};

// Checks the fixed texts first, then the controller titles, which change with the chaining of left
// and right.
TEST_P(Languages, WindowTextsAndControllerTitles) {
    const TLanguageCase& c = GetParam();
    EXPECT_EQ(panel->windowTitle(), c.title);
    EXPECT_EQ(panel->DeviceCombo->itemText(0), c.none);
    EXPECT_EQ(panel->OpenDialogTitle, c.openTitle);
    EXPECT_EQ(panel->SaveDialogTitle, c.saveTitle);
    for (const TText& t : c.texts) {
        SCOPED_TRACE(t.control);
        QString shown;
        // Menu entries are actions, not widgets, so they need a search of their own.
        if (t.kind == TKind::Menu) {
            const auto* action = panel->findChild<QAction*>(t.control);
            ASSERT_NE(action, nullptr);
            shown = action->text();
        } else {
            const auto* w = panel->findChild<QWidget*>(t.control);
            ASSERT_NE(w, nullptr);
            // A Caption entry has to name a QLabel; for any other widget the cast gives null.
            shown = t.kind == TKind::Hint ? w->toolTip() : qobject_cast<const QLabel*>(w)->text();
        }
        EXPECT_EQ(shown, QString::fromUtf8(t.text));
    }
    if (*c.preset) {
        EXPECT_EQ(panel->FileCombo->currentText(), c.preset);
    }

    // The start-up preset leaves both chains on.
    ASSERT_TRUE(panel->Instrument().FLR() && panel->Instrument().PLR());
    // While chained, the left controller's title speaks for both channels; the right one keeps its
    // own title throughout.
    EXPECT_EQ(panel->FSetupL->windowTitle(), c.freqChained);
    EXPECT_EQ(panel->FUnchainedSetupR->windowTitle(), c.freqRight);
    EXPECT_EQ(panel->PSetupL->windowTitle(), c.levelChained);
    EXPECT_EQ(panel->PUnchainedSetupR->windowTitle(), c.levelRight);
    // Both chains are on at this point, so starting with false makes each of the three steps a
    // real change: off, on, and off again.
    for (bool chained : {false, true, false}) {
        panel->Instrument().SetFLR(chained);
        panel->Instrument().SetPLR(chained);
        EXPECT_EQ(panel->FSetupL->windowTitle(), chained ? c.freqChained : c.freqLeft);
        EXPECT_EQ(panel->PSetupL->windowTitle(), chained ? c.levelChained : c.levelLeft);
        EXPECT_EQ(panel->FUnchainedSetupR->windowTitle(), c.freqRight);
    }
}

// In the French case the chained, left and right titles are equal, so there the chaining loop only
// shows that the title stays as it is.
const TLanguageCase kLanguageCases[] = {
    {"German", 0, "Zentavo 2.0 - Dual-NF-Signalgenerator", "Kein", "Preset laden",
     "Preset speichern", kGermanTexts, "Frequenzeinstellung LINKS=RECHTS",
     "Frequenzeinstellung LINKS", "Frequenzeinstellung RECHTS", "Pegeleinstellung LINKS=RECHTS",
     "Pegeleinstellung LINKS", "Pegeleinstellung RECHTS", "1kHz Sinus L=R"},
    {"English",
     1,
     "Zentavo 2.0 - Dual LF signal generator",
     "None",
     "Load preset...",
     "Save preset...",
     {
         {"OpenBtn", TKind::Hint, "Load preset"},
         {"SaveBtn", TKind::Hint, "Save preset"},
         {"PowerShape", TKind::Hint, "Power ON/OFF"},
         {"FreqDisplayL", TKind::Hint, "Frequency Display Left"},
         {"Shape20dbR", TKind::Hint, "Attenuator Right -20dB"},
         {"PPlus1ShapeL", TKind::Hint, "+0,1%"},
         {"PegelLLabel", TKind::Hint, "Output level L"},
         {"LLabel", TKind::Caption, "Left channel"},
         {"DBLLabel", TKind::Caption, "Attenuator"},
         {"Presetladen1", TKind::Menu, "Load preset..."},
         {"Presetspeichern1", TKind::Menu, "Save preset..."},
         {"Textfarbe1", TKind::Menu, "Text colour..."},
         {"Einstellungen1", TKind::Menu, "Background..."},
         {"N2", TKind::Menu, "Preset..."},
         {"Info1", TKind::Menu, "Info..."},
     },
     "Frequency Control LEFT=RIGHT",
     "Frequency Control LEFT",
     "Frequency Control RIGHT",
     "Level Control LEFT=RIGHT",
     "Level Control LEFT",
     "Level Control RIGHT",
     "1kHz Sine L=R"},
    // French keeps the German window texts; only the device list speaks French.
    {"French", 2, "Zentavo 2.0 - Dual-NF-Signalgenerator", "Aucun", "Preset laden",
     "Preset speichern", kGermanTexts, "Generator-Setup", "Generator-Setup", "Generator-Setup",
     "Pegel-Setup", "Pegel-Setup", "Pegel-Setup", ""},
};

// Names the tests after the language, so a failure reads ".../German" and not ".../0".
INSTANTIATE_TEST_SUITE_P(Panel, Languages, ::testing::ValuesIn(kLanguageCases),
                         [](const auto& test) { return std::string(test.param.name); });

} // namespace

namespace {
// "100.0 %" stands clear of its display's frame on both sides, at every density.
TEST_F(Scaling, TheLevelTextKeepsClearOfItsFrame) {
    for (int ppi : {96, 110, 144}) {
        SetPixelsPerInchForTesting(ppi);
        TPanelUnderTest p;
        auto* level = p.findChild<QLabel*>("PegelLLabel");
        // The label sits inside its framed display. The display is what gets grabbed, because the
        // frame belongs to it and not to the label.
        auto* display = static_cast<QFrame*>(level->parentWidget());
        // Uses the default locale's decimal sign, so the text may hold a comma in place of the
        // point.
        level->setText(QLocale().toString(100.0, 'f', 1) + " %");
        // Draws the display together with its child label, whether or not the panel is on screen.
        const QImage shot = display->grab().toImage();
        // Inside the frame and one pixel more, every column is the display's black.
        const QRect inside = display->contentsRect();
        // Two columns on each side. QRect::right() is the last column inside: with left 1 and
        // width 50 it is 50, so columns 1, 2, 49 and 50 are read. A lettering pixel reaching any
        // of them raises the grey value to 40 or more and fails.
        for (int x : {inside.left(), inside.left() + 1, inside.right() - 1, inside.right()})
            for (int y = inside.top(); y <= inside.bottom(); ++y)
                EXPECT_LT(qGray(shot.pixel(x, y)), 40) << ppi << " PPI, column " << x;
    }
    // The setting outlives the panels made with it; a later test would otherwise start at 144.
    SetPixelsPerInchForTesting(0);
}

// At the design density every control stands where the layout puts it.
TEST_F(Scaling, ControlsStandOnTheLayoutAtTheDesignDensity) {
    // At 110 the scale factor is 1, so the rectangles below are the layout's own numbers, with no
    // rounding.
    SetPixelsPerInchForTesting(110);
    TPanelUnderTest p;
    // Some controls overlap, so equal corners here are no slip: Shape0dbL and Lamp0dbL both start
    // at (347, 121), one 18 and the other 12 pixels high.
    const struct {
        const char* name;
        QRect rect; // an empty size: only the position is fixed (labels that fit their text)
    } cases[] = {
        {"FLRLabel", {311, 171, 0, 0}},        {"DLRLabel", {548, 171, 0, 0}},
        {"PLRLabel", {676, 171, 0, 0}},        {"FLRLamp", {283, 171, 21, 11}},
        {"FLRShape", {283, 170, 58, 12}},      {"DL0Label", {354, 106, 0, 0}},
        {"DL30Label", {540, 106, 0, 0}},       {"DR0Label", {354, 213, 0, 0}},
        {"Shape0dbL", {347, 121, 37, 18}},     {"Lamp0dbL", {347, 121, 37, 12}},
        {"Shape10dbL", {462, 121, 36, 18}},    {"Lamp10dbL", {462, 121, 36, 12}},
        {"Shape30dbR", {538, 228, 37, 18}},    {"Lamp30dbR", {538, 228, 37, 12}},
        {"MLLabel", {727, 142, 0, 0}},         {"MuteLLamp", {699, 142, 21, 11}},
        {"MuteLShape", {699, 140, 58, 13}},    {"MuteRShape", {702, 250, 57, 10}},
        {"Label1", {151, 267, 0, 0}},          {"Label2", {160, 278, 0, 0}},
        {"PhaseSpin", {98, 266, 51, 20}},      {"RUpShape", {270, 209, 50, 21}},
        {"RDownShape", {270, 239, 50, 21}},    {"Plus1ShapeR", {236, 223, 21, 13}},
        {"Minus1ShapeR", {236, 238, 21, 13}},  {"PUpShapeR", {634, 209, 50, 21}},
        {"PDownShapeR", {634, 239, 50, 21}},   {"PPlus1ShapeR", {601, 223, 21, 13}},
        {"PMinus1ShapeR", {601, 238, 21, 13}}, {"LUpShape", {268, 102, 51, 21}},
        {"LUpLamp", {268, 100, 51, 26}},       {"PPlus1LampL", {598, 112, 26, 13}},
        {"LevelPanelL", {699, 118, 52, 21}},   {"PLBtn", {720, 158, 28, 27}},
    };
    for (const auto& c : cases) {
        // Direct children only, because the controller windows inside the panel have controls of
        // the same names.
        const auto* w = p.findChild<QWidget*>(c.name, Qt::FindDirectChildrenOnly);
        ASSERT_NE(w, nullptr) << c.name;
        // A rectangle with width or height 0 counts as empty: {311, 171, 0, 0} compares only the
        // position (311, 171), since the label's size depends on the font.
        if (c.rect.isEmpty())
            EXPECT_EQ(w->pos(), c.rect.topLeft()) << c.name;
        else
            EXPECT_EQ(w->geometry(), c.rect) << c.name;
    }
    for (const char* name : {"PegelLLabel", "PegelRLabel"}) {
        const auto* level = p.findChild<QLabel*>(name);
        // 13 px, or less where the desktop's font would not fit it.
        EXPECT_LE(level->font().pixelSize(), 13) << name;
        // Keeps the shrinking within bounds. It also fails for a font sized in points, whose
        // pixelSize() is -1.
        EXPECT_GE(level->font().pixelSize(), 11) << name;
        // Measured with the font the label really got, so a wider desktop font must have led to a
        // smaller size.
        EXPECT_LE(QFontMetrics(level->font()).horizontalAdvance("100.0 %"), level->width()) << name;
    }
    SetPixelsPerInchForTesting(0);
}
} // namespace
