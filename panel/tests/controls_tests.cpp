/*
 * Drives the front panel with mouse presses, keys and timer ticks, and checks the frequencies,
 * levels, lamps and Changed flag that result. The helpers press, release and click take an area's
 * tag number, and the outcome is read back from Instrument(). The panel starts with the power off,
 * at 1000 Hz and with its channels chained, so tests that use the areas call powerOn() first. A
 * modal controller window blocks its caller, so a zero-delay timer is queued beforehand to answer
 * it.
 */
#include "PanelFixture.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QSpinBox>
#include <QTimer>

namespace {

using Controls = PanelTest;

// The press steps at once, the first ten ticks are a pause, and the next ten step again. With a
// fixed step of 1 Hz that is 1 + 10 = 11 steps, from 1000 to 1011 Hz.
TEST_F(Controls, HoldingUpForOneSecondGivesElevenSteps) {
    powerOn();
    panel->FSetupL->Schrittweite = TFreq_Dlg::swfest;
    panel->FSetupL->Wert = 1;
    press(1);
    EXPECT_TRUE(lit("LUpLamp"));
    EXPECT_TRUE(panel->Instrument().RepeatTimer().isActive());
    EXPECT_EQ(panel->Instrument().RepeatTimer().interval(), 50);
    // One second of 50 ms ticks: the press itself and the repeats on ticks 11 to 20.
    panel->Instrument().RepeatTimer().stop();
    // The ticks are called by hand with the timer stopped, so a slow machine cannot add or lose
    // one.
    for (int tick = 1; tick <= 20; ++tick)
        panel->Instrument().RepeatTick();
    release(1);
    EXPECT_FALSE(lit("LUpLamp"));
    EXPECT_EQ(panel->Instrument().RepeatCount(), 0);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1011);
}

// The same repeat on the real timer. Reaching 1003 takes the press and two repeats, about 600 ms;
// the longer limit allows for a slow machine.
TEST_F(Controls, TheRepeatTimerRunsWhileHeld) {
    powerOn();
    panel->FSetupL->Schrittweite = TFreq_Dlg::swfest;
    panel->FSetupL->Wert = 1;
    press(1);
    EXPECT_TRUE(PumpUntil([&] { return panel->Instrument().FrequenzL() >= 1003; }, 5000));
    release(1);
    const int32_t held = panel->Instrument().FrequenzL();
    PumpEvents(200);
    EXPECT_EQ(panel->Instrument().FrequenzL(), held);
}

// 300 ms is about six ticks, short of the ten-tick pause, so just the press counts: 1000 + 5 =
// 1005.
TEST_F(Controls, ShortPressIsOneStep) {
    powerOn();
    panel->FSetupL->Schrittweite = TFreq_Dlg::swfest;
    panel->FSetupL->Wert = 5;
    press(1);
    PumpEvents(300);
    release(1);
    PumpEvents(200);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1005);
    EXPECT_EQ(panel->Instrument().HeldTag(), 1);
}

TEST_F(Controls, PowerOffIgnoresPressesAndEndsAHeldRepeat) {
    powerOn();
    panel->FSetupL->Schrittweite = TFreq_Dlg::swfest;
    panel->FSetupL->Wert = 1;
    // Held while the power goes off by key: the disabled area never sees its release.
    press(1);
    panel->activateWindow();
    panel->DummyEdit->setFocus();
    QTest::keyClick(panel->DummyEdit, Qt::Key_P);
    ASSERT_FALSE(panel->Instrument().PowerOn());
    release(1);
    EXPECT_FALSE(panel->Instrument().RepeatTimer().isActive());
    EXPECT_FALSE(lit("LUpLamp"));
    const int32_t f = panel->Instrument().FrequenzL();
    EXPECT_EQ(f, 1001);
    // Tag 34 is left out because it is the power switch: it would turn the instrument on, and the
    // P key below would turn it off again.
    for (int tag = 1; tag <= 33; ++tag)
        click(tag);
    EXPECT_EQ(panel->Instrument().FrequenzL(), f);
    EXPECT_FALSE(panel->Instrument().MuteL());
    EXPECT_TRUE(panel->Instrument().FLR());
    QTest::keyClick(panel->DummyEdit, Qt::Key_P);
    ASSERT_TRUE(panel->Instrument().PowerOn());
    // 800 ms outlasts the 500 ms pause before repeating, so a hold that survived the power cycle
    // would show as a higher frequency.
    PumpEvents(800);
    EXPECT_EQ(panel->Instrument().FrequenzL(), f);
    EXPECT_FALSE(lit("LUpLamp"));
}

// For the mode-dependent tags a click marks the preset when the controller that counts is in
// manual mode. Tags 5 and 17 mark it even with both automatic, and 34 leaves it clear even with
// both manual.
TEST_F(Controls, ChangedFlagByTagAndMode) {
    powerOn();
    // Which controller's mode counts: the left one for the left areas, the one serving the right
    // channel for the right areas (the left one while a chain is on).
    const struct {
        int tag;
        bool leftAutomatic, rightAutomatic;
        bool changed;
    } cases[] = {
        {1, false, true, true},   {1, true, false, false},  {19, false, true, true},
        {19, true, false, false}, {3, true, false, true},   {3, false, true, false},
        {22, true, false, true},  {22, false, true, false}, {23, false, true, true},
        {23, true, false, false}, {25, true, false, true},  {25, false, true, false},
        {30, true, false, true},  {30, false, true, false}, {5, true, true, true},
        {17, true, true, true},   {31, false, false, true}, {34, false, false, false},
    };
    for (bool chained : {false, true}) {
        panel->Instrument().SetFLR(chained);
        panel->Instrument().SetPLR(chained);
        for (const auto& c : cases) {
            panel->FUnchainedSetupR->Modus =
                c.rightAutomatic ? TFreq_Dlg::fmAutomatisch : TFreq_Dlg::fmManuell;
            panel->PUnchainedSetupR->Modus =
                c.rightAutomatic ? TPegel_Dlg::pmAutomatisch : TPegel_Dlg::pmManuell;
            panel->FSetupL->Modus =
                c.leftAutomatic ? TFreq_Dlg::fmAutomatisch : TFreq_Dlg::fmManuell;
            panel->PSetupL->Modus =
                c.leftAutomatic ? TPegel_Dlg::pmAutomatisch : TPegel_Dlg::pmManuell;
            // With a chain on, the right areas follow the left controller's mode.
            const bool rightArea = c.tag == 3 || c.tag == 22 || c.tag == 25 || c.tag == 30;
            // The rows for these tags have opposite modes left and right, so following the left
            // controller inverts the result: tag 3 with left automatic and right manual marks the
            // preset unchained, but not chained.
            const bool expected = chained && rightArea ? !c.changed : c.changed;
            panel->Instrument().Changed = false;
            click(c.tag);
            EXPECT_EQ(panel->Instrument().Changed, expected)
                << "tag " << c.tag << (chained ? " chained" : "");
            // Without the second click the power would stay off and the chained pass would have
            // its clicks ignored.
            if (c.tag == 34) click(34); // back on
            if (c.tag == 31) click(31);
        }
    }
    // An attenuator step that is already active still marks the preset.
    panel->Instrument().SetDaempfungL(0);
    panel->Instrument().Changed = false;
    click(5);
    EXPECT_TRUE(panel->Instrument().Changed);
}

TEST_F(Controls, StepAreasActOnTheirTargets) {
    powerOn();
    panel->Instrument().SetFLR(false);
    panel->Instrument().SetPLR(false);
    panel->Instrument().SetDLR(false);
    click(21); // right +1 Hz
    EXPECT_EQ(panel->Instrument().FrequenzR(), 1001);
    click(20);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 999);
    click(15); // right -20 dB
    EXPECT_EQ(panel->Instrument().DaempfungR(), -20);
    EXPECT_TRUE(lit("Lamp20dbR"));
    click(18);
    EXPECT_TRUE(panel->Instrument().MuteR());
    // Level at full scale: +0.1 % passes 65601 and the controller holds the upper limit.
    click(27);
    // The step is 0.1 % of full scale, 65.5 rounded to 66, whatever the current level. The
    // overshoot to 65601 is not kept: the next step down starts from 65535 and gives 65469.
    EXPECT_EQ(panel->Instrument().PegelL(), 65535);
    click(28);
    EXPECT_EQ(panel->Instrument().PegelL(), 65535 - 66);

    // With the frequency chain on, the right +1 Hz area raises both channels.
    panel->Instrument().SetFLR(true);
    // Left goes from 999 to 1000 and right takes the same value; a step from its own 1001 would
    // have given 1002.
    click(21);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1000);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 1000);
}

TEST_F(Controls, DirectEntryWithAndWithoutChain) {
    powerOn();
    for (bool chained : {false, true}) {
        panel->Instrument().SetFLR(chained);
        panel->Instrument().SetFrequenzR(1000);
        panel->DirektSpinL->setFocus();
        panel->DirektSpinL->setValue(440);
        QTest::keyClick(panel->DirektSpinL, Qt::Key_Return);
        EXPECT_EQ(panel->Instrument().FrequenzL(), 440);
        EXPECT_EQ(panel->Instrument().FrequenzR(), chained ? 440 : 1000);
        // Return hands the focus back to DummyEdit, so that the next letter keys work the panel
        // again.
        EXPECT_EQ(panel->focusWidget(), panel->DummyEdit);
    }
}

TEST_F(Controls, PhaseFieldSetsTheGenerator) {
    powerOn();
    panel->PhaseSpin->setValue(90);
    EXPECT_EQ(panel->Instrument().Generator().Phase(), 90);
    panel->PhaseSpin->setValue(500);
    EXPECT_EQ(panel->Instrument().Generator().Phase(), 180);
    // 180 degrees is 22050 of the table's 44100 entries. At 1000 Hz the first frame already lies
    // one step of 1000 into the table, so the right sample is entry 1000 + 22050 = 23050.
    EXPECT_EQ(frame(0).second,
              panel->Instrument().Generator().Table(FGSinus, 0)[(1000 + 22050) % 44100]);
}

// Answers the controller window that opens next with OK or Cancel.
void answerNextDialog(bool ok) {
    // Call this before opening the window: the opening call returns after the window has closed,
    // and the timer fires in the window's own event loop. With no modal window it does nothing.
    QTimer::singleShot(0, [ok] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            ok ? d->accept() : d->reject();
    });
}

TEST_F(Controls, ClicksOnDisplaysOpenTheControllers) {
    powerOn();
    const struct {
        const char* widget;
        bool opens;
    } cases[] = {{"FreqPanelL", true},    {"HzLabelL", true},    {"kHzLabelL", true},
                 {"FreqDisplayL", false}, {"PegelLLabel", true}, {"LevelPanelL", true},
                 {"Panel1", true}};
    for (const auto& c : cases) {
        panel->Instrument().Changed = false;
        bool opened = false;
        QTimer::singleShot(0, [&opened] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                opened = true;
                d->accept();
            }
        });
        auto* w = panel->findChild<QWidget*>(c.widget);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(2, 2));
        // If no window opened, the timer is still pending. It has to fire within this pass,
        // because it holds a reference to the local flag.
        PumpEvents(20);
        EXPECT_EQ(opened, c.opens) << c.widget;
        EXPECT_EQ(panel->Instrument().Changed, c.opens) << c.widget;
    }
    panel->Instrument().Changed = false;
    answerNextDialog(false);
    panel->OpenLeftFrequencyController();
    EXPECT_FALSE(panel->Instrument().Changed);

    // Right and middle clicks belong to the context menu.
    for (const char* widget : {"FreqPanelL", "HzLabelL", "PegelLLabel", "Panel1"}) {
        for (Qt::MouseButton button : {Qt::RightButton, Qt::MiddleButton}) {
            bool opened = false;
            QTimer::singleShot(0, [&opened] {
                if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                    opened = true;
                    // A window that opens against expectation is closed here, so the test fails
                    // instead of hanging.
                    d->reject();
                }
            });
            QTest::mouseClick(panel->findChild<QWidget*>(widget), button, {}, QPoint(2, 2));
            PumpEvents(20);
            EXPECT_FALSE(opened) << widget << " button " << button;
        }
    }
}

// Qt passes mouse events on such a widget to whatever lies beneath, so a click on a lamp reaches
// the area under it.
TEST_F(Controls, LampsTakeNoInput) {
    for (TLedLamp* lamp : panel->findChildren<TLedLamp*>()) {
        if (lamp == panel->ChangedLED) continue;
        EXPECT_TRUE(lamp->testAttribute(Qt::WA_TransparentForMouseEvents))
            << qPrintable(lamp->objectName());
    }
}

// The predicate notes the lamp's state at each poll and ends the wait once it has met both. A lamp
// that stays on or off runs into the time limit and fails.
TEST_F(Controls, ChangedLampBlinks) {
    panel->Instrument().Changed = true;
    bool seenOn = false, seenOff = false;
    PumpUntil(
        [&] {
            (panel->ChangedLED->isActive() ? seenOn : seenOff) = true;
            return seenOn && seenOff;
        },
        2000);
    EXPECT_TRUE(seenOn && seenOff);
    panel->Instrument().Changed = false;
    EXPECT_TRUE(PumpUntil([&] { return !panel->ChangedLED->isActive(); }, 1000));
}

TEST_F(Controls, MenuHasEveryEntryWithItsShortcut) {
    const std::pair<const char*, const char*> entries[] = {{"FLinkerKanal", "Ctrl+F"},
                                                           {"FRechterKanal", "Ctrl+R"},
                                                           {"PLinkerKanal", "Ctrl+L"},
                                                           {"PRechterKanal", "Ctrl+O"},
                                                           {"Powereinaus1", "Ctrl+P"},
                                                           {"Modulatoranzeigen1", "Ctrl+M"},
                                                           {"Abschwcherkalibrieren1", "Ctrl+C"},
                                                           {"Presetspeichern1", "F2"},
                                                           {"Presetladen1", "F3"},
                                                           {"Einstellungen1", "Ctrl+G"},
                                                           {"Textfarbe1", "Ctrl+T"},
                                                           {"Einstellungen2", "Ctrl+N"},
                                                           {"Info1", "F10"},
                                                           {"Hilfe2", "F1"},
                                                           {"InternetForum1", ""}};
    // Actions are found by object name, so the table's spelling has to match the panel's letter
    // for letter.
    for (const auto& [name, key] : entries) {
        auto* action = panel->findChild<QAction*>(name);
        ASSERT_NE(action, nullptr) << name;
        EXPECT_EQ(action->shortcut(), QKeySequence(key)) << name;
    }
    panel->findChild<QAction*>("Powereinaus1")->trigger();
    EXPECT_TRUE(panel->Instrument().PowerOn());
}

TEST_F(Controls, ModulatorButtonShowsThePanelBelow) {
    panel->ModulatorBtnClick();
    EXPECT_TRUE(modulator->isVisible());
    const QRect frame = panel->frameGeometry();
    // QRect::bottom() is top + height - 1, so the sum is used to put the modulator just below the
    // frame's last row.
    EXPECT_EQ(modulator->pos(), QPoint(frame.left(), frame.top() + frame.height()));
}

} // namespace
