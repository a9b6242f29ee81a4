/*
 * Drives the two setup windows as a user would, with keys and mouse clicks on controls found by
 * object name, and compares the controls with the public fields behind them. Showing a window
 * loads its controls from the fields, OK writes them back, and Cancel leaves the fields alone. The
 * frequency window also applies its limits and notifies on OK, while the level window does neither
 * until the next level change. Behaviour common to both windows is tested once as typed tests, fed
 * from the tables in Window. Language, pixel density and help handler are process-wide, so the
 * fixture puts them back after each test.
 */
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "sweep/tests/EventLog.h"
#include "widgets/Scaling.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

using D = TFreq_Dlg;
using P = TPegel_Dlg;

// The name is the control's objectName and T must match its class. A miss is recorded as a failure
// that names the control, which a bare null would not tell.
template <class T> T* Child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(name);
    if (!c) ADD_FAILURE() << "no control " << name;
    return c;
}

// Selects an entry as the user does with the arrow keys (which fires the list's change).
void Choose(QComboBox* combo, int index) {
    // Starting from a neighbour makes the key press a real change even when the wanted entry is
    // already selected. Entry 0 has no predecessor, so it is reached from entry 1 with the up key;
    // the list therefore needs at least two entries. Setting the index by code alone would not
    // emit the combo box's activated signal, which Qt keeps for user input.
    combo->setCurrentIndex(index == 0 ? 1 : index - 1);
    QTest::keyClick(combo, index == 0 ? Qt::Key_Up : Qt::Key_Down);
    // A fatal assertion leaves only this helper; the calling test goes on.
    ASSERT_EQ(combo->currentIndex(), index);
}

void Click(QWidget& w, const char* button) {
    QTest::mouseClick(Child<QPushButton>(w, button), Qt::LeftButton);
}

QStringList Items(QComboBox* combo) {
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// The limits and value of a spin box taken together, so one comparison covers all three.
struct Range {
    int min, max, value;
    bool operator==(const Range&) const = default;
};
Range RangeOf(QSpinBox* spin) {
    return {spin->minimum(), spin->maximum(), spin->value()};
}
// GoogleTest uses this to print a failed comparison as "1..12 = 5" rather than as raw bytes.
std::ostream& operator<<(std::ostream& os, const Range& r) {
    return os << r.min << ".." << r.max << " = " << r.value;
}

// Every control's text fits its designed size and every control lies inside the window.
void ExpectTextsFit(QDialog& dlg) {
    for (QWidget* w : dlg.findChildren<QWidget*>()) {
        // geometry() is relative to the parent, so it can be compared with the window's rect only
        // for direct children; the line edit inside a spin box, for example, is left out.
        // isVisibleTo works on a window that has not been shown yet, which is how the callers use
        // it.
        if (!w->isVisibleTo(&dlg) || w->parentWidget() != &dlg) continue;
        SCOPED_TRACE(w->objectName().toStdString());
        EXPECT_TRUE(dlg.rect().contains(w->geometry()));
        if (qobject_cast<QLabel*>(w) || qobject_cast<QPushButton*>(w) ||
            qobject_cast<QComboBox*>(w)) {
            EXPECT_LE(w->sizeHint().width(), w->width());
        }
    }
}

class SetupWindow : public ::testing::Test {
protected:
    // Besides restoring the defaults for the next test, this drops a help handler that may hold
    // references to locals of the test that has just ended.
    void TearDown() override {
        LanguageIndex = 0;
        SetPixelsPerInchForTesting(0);
        SetHelpHandler(nullptr);
    }
};

TEST_F(SetupWindow, FreqOpeningLoadsTheFields) {
    D dlg;
    EventLog log;
    Hook(dlg, log);
    dlg.Modus = D::fmAutomatisch;
    dlg.Signal = D::sNoise;
    dlg.Wert = 5;
    dlg.Schrittweite = D::swTerz;
    // The field counts in steps of 100 ms and the remainder is cut off, so 2550 ms shows as 25.
    dlg.FreqTimer.SetInterval(2550);
    dlg.fu = 20;
    dlg.fo = 15000;
    dlg.EndeModus = D::emStumm;
    dlg.show();
    EXPECT_EQ(Child<QComboBox>(dlg, "ModusCombo")->currentIndex(), 1);
    EXPECT_EQ(Child<QComboBox>(dlg, "SignalCombo")->currentIndex(), 5);
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "WertSpin")), (Range{1, 12, 5}));
    EXPECT_EQ(Child<QComboBox>(dlg, "SchrittCombo")->currentIndex(), 5);
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "TimerSpin")), (Range{1, 10000, 25}));
    EXPECT_TRUE(Child<QSpinBox>(dlg, "TimerSpin")->isEnabled());
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "fuSpin")), (Range{1, 20000, 20}));
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "fOSpin")), (Range{1, 20000, 15000}));
    EXPECT_EQ(Child<QComboBox>(dlg, "EndeCombo")->currentIndex(), 3);
    // Loading the controls must not look like a change made by the user: opening reports nothing.
    EXPECT_TRUE(log.empty());
    dlg.reject();

    // The second show must load the fields afresh, including whether the duration can be edited.
    dlg.Modus = D::fmManuell;
    dlg.show();
    EXPECT_FALSE(Child<QSpinBox>(dlg, "TimerSpin")->isEnabled());
}

TEST_F(SetupWindow, FreqModeListEnablesTheDuration) {
    D dlg;
    dlg.show();
    auto* timer = Child<QSpinBox>(dlg, "TimerSpin");
    EXPECT_FALSE(timer->isEnabled());
    Choose(Child<QComboBox>(dlg, "ModusCombo"), D::fmAutomatisch);
    EXPECT_TRUE(timer->isEnabled());
    // A choice in another list must leave the duration's state as the mode list set it.
    Choose(Child<QComboBox>(dlg, "SignalCombo"), D::sRampUp);
    EXPECT_TRUE(timer->isEnabled());
    Choose(Child<QComboBox>(dlg, "ModusCombo"), D::fmManuell);
    EXPECT_FALSE(timer->isEnabled());
}

TEST_F(SetupWindow, FreqCancelChangesNothing) {
    D dlg;
    EventLog log;
    Hook(dlg, log);
    dlg.show();
    Choose(Child<QComboBox>(dlg, "SchrittCombo"), D::swHalbton);
    // The control already follows the new unit here, while the fields checked below still hold the
    // old one.
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "WertSpin")), (Range{1, 12, 1}));
    Child<QSpinBox>(dlg, "WertSpin")->setValue(7);
    Choose(Child<QComboBox>(dlg, "ModusCombo"), D::fmAutomatisch);
    Child<QSpinBox>(dlg, "TimerSpin")->setValue(3);
    Child<QSpinBox>(dlg, "fOSpin")->setValue(500);
    Click(dlg, "Button2");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Wert, 1);
    EXPECT_EQ(dlg.Schrittweite, D::swProzent);
    EXPECT_EQ(dlg.Modus, D::fmManuell);
    EXPECT_EQ(dlg.FreqTimer.Interval(), 1000);
    EXPECT_EQ(dlg.fo, 20000);
    EXPECT_TRUE(log.empty());

    dlg.show(); // the edits are lost: the fields are loaded again
    EXPECT_EQ(Child<QComboBox>(dlg, "SchrittCombo")->currentIndex(), D::swProzent);
    EXPECT_EQ(Child<QSpinBox>(dlg, "WertSpin")->value(), 1);
    EXPECT_EQ(Child<QSpinBox>(dlg, "fOSpin")->value(), 20000);
}

TEST_F(SetupWindow, FreqOkStoresAppliesLimitsAndNotifies) {
    D dlg;
    EventLog log;
    Hook(dlg, log);
    dlg.EndeModus = D::emStumm;
    // The report from this call is cleared below. Frequenz is then assigned directly, which
    // bypasses the limit handling and leaves the latch set for the check at the end.
    dlg.ChangeFrequenz(1); // sets the latch
    dlg.Frequenz = 1000;
    dlg.Richtung = D::rDown;
    log.clear();

    dlg.show();
    Choose(Child<QComboBox>(dlg, "ModusCombo"), D::fmAutomatisch);
    Choose(Child<QComboBox>(dlg, "SignalCombo"), D::sRectangle);
    Choose(Child<QComboBox>(dlg, "SchrittCombo"), D::swfest);
    // The step must come after the unit: choosing a unit resets the field's range and value, and
    // under the default percent unit 250 would be clamped to 100.
    Child<QSpinBox>(dlg, "WertSpin")->setValue(250);
    Child<QSpinBox>(dlg, "TimerSpin")->setValue(5);
    Child<QSpinBox>(dlg, "fuSpin")->setValue(300);
    Child<QSpinBox>(dlg, "fOSpin")->setValue(800);
    Choose(Child<QComboBox>(dlg, "EndeCombo"), D::emAnhalten);
    Click(dlg, "OKButton");

    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.Modus, D::fmAutomatisch);
    EXPECT_EQ(dlg.Signal, D::sRectangle);
    EXPECT_EQ(dlg.Schrittweite, D::swfest);
    EXPECT_EQ(dlg.Wert, 250);
    EXPECT_EQ(dlg.FreqTimer.Interval(), 500);
    EXPECT_EQ(dlg.fu, 300);
    EXPECT_EQ(dlg.fo, 800);
    EXPECT_EQ(dlg.EndeModus, D::emAnhalten);
    // 1000 lies above the new upper limit of 800 and the end mode just stored is hold, so OK
    // brings the frequency down to 800 and reports that value.
    EXPECT_EQ(dlg.Frequenz, 800);
    EXPECT_EQ(log, (EventLog{"freq 800", "mode 800"}));
    // OK leaves the sweep direction and the mute latch as they were, even though the end mode is
    // no longer mute.
    EXPECT_EQ(dlg.Richtung, D::rDown);
    EXPECT_TRUE(dlg.GetMuteSend());
}

TEST_F(SetupWindow, FreqValuesOutsideTheListsSurviveOk) {
    D dlg;
    // Each value lies past the end of its list: the signal list, for instance, has entries 0 to 5.
    // A combo box then shows no selection, index -1, and OK must keep the stored value instead of
    // writing -1 over it.
    dlg.Modus = static_cast<D::TFModus>(7);
    dlg.Signal = static_cast<D::TfSignal>(6);
    dlg.Schrittweite = static_cast<D::TFSchrittweite>(8);
    dlg.EndeModus = static_cast<D::TFEndeModus>(4);
    dlg.Frequenz = 30000;
    dlg.show();
    EXPECT_EQ(Child<QComboBox>(dlg, "ModusCombo")->currentIndex(), -1);
    EXPECT_FALSE(Child<QSpinBox>(dlg, "TimerSpin")->isEnabled());
    Click(dlg, "OKButton");
    EXPECT_EQ(dlg.Modus, 7);
    EXPECT_EQ(dlg.Signal, 6);
    EXPECT_EQ(dlg.Schrittweite, 8);
    EXPECT_EQ(dlg.EndeModus, 4);
    EXPECT_EQ(dlg.Frequenz, 30000); // an unknown end mode applies no limits
}

TEST_F(SetupWindow, ExecRunsModallyUntilOkOrEscape) {
    D dlg;
    bool wasModal = false;
    // Queued before exec because exec blocks until the window closes. The zero timer fires inside
    // exec's own event loop, and without it nothing would end the call.
    QTimer::singleShot(0, &dlg, [&] {
        wasModal = dlg.isVisible() && dlg.isModal();
        Click(dlg, "OKButton");
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(wasModal);

    P pegel;
    QTimer::singleShot(0, &pegel, [&] { QTest::keyClick(&pegel, Qt::Key_Escape); });
    EXPECT_EQ(pegel.exec(), QDialog::Rejected);
}

TEST_F(SetupWindow, HelpButtonsOpenTheirTopics) {
    std::vector<int> topics;
    SetHelpHandler([&](const THelpTarget& t) { topics.push_back(t.Topic); });
    D freq;
    P pegel;
    freq.show();
    pegel.show();
    Click(freq, "HelpBtn");
    Click(pegel, "HelpBtn");
    EXPECT_EQ(topics, (std::vector<int>{1500, 1510}));
    // Help must not close the window or count as an answer to it.
    EXPECT_TRUE(freq.isVisible());
}

TEST_F(SetupWindow, FreqEnglishTexts) {
    // The language has to be set before the window is constructed.
    LanguageIndex = 1;
    D dlg;
    dlg.Schrittweite = D::swOktave;
    dlg.show();
    const std::pair<const char*, const char*> labels[] = {
        {"Label0", "Signal"},      {"Label1", "Mode"},      {"Label13", "Step"},
        {"Label14", "Unit"},       {"Label9", "Duration"},  {"Label5", "Lower limit"},
        {"Label6", "Upper limit"}, {"Label12", "At limit"}, {"TimerUnitLabel", "*100 ms"},
        {"fOUnitLabel", "Hz"},     {"fuUnitLabel", "Hz"},
    };
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Child<QLabel>(dlg, name)->text(), text);
    EXPECT_EQ(Child<QPushButton>(dlg, "Button2")->text(), "&Cancel");
    EXPECT_EQ(Child<QPushButton>(dlg, "HelpBtn")->text(), "&Help");
    EXPECT_EQ(Child<QPushButton>(dlg, "OKButton")->text(), "&OK");
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "ModusCombo")),
              (QStringList{"Manual frequency adjustment", "Stepped frequency progress"}));
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "SignalCombo")),
              (QStringList{"Sine", "Triangle", "Rectangle", "Ramp up", "Ramp down", "Noise"}));
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "SchrittCombo")),
              (QStringList{"Fixed value (Hz)", "Percent (>1Hz)", "per mil (>1Hz)", "semitone",
                           "second", "third", "fifth", "octave"}));
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "EndeCombo")),
              (QStringList{"repeat", "hold", "reverse", "mute"}));
    // The stored unit is still the selected entry once the list carries the translated texts.
    EXPECT_EQ(Child<QComboBox>(dlg, "SchrittCombo")->currentText(), "octave");
    EXPECT_EQ(dlg.windowTitle(), "Generator-Setup");
}

TEST_F(SetupWindow, FrenchAndOtherIndexesKeepTheGermanDesign) {
    // Only index 1 switches to English; these indexes, 7 among them, keep the German texts.
    for (uint8_t index : {0, 2, 7}) {
        LanguageIndex = index;
        D freq;
        P pegel;
        EXPECT_EQ(Child<QLabel>(freq, "Label13")->text(), "Schrittweite");
        EXPECT_EQ(Child<QComboBox>(freq, "SignalCombo")->itemText(3), "Sägezahn aufwärts");
        EXPECT_EQ(Child<QPushButton>(pegel, "Button2")->text(), "&Abbrechen");
        EXPECT_EQ(Child<QComboBox>(pegel, "SchrittCombo")->itemText(1), "Prozentual (> 0,1%)");
    }
}

TEST_F(SetupWindow, PegelEnglishTexts) {
    LanguageIndex = 1;
    // The window is not shown in this test, so the texts must already be in place after
    // construction.
    P dlg;
    const std::pair<const char*, const char*> labels[] = {
        {"Label1", "Mode"},      {"Label13", "Step width"},       {"Label14", "Unit"},
        {"Label9", "Duration"},  {"Label5", "Lower level limit"}, {"Label6", "Upper level limit"},
        {"Label12", "At limit"}, {"TimerUnitLabel", "*100 ms"},   {"pOUnitLabel", "%"},
        {"puUnitLabel", "%"},
    };
    for (const auto& [name, text] : labels)
        EXPECT_EQ(Child<QLabel>(dlg, name)->text(), text);
    EXPECT_EQ(Child<QPushButton>(dlg, "Button2")->text(), "&Cancel");
    EXPECT_EQ(Child<QPushButton>(dlg, "HelpBtn")->text(), "&Help");
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "ModusCombo")),
              (QStringList{"Manual level adjustment", "Stepped level progress"}));
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "SchrittCombo")),
              (QStringList{"Fixed step (%)", "Percent (> 0,1%)", "per mil (> 0,1%)"}));
    EXPECT_EQ(Items(Child<QComboBox>(dlg, "EndeCombo")),
              (QStringList{"repeat", "hold", "reverse", "mute"}));
    EXPECT_EQ(dlg.windowTitle(), "Pegel-Setup");
}

TEST_F(SetupWindow, DesignSizeAt110AndScaledElsewhere) {
    for (uint8_t index : {0, 1}) {
        LanguageIndex = index;
        SetPixelsPerInchForTesting(110);
        D freq;
        P pegel;
        SCOPED_TRACE(index);
        ExpectTextsFit(freq);
        ExpectTextsFit(pegel);

        // The windows above keep the size they were built with at 110 and serve as the base for
        // the expected values; only windows constructed from here on are scaled. A length of 110
        // pixels becomes 144.
        SetPixelsPerInchForTesting(144);
        D bigFreq;
        P bigPegel;
        EXPECT_EQ(bigFreq.size(),
                  QSize(MulDiv(freq.width(), 144, 110), MulDiv(freq.height(), 144, 110)));
        EXPECT_EQ(bigPegel.width(), MulDiv(pegel.width(), 144, 110));
        const QRect ok = Child<QPushButton>(freq, "OKButton")->geometry();
        EXPECT_EQ(Child<QPushButton>(bigFreq, "OKButton")->geometry().x(),
                  MulDiv(ok.x(), 144, 110));
        EXPECT_EQ(bigFreq.minimumSize(), bigFreq.maximumSize()); // still fixed
    }
}

TEST_F(SetupWindow, PegelOpeningShowsLimitsInWholePercent) {
    const struct {
        int units, percent;
    } cases[] = {{0, 0}, {327, 0}, {328, 1}, {655, 1}, {19661, 30}, {32768, 50}, {65535, 100}};
    // Full scale is 65535 and the percentage is rounded to the nearest whole number: 327 units are
    // 0.499 % and show as 0, while 328 are 0.5005 % and show as 1.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.units);
        P dlg;
        dlg.pu = c.units;
        dlg.po = c.units;
        dlg.show();
        EXPECT_EQ(Child<QSpinBox>(dlg, "puSpin")->value(), c.percent);
        EXPECT_EQ(Child<QSpinBox>(dlg, "pOSpin")->value(), c.percent);
    }
}

TEST_F(SetupWindow, PegelOkStoresRoundedLimitsWithoutNotifying) {
    const struct {
        int percent, units;
    } cases[] = {{0, 0}, {1, 655}, {33, 21627}, {50, 32768}, {100, 65535}};
    // Limits are stored as rounded units: 33 % of 65535 is 21626.55 and becomes 21627, and 50 % is
    // 32767.5 and becomes 32768. Opening the window again must give back the percentage that was
    // entered.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.percent);
        P dlg;
        EventLog log;
        Hook(dlg, log);
        dlg.Pegel = 65000;
        dlg.show();
        Child<QSpinBox>(dlg, "puSpin")->setValue(c.percent);
        Child<QSpinBox>(dlg, "pOSpin")->setValue(c.percent);
        Click(dlg, "OKButton");
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(dlg.pu, c.units);
        EXPECT_EQ(dlg.po, c.units);
        EXPECT_EQ(dlg.Pegel, 65000); // not brought within the new limits
        EXPECT_TRUE(log.empty());
        dlg.show();
        EXPECT_EQ(Child<QSpinBox>(dlg, "puSpin")->value(), c.percent);
    }
}

TEST_F(SetupWindow, PegelOkStoresTheOtherFields) {
    P dlg;
    EventLog log;
    Hook(dlg, log);
    dlg.Pegel = 60000;
    dlg.show();
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "WertSpin")), (Range{1, 100, 10}));
    Choose(Child<QComboBox>(dlg, "ModusCombo"), P::pmAutomatisch);
    EXPECT_TRUE(Child<QSpinBox>(dlg, "TimerSpin")->isEnabled());
    Choose(Child<QComboBox>(dlg, "SchrittCombo"), P::swPromille);
    // 250 fits only because per mil was chosen first and raised the maximum from 100 to 1000.
    Child<QSpinBox>(dlg, "WertSpin")->setValue(250);
    Child<QSpinBox>(dlg, "TimerSpin")->setValue(12);
    Child<QSpinBox>(dlg, "pOSpin")->setValue(50);
    Choose(Child<QComboBox>(dlg, "EndeCombo"), P::emUmkehren);
    Click(dlg, "OKButton");
    EXPECT_EQ(dlg.Modus, P::pmAutomatisch);
    EXPECT_EQ(dlg.Schrittweite, P::swPromille);
    EXPECT_EQ(dlg.Wert, 250);
    EXPECT_EQ(dlg.PegelTimer.Interval(), 1200);
    EXPECT_EQ(dlg.EndeModus, P::emUmkehren);
    // The level of 60000 is above the new limit of 32768, yet OK alone neither turns the direction
    // nor reports.
    EXPECT_EQ(dlg.Richtung, P::rUp);
    EXPECT_TRUE(log.empty());

    // Passing the unchanged level is enough: 60000 exceeds 32768, so it is held there, and the
    // reverse end mode turns the direction down.
    dlg.ChangePegel(dlg.Pegel); // the next change applies the new limit
    EXPECT_EQ(log, (EventLog{"pegel 32768"}));
    EXPECT_EQ(dlg.Richtung, P::rDown);
}

TEST_F(SetupWindow, PegelCancelChangesNothing) {
    P dlg;
    EventLog log;
    Hook(dlg, log);
    dlg.show();
    Choose(Child<QComboBox>(dlg, "SchrittCombo"), P::swPromille);
    Choose(Child<QComboBox>(dlg, "ModusCombo"), P::pmAutomatisch);
    Child<QSpinBox>(dlg, "puSpin")->setValue(40);
    Child<QSpinBox>(dlg, "TimerSpin")->setValue(2);
    Click(dlg, "Button2");
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.Schrittweite, P::swfest);
    // Choosing per mil put 100 into the step field, but the stored step stays at 10.
    EXPECT_EQ(dlg.Wert, 10);
    EXPECT_EQ(dlg.Modus, P::pmManuell);
    EXPECT_EQ(dlg.pu, 0);
    EXPECT_EQ(dlg.PegelTimer.Interval(), 1000);
    EXPECT_TRUE(log.empty());
}

// A stored unit and step, with the range and value the step field must show for them on opening.
struct TStoredUnitCase {
    int unit, wert;
    Range shown;
};
// A unit change that is cancelled: from unit with step wert to otherUnit.
struct TCancelledUnitCase {
    int unit, wert, otherUnit;
    Range shown;
};

// Per-window test data for the typed tests. The primary template has no definition, so adding a
// window to the type list without a table fails to compile.
template <class C> struct Window;

template <> struct Window<TFreq_Dlg> {
    static constexpr TStoredUnitCase StoredUnits[] = {
        {D::swfest, 500, {1, 20000, 500}},  {D::swfest, 20000, {1, 20000, 20000}},
        {D::swProzent, 100, {1, 100, 100}}, {D::swPromille, 500, {1, 1000, 500}},
        {D::swHalbton, 12, {1, 12, 12}},    {D::swOktave, 2, {1, 12, 2}},
        {8, 500, {1, 20000, 500}}, // steps as fixed Hz
    };
    static constexpr TCancelledUnitCase CancelledUnit{
        D::swfest, 500, D::swHalbton, {1, 20000, 500}};
    // What a change to each unit sets the step field to.
    static constexpr Range UnitRanges[] = {{1, 20000, 100}, {1, 100, 10}, {1, 1000, 100},
                                           {1, 12, 1},      {1, 12, 1},   {1, 12, 1},
                                           {1, 12, 1},      {1, 12, 1}};
    // A unit whose maximum lies below 500.
    static constexpr int SmallUnit = D::swProzent;
};

template <> struct Window<TPegel_Dlg> {
    // Unit 3 is past the end of the list and gets the same range as the fixed step.
    static constexpr TStoredUnitCase StoredUnits[] = {
        {P::swfest, 100, {1, 100, 100}},
        {P::swProzent, 60, {1, 100, 60}},
        {P::swPromille, 500, {1, 1000, 500}},
        {3, 50, {1, 100, 50}},
    };
    static constexpr TCancelledUnitCase CancelledUnit{
        P::swPromille, 500, P::swfest, {1, 1000, 500}};
    // Indexed by list entry, so the order must follow the unit list.
    static constexpr Range UnitRanges[] = {{1, 100, 10}, {1, 100, 10}, {1, 1000, 100}};
    static constexpr int SmallUnit = P::swfest;
};

template <class C> class SetupWindowOf : public SetupWindow {};
using Windows = ::testing::Types<TFreq_Dlg, TPegel_Dlg>;
// The suite must be bound to its types before the first TYPED_TEST that uses it. Each test below
// then runs once per window, with TypeParam as the controller class, and inherits the clean-up of
// SetupWindow.
TYPED_TEST_SUITE(SetupWindowOf, Windows);

// Opening gives the step field the range of the stored unit before it takes the step, so a
// step above 100 survives an OK pressed for another reason.
TYPED_TEST(SetupWindowOf, OpeningSetsTheStoredUnitsRangeAndOkKeepsTheStep) {
    // If the value were set first, a spin box still limited to 100 would cut 500 down to 100, and
    // OK would then store 100.
    for (const auto& c : Window<TypeParam>::StoredUnits) {
        SCOPED_TRACE(testing::Message() << "unit " << c.unit << " step " << c.wert);
        TypeParam dlg;
        dlg.Schrittweite = static_cast<decltype(dlg.Schrittweite)>(c.unit);
        dlg.Wert = c.wert;
        dlg.show();
        EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "WertSpin")), c.shown);
        Click(dlg, "OKButton");
        EXPECT_EQ(dlg.Wert, c.wert);
    }
}

TYPED_TEST(SetupWindowOf, UnitChangeSetsRangeThenValue) {
    TypeParam dlg;
    dlg.show();
    auto* unit = Child<QComboBox>(dlg, "SchrittCombo");
    auto* wert = Child<QSpinBox>(dlg, "WertSpin");
    int i = 0;
    for (const Range& expected : Window<TypeParam>::UnitRanges) {
        for (bool fromMaximum : {true, false}) {
            SCOPED_TRACE(testing::Message() << "unit " << i << (fromMaximum ? " from max" : ""));
            // Each unit is chosen once from the highest step and once from the lowest, as 0 is
            // clamped to the minimum of 1. The result must not depend on the step shown before.
            wert->setValue(fromMaximum ? wert->maximum() : 0);
            Choose(unit, i);
            EXPECT_EQ(RangeOf(wert), expected);
        }
        ++i;
    }
    // From 500 per mil to a smaller unit: the new maximum clamps first, the value comes last.
    Choose(unit, TypeParam::swPromille);
    // Set before the signal is connected, so that seen holds only what the unit change causes.
    wert->setValue(500);
    std::vector<int> seen;
    QObject::connect(wert, &QSpinBox::valueChanged, [&](int v) { seen.push_back(v); });
    Choose(unit, Window<TypeParam>::SmallUnit);
    // Lowering the maximum to 100 turns 500 into 100, and the unit's own starting value of 10
    // follows. In the opposite order the signal would report 10 alone.
    EXPECT_EQ(seen, (std::vector<int>{100, 10}));
}

TYPED_TEST(SetupWindowOf, CancelledUnitChangeLeavesNoRangeBehind) {
    constexpr TCancelledUnitCase c = Window<TypeParam>::CancelledUnit;
    TypeParam dlg;
    dlg.Schrittweite = static_cast<decltype(dlg.Schrittweite)>(c.unit);
    dlg.Wert = c.wert;
    dlg.show();
    // In the frequency window this narrows the field to 1..12. If that range outlived the cancel,
    // the stored 500 would show as 12 after reopening and OK would save 12.
    Choose(Child<QComboBox>(dlg, "SchrittCombo"), c.otherUnit);
    Click(dlg, "Button2");
    dlg.show();
    EXPECT_EQ(RangeOf(Child<QSpinBox>(dlg, "WertSpin")), c.shown);
    Click(dlg, "OKButton");
    EXPECT_EQ(dlg.Wert, c.wert);
    EXPECT_EQ(dlg.Schrittweite, c.unit);
}

} // namespace
