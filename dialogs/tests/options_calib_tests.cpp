/*
 * Tests the options dialog and the calibration dialog through their controls, found by object
 * name, and then reads their public fields and results. The fixture routes help calls and notices
 * into lists, so a test can see which topic was asked for or which warning came, and no message
 * window stops the run. In both dialogs the controls are filled from the fields around the show
 * and written back by OK, so tests set the fields first, then show, edit, press a button and
 * compare. Grid row r, from 1 to 5, stands for Factor[r - 1]; row 0 holds the headings.
 */
#include "common/Report.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "persistence/SettingsFile.h"
#include "testing/TestSupport.h"
#include "widgets/Scaling.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QImage>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

class DialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ScalingOn = true;
        SetPixelsPerInchForTesting(110);
        // The handler keeps a pointer to this fixture, so TearDown has to replace it before the
        // fixture is destroyed.
        SetHelpHandler([this](const THelpTarget& t) { helpTopics << t.Topic; });
    }
    void TearDown() override {
        SetPixelsPerInchForTesting(0);
        SetHelpHandler({});
        // Reset here for all tests, so a test may change the language and end early without
        // carrying it into the next one.
        LanguageIndex = 0;
    }
    // A missing control is reported by its name. The function returns a value, so it cannot use
    // ASSERT_NE, which leaves with a plain return.
    template <class T> static T* child(QWidget* w, const char* name) {
        T* c = w->findChild<T*>(name);
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QTableWidget* grid(TCalib_Dlg& d) { return child<QTableWidget>(&d, "DbGrid"); }
    // Writes straight into the item in the factor column. No cell editor is opened, so nothing is
    // pending when OK is pressed; TypedCellAndEscape covers the typed way.
    static void setCell(TCalib_Dlg& d, int row, const QString& text) {
        grid(d)->item(row, 1)->setText(text);
    }
    static QString cell(TCalib_Dlg& d, int row, int column) {
        return grid(d)->item(row, column)->text();
    }
    static void press(QWidget* w, const char* button) {
        QTest::mouseClick(child<QPushButton>(w, button), Qt::LeftButton);
    }

    QList<int> helpTopics;
    // These three lists grow together: entry i of each describes the same notice, so they must
    // also be cleared together.
    QStringList warnings;
    QList<QObject*> owners;
    QList<TNotice::TWait> waits;
    // Must stay the last member: members are built in order and destroyed in reverse, so the lists
    // that the lambda fills exist before it is installed and until it is gone.
    const TReportInstall report{[this](const TNotice& n) {
        warnings << n.title + ": " + n.text;
        owners << n.owner;
        waits << n.wait;
    }};
};

// Design rectangles relative to each control's parent, at 110 pixels per inch.
struct TPlace {
    const char* name;
    QRect rect;
};

// Each number of a rectangle is scaled by itself. HelpBtn {15, 217, 92, 30} at 96 PPI becomes {13,
// 189, 80, 26}. A missing control ends this helper through ASSERT_NE, but the calling test goes
// on.
void expectLayout(QWidget& window, QSize design, std::initializer_list<TPlace> places, int ppi) {
    const auto s = [ppi](int n) { return MulDiv(n, ppi, 110); };
    EXPECT_EQ(window.size(), QSize(s(design.width()), s(design.height())));
    for (const TPlace& p : places) {
        auto* w = window.findChild<QWidget*>(p.name);
        ASSERT_NE(w, nullptr) << p.name;
        const QRect r = p.rect;
        EXPECT_EQ(w->geometry(), QRect(s(r.x()), s(r.y()), s(r.width()), s(r.height()))) << p.name;
    }
}

TEST_F(DialogTest, BothDialogsFollowTheDesignAtEveryDensity) {
    for (int ppi : {110, 96, 144}) {
        SCOPED_TRACE(ppi);
        // The density has to be set before the dialogs are built, as the sizes are checked without
        // showing them.
        SetPixelsPerInchForTesting(ppi);
        TSetup_Dlg setup;
        expectLayout(setup, {345, 260},
                     {{"GroupBox1", {10, 10, 326, 198}},
                      {"cb_AutoOn", {20, 30, 277, 20}},
                      {"cb_AutoOff", {20, 59, 277, 21}},
                      {"cb_Titel", {20, 89, 247, 21}},
                      {"cb_Soft", {20, 118, 198, 21}},
                      {"cb_HighRes", {20, 148, 277, 21}},
                      {"HelpBtn", {15, 217, 92, 30}},
                      {"CancelBtn", {143, 217, 92, 30}},
                      {"OKBtn", {241, 217, 93, 30}}},
                     ppi);
        // The rectangles above are relative to the parent, so the check boxes' positions hold only
        // while they are children of the group box.
        EXPECT_EQ(setup.findChild<QCheckBox*>("cb_Soft")->parentWidget()->objectName(),
                  "GroupBox1");

        TCalib_Dlg calib;
        expectLayout(calib, {395, 253},
                     {{"DbGrid", {18, 28, 359, 113}},
                      {"Button1", {18, 158, 110, 31}},
                      {"HelpBtn", {18, 204, 92, 31}},
                      {"CancelBtn", {185, 204, 92, 31}},
                      {"OKBtn", {285, 204, 92, 31}}},
                     ppi);
        QTableWidget* g = grid(calib);
        // Six rows are one row of headings, made of ordinary cells, and five attenuator steps.
        EXPECT_EQ(g->rowCount(), 6);
        EXPECT_EQ(g->columnCount(), 2);
        EXPECT_EQ(g->columnWidth(0), MulDiv(111, ppi, 110));
        EXPECT_EQ(g->columnWidth(1), MulDiv(215, ppi, 110));
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(g->rowHeight(row), MulDiv(17, ppi, 110)) << row;
    }
}

// At 144 PPI the toolkit draws 1.5 device pixels to the pixel: every grid line is still one
// device pixel wide, not one here and two there.
TEST_F(DialogTest, GridLinesAreOneDevicePixelWideAtAFractionalScale) {
    TCalib_Dlg d;
    QTableWidget* g = grid(d);
    d.show();
    const qreal ratio = 1.5;
    // The image has 1.5 times the grid's size in real pixels, and the ratio set on it makes the
    // painter scale by the same factor. This gives the fractional case on any screen.
    QImage shot(g->size() * ratio, QImage::Format_RGB32);
    shot.setDevicePixelRatio(ratio);
    shot.fill(Qt::white);
    g->render(&shot);
    // Asks the current style for its line colour with the grid's own palette, so the test does not
    // depend on one style or theme.
    QStyleOptionViewItem option;
    option.palette = g->palette();
    const QRgb line =
        QColor::fromRgba(
            static_cast<QRgb>(g->style()->styleHint(QStyle::SH_Table_GridLineColor, &option, g)))
            .rgb();
    // Runs of grid colour down a column through the factor cells, and across a row.
    const auto runs = [&](QPoint from, QPoint step, int count) {
        // Returns the lengths of the stretches of line colour: for the pixels paper, line, paper,
        // line, line, paper it gives {1, 2}. A stretch is added when the next other pixel ends it,
        // so one that reaches the last pixel is not in the list.
        QList<int> lengths;
        int run = 0;
        for (int i = 0; i < count; ++i, from += step) {
            if (shot.pixel(from) == line) {
                ++run;
            } else if (run > 0) {
                lengths << run;
                run = 0;
            }
        }
        return lengths;
    };
    // The positions come in logical pixels and the image is read in device pixels, hence the
    // factor. The offsets of 20 and 5 move the probes off the cell borders, so that neither runs
    // along a grid line.
    const int x = static_cast<int>((g->columnViewportPosition(1) + 20) * ratio);
    const int y = static_cast<int>((g->rowViewportPosition(3) + 5) * ratio);
    const QList<int> across = runs({0, y}, {1, 0}, shot.width());
    const QList<int> down = runs({x, 0}, {0, 1}, shot.height());
    // Without this guard the loop below would pass on an empty list. Six rows have five borders
    // between them, so five is the least to expect.
    ASSERT_GE(down.size(), 5) << "no grid lines seen";
    for (int length : across + down)
        EXPECT_EQ(length, 1) << "across " << across.size() << ", down " << down.size();
}

// The headings in row 0 and the names in column 0 are locked, which leaves column 1 of rows 1 to
// 5.
TEST_F(DialogTest, OnlyTheFiveFactorCellsAreEditable) {
    TCalib_Dlg calib;
    for (int row = 0; row < 6; ++row)
        for (int column = 0; column < 2; ++column)
            EXPECT_EQ(bool(grid(calib)->item(row, column)->flags() & Qt::ItemIsEditable),
                      row > 0 && column > 0)
                << row << "," << column;
}

TEST_F(DialogTest, GridHeadersByLanguage) {
    const struct {
        uint8_t language;
        const char* attenuator;
        const char* factor;
    } cases[] = {{0, "Abschwächer", "Faktor"}, {1, "Attenuator", "Factor"}, {2, "", ""}};
    for (const auto& c : cases) {
        // Set before the dialog is built, because the texts are read without showing it. Language
        // 2 has empty headings but the same dB names.
        LanguageIndex = c.language;
        TCalib_Dlg calib;
        EXPECT_EQ(cell(calib, 0, 0), QString(c.attenuator));
        EXPECT_EQ(cell(calib, 0, 1), QString(c.factor));
        const QStringList rows = {"  -3 dB", "  -6 dB", "-10 dB", "-20 dB", "-30 dB"};
        for (int row = 1; row < 6; ++row)
            EXPECT_EQ(cell(calib, row, 0), rows[row - 1]);
    }
}

TEST_F(DialogTest, OptionsOkTakesTheBoxesCancelAndCloseLeaveTheFields) {
    TSetup_Dlg setup;
    // Only two fields are set here; the other three must come from the constructor with the values
    // in before.
    setup.AutoOn = true;
    setup.SoftFreq = false;
    const char* boxes[] = {"cb_AutoOn", "cb_AutoOff", "cb_Titel", "cb_Soft", "cb_HighRes"};
    // The same order as in boxes, so index i means the same option in both lists.
    const auto fields = [&setup] {
        return std::array{setup.AutoOn, setup.AutoOff, setup.ShowTitle, setup.SoftFreq,
                          setup.HighResolution};
    };
    const std::array before{true, false, true, false, false};
    ASSERT_EQ(fields(), before);

    // Cancel, Esc and the close button after every box was flipped: nothing changes, and the
    // next opening shows the fields again.
    for (int way = 0; way < 3; ++way) {
        SCOPED_TRACE(way);
        setup.show();
        for (size_t i = 0; i < std::size(boxes); ++i) {
            auto* box = child<QCheckBox>(&setup, boxes[i]);
            // Checked before the click: the second and third pass prove that showing the dialog
            // again drops the flips that were cancelled in the pass before.
            EXPECT_EQ(box->isChecked(), before[i]) << boxes[i];
            box->click();
        }
        if (way == 0) press(&setup, "CancelBtn");
        if (way == 1) QTest::keyClick(&setup, Qt::Key_Escape);
        if (way == 2) setup.close();
        EXPECT_FALSE(setup.isVisible());
        EXPECT_EQ(setup.result(), QDialog::Rejected);
        EXPECT_EQ(fields(), before);
    }

    setup.show();
    for (const char* name : boxes)
        child<QCheckBox>(&setup, name)->click();
    press(&setup, "OKBtn");
    EXPECT_EQ(setup.result(), QDialog::Accepted);
    // Every box was flipped once, so each value is the opposite of the one in before.
    EXPECT_EQ(fields(), (std::array{false, true, false, true, true}));

    setup.show();
    press(&setup, "HelpBtn");
    EXPECT_EQ(helpTopics, QList<int>{2700});
    setup.reject();
}

TEST_F(DialogTest, FactorCellsAreCheckedRowByRow) {
    // Comma and point both work as the decimal sign, and blanks in front and exponents are read.
    // Both limits belong to the range: 1 and 0.0001 pass, 1.0001 and 0.00009 do not. Text after
    // the number, a second comma, nan and inf are refused.
    const struct {
        const char* text;
        double accepted; // 0: refused
    } cases[] = {
        {"0,5", 0.5},  {"0.5", 0.5},   {"1", 1},     {"0.0001", 0.0001}, {"  +5e-1", 0.5},
        {"1.0001", 0}, {"0.00009", 0}, {"0", 0},     {"-0.5", 0},        {"abc", 0},
        {"", 0},       {"0.5 kHz", 0}, {"0,5,0", 0}, {"nan", 0},         {"inf", 0},
    };
    // Five different values, so a factor written to the wrong place shows up in the comparison.
    const std::array<double, 5> start{0.9, 0.8, 0.7, 0.6, 0.5};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        warnings.clear();
        owners.clear();
        waits.clear();
        TCalib_Dlg calib;
        calib.Factor = start;
        calib.show();
        // Row 2 takes the case; the rows before and after hold valid new values.
        setCell(calib, 1, "0.25");
        setCell(calib, 2, c.text);
        setCell(calib, 4, "0.125");
        press(&calib, "OKBtn");
        if (c.accepted) {
            EXPECT_TRUE(warnings.isEmpty());
            EXPECT_FALSE(calib.isVisible());
            EXPECT_EQ(calib.result(), QDialog::Accepted);
            // Rows 3 and 5 were not edited and keep 0.7 and 0.5. The comparison is exact: these
            // values must survive the way into the cell text and back.
            EXPECT_EQ(calib.Factor, (std::array{0.25, c.accepted, 0.7, 0.125, 0.5}));
        } else {
            // Exactly one warning: the check stops at the first refused row and does not go on to
            // row 4.
            EXPECT_EQ(warnings, QStringList{"Kalibrierung: Die Faktoren müssen zwischen 1 und "
                                            "0.0001 liegen!"});
            // The dialog waits for the answer.
            EXPECT_EQ(owners.value(0), &calib);
            // value(0) gives a default if no notice came, so a missing notice is a failed check
            // and not an access past the end of the list.
            EXPECT_EQ(waits.value(0), TNotice::TWait::Answer);
            EXPECT_TRUE(calib.isVisible());
            // The rows before the refused one took their values, the rest did not.
            EXPECT_EQ(calib.Factor, (std::array{0.25, 0.8, 0.7, 0.6, 0.5}));
            // The refused text stays in its cell for the user to correct.
            EXPECT_EQ(cell(calib, 2, 1), QString(c.text));
            // The close button is refused too, until Cancel.
            calib.close();
            EXPECT_TRUE(calib.isVisible());
            // Cancel leaves the dialog even after a refusal, while the close button is held back.
            press(&calib, "CancelBtn");
            EXPECT_FALSE(calib.isVisible());
            EXPECT_EQ(calib.result(), QDialog::Rejected);
        }
    }
}

TEST_F(DialogTest, WarningByLanguage) {
    const struct {
        uint8_t language;
        QStringList expected;
    } cases[] = {
        {1, {"Calibration: Factors must range from 0.0001 to 1!"}},
        {2, {}},
    };
    for (const auto& c : cases) {
        LanguageIndex = c.language;
        warnings.clear();
        TCalib_Dlg calib;
        // The other four factors are valid, so the 2 in the last row, above the limit of 1, is the
        // only reason for the refusal.
        calib.Factor = DefaultDBFaktoren();
        calib.show();
        setCell(calib, 5, "2");
        press(&calib, "OKBtn");
        // Language 2 has no warning text and gets no notice at all; the input is refused without a
        // word.
        EXPECT_EQ(warnings, c.expected);
        EXPECT_TRUE(calib.isVisible()) << "refused all the same";
        calib.reject();
    }
}

TEST_F(DialogTest, DefaultsShowAtOnceAndTakeEffectOnlyWithOk) {
    const std::array<double, 5> start{0.9, 0.8, 0.7, 0.6, 0.5};
    for (bool ok : {false, true}) {
        TCalib_Dlg calib;
        calib.Factor = start;
        calib.show();
        // Brings the dialog into the refused state first, to show that the defaults button
        // replaces the bad text and also lifts the block on closing.
        setCell(calib, 3, "abc");
        press(&calib, "OKBtn");
        ASSERT_TRUE(calib.isVisible());
        press(&calib, "Button1");
        EXPECT_TRUE(calib.isVisible());
        // The cells show 15 significant digits. For -3 dB the factor is 10^(-3/20) =
        // 0.70794578..., for -20 dB exactly 0.1.
        EXPECT_EQ(cell(calib, 1, 1), "0.707945784384138");
        EXPECT_EQ(cell(calib, 4, 1), "0.1");
        EXPECT_EQ(cell(calib, 5, 1), "0.0316227766016838");
        // After the defaults the close button works again.
        if (!ok) {
            calib.close();
            EXPECT_FALSE(calib.isVisible());
            EXPECT_EQ(calib.result(), QDialog::Rejected);
        } else {
            press(&calib, "OKBtn");
            EXPECT_EQ(calib.result(), QDialog::Accepted);
            // The values were read back from the rounded cell text, so the last digits may differ
            // slightly; hence a tolerance and not an exact comparison.
            for (size_t i = 0; i < 5; ++i)
                EXPECT_NEAR(calib.Factor[i], DefaultDBFaktoren()[i], 1e-15);
        }
    }
}

TEST_F(DialogTest, GermanNumberFormatShowsCommasAndOkAcceptsThem) {
    TCalib_Dlg calib;
    calib.Factor = DefaultDBFaktoren();
    // Set before the show, like the factors, so the cells are written with it.
    calib.DecimalSeparator = u',';
    calib.show();
    const QStringList shown = {"0,707945784384138", "0,501187233627272", "0,316227766016838", "0,1",
                               "0,0316227766016838"};
    for (int row = 1; row < 6; ++row)
        EXPECT_EQ(cell(calib, row, 1), shown[row - 1]);
    // OK without any edit must take back the dialog's own text, commas included, with no warning.
    press(&calib, "OKBtn");
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_EQ(calib.result(), QDialog::Accepted);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_NEAR(calib.Factor[i], DefaultDBFaktoren()[i], 1e-15);
}

TEST_F(DialogTest, TypedCellAndEscape) {
    TCalib_Dlg calib;
    calib.Factor = {0.9, 0.8, 0.7, 0.6, 0.5};
    calib.show();
    // Typing over the current cell and pressing Enter twice: the edit, then the default button.
    QTableWidget* g = grid(calib);
    calib.activateWindow();
    // Keys below go to QApplication::focusWidget(), which is null while no window of the program
    // is active, so the test cannot go on before this.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&calib));
    g->setFocus();
    // Opening the dialog puts the cursor on the first factor, so typing can start without a click.
    EXPECT_EQ(g->currentRow(), 1);
    EXPECT_EQ(g->currentColumn(), 1);
    // The first key opens the cell's editor, which takes the focus and the rest.
    for (char c : std::string("0,3"))
        QTest::keyClick(QApplication::focusWidget(), c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    PumpEvents(10); // the editor hands its text over through the event loop
    // The typed comma stays as it was entered; the cell is not rewritten in another format.
    EXPECT_EQ(cell(calib, 1, 1), "0,3");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(calib.isVisible());
    EXPECT_EQ(calib.Factor[0], 0.3);

    // OK by its accelerator while a cell is still being edited takes the typed text.
    calib.show();
    calib.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&calib));
    g->setFocus();
    // Row 2 this time, so the result must appear in Factor[1].
    g->setCurrentCell(2, 1);
    for (char c : std::string("0,4"))
        QTest::keyClick(QApplication::focusWidget(), c);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
    // Waits up to two seconds because the shortcut may take effect only after further passes of
    // the event loop, once the editor has handed over its text.
    EXPECT_TRUE(PumpUntil([&] { return !calib.isVisible(); }, 2000));
    EXPECT_EQ(calib.Factor[1], 0.4);

    calib.show();
    setCell(calib, 1, "abc");
    press(&calib, "OKBtn");
    ASSERT_TRUE(calib.isVisible());
    // Escape works like Cancel here: it closes the dialog although a cell was just refused.
    QTest::keyClick(&calib, Qt::Key_Escape);
    EXPECT_FALSE(calib.isVisible());
    EXPECT_EQ(calib.result(), QDialog::Rejected);

    calib.show();
    press(&calib, "HelpBtn");
    EXPECT_EQ(helpTopics, QList<int>{1520});
    calib.reject();
}

} // namespace
