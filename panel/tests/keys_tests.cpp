/*
 * Sends key and wheel events to the panel and checks what they do to the instrument, the lists and
 * the entry fields. Keys go to DummyEdit, the focus sink from which the panel takes its commands.
 * The wheel has no target of its own: it repeats the step area used last, unless an entry field
 * has the focus, in which case it works that field. Tests therefore set the power, the chains, the
 * focus and the last area before they turn it.
 */
#include "PanelFixture.h"

#include "i18n/HtmlHelp.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QTimer>
#include <QWheelEvent>

namespace {

class Keys : public PanelTest {
protected:
    // The panel is activated and the sink focused again for each key, since an earlier step may
    // have moved the focus.
    void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
        panel->activateWindow();
        panel->DummyEdit->setFocus();
        QTest::keyClick(panel->DummyEdit, static_cast<Qt::Key>(k), m);
    }
    // 120 is one notch in Qt's units. The event goes to area 34, the power switch, which is no
    // step area, so a resulting step can come just from the remembered one. sendEvent returns
    // after the event is handled, so callers can check at once.
    void wheel(int delta) {
        QWheelEvent e(QPointF(5, 5), panel->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(panel->Area(34), &e);
    }
};

TEST_F(Keys, PowerOffOnlyThePowerKeyWorks) {
    panel->Instrument().Generator().SoftFreqChange = false;
    // With the power on, E, Q and W switch the chains, Up raises the frequency and M mutes, so the
    // checks below would catch a key that got through.
    for (int k : {Qt::Key_E, Qt::Key_Q, Qt::Key_W, Qt::Key_Up, Qt::Key_M, Qt::Key_S})
        key(k);
    EXPECT_TRUE(panel->Instrument().FLR() && panel->Instrument().PLR() &&
                panel->Instrument().DLR());
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1000);
    EXPECT_FALSE(panel->Instrument().MuteL());
    key(Qt::Key_P);
    EXPECT_TRUE(panel->Instrument().PowerOn());
    key(Qt::Key_P);
    EXPECT_FALSE(panel->Instrument().PowerOn());
}

TEST_F(Keys, F1OpensTheFrontPanelsHelpTopicInEveryPowerState) {
    std::vector<int> topics;
    SetHelpHandler([&](const THelpTarget& t) { topics.push_back(t.Topic); });
    for (bool power : {false, true}) {
        panel->Instrument().SetPowerOn(power);
        panel->activateWindow();
        // A window shortcut needs the panel active, which the window system grants in its time.
        ASSERT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == panel.get(); }, 2000));
        key(Qt::Key_F1);
    }
    // The handler refers to the local vector, so it must be removed before the test ends.
    SetHelpHandler(nullptr);
    EXPECT_EQ(topics, (std::vector<int>{1300, 1300}));
}

TEST_F(Keys, LettersAndArrowsActOnTheChosenChannel) {
    powerOn();
    key(Qt::Key_W); // attenuator chain off
    key(Qt::Key_E); // level chain off
    key(Qt::Key_Q); // frequency chain off
    EXPECT_FALSE(panel->Instrument().FLR() || panel->Instrument().PLR() ||
                 panel->Instrument().DLR());
    // The rows build on one another, so their order matters: Ctrl+Up makes the left frequency
    // 1001, and plain Up later takes that to 1101. Shift picks the right channel, while Ctrl keeps
    // the left one and makes the arrow steps fine, 1 Hz or 66 level units. With both held, Down
    // lowers the right channel by 1 Hz.
    const struct {
        int k;
        Qt::KeyboardModifiers m;
        std::function<bool()> check;
    } cases[] = {
        {Qt::Key_Left, Qt::ShiftModifier,
         [&] {
             return panel->Instrument().PegelR() < 65535 && panel->Instrument().PegelL() == 65535;
         }},
        {Qt::Key_G, Qt::NoModifier, [&] { return panel->Instrument().DaempfungL() == -20; }},
        {Qt::Key_H, Qt::ControlModifier, [&] { return panel->Instrument().DaempfungL() == -30; }},
        {Qt::Key_D, Qt::ShiftModifier, [&] { return panel->Instrument().DaempfungR() == -6; }},
        {Qt::Key_M, Qt::ShiftModifier,
         [&] { return panel->Instrument().MuteR() && !panel->Instrument().MuteL(); }},
        {Qt::Key_Up, Qt::ControlModifier, [&] { return panel->Instrument().FrequenzL() == 1001; }},
        {Qt::Key_Down, Qt::ShiftModifier | Qt::ControlModifier,
         [&] { return panel->Instrument().FrequenzR() == 999; }},
        {Qt::Key_Left, Qt::ControlModifier,
         [&] { return panel->Instrument().PegelL() == 65535 - 66; }},
        {Qt::Key_Right, Qt::ControlModifier, [&] { return panel->Instrument().PegelL() == 65535; }},
        {Qt::Key_Up, Qt::NoModifier, [&] { return panel->Instrument().FrequenzL() == 1101; }},
        {Qt::Key_Q, Qt::ShiftModifier, [&] { return panel->Instrument().FLR(); }},
    };
    for (const auto& c : cases) {
        key(c.k, c.m);
        EXPECT_TRUE(c.check()) << "key " << c.k;
    }
}

// A click on a step area can mark the preset as changed, but a key does not. Shift would pick the
// right channel; with the chain on, both go from 1000 to 1100.
TEST_F(Keys, KeysDoNotMarkThePresetAndShiftUpStepsTheLeftControllerWhenChained) {
    powerOn();
    panel->Instrument().Changed = false;
    key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1100);
    EXPECT_EQ(panel->Instrument().FrequenzR(), 1100);
    EXPECT_FALSE(panel->Instrument().Changed);
    for (int k : {Qt::Key_5, Qt::Key_F5, Qt::Key_X})
        key(k);
    EXPECT_EQ(panel->Instrument().FrequenzL(), 1100);
    EXPECT_EQ(panel->Instrument().DaempfungL(), 0);
}

TEST_F(Keys, FocusSinkNeverHoldsMoreThanOneCharacter) {
    powerOn();
    for (int k : {Qt::Key_X, Qt::Key_Y, Qt::Key_Z})
        key(k);
    EXPECT_LE(panel->DummyEdit->text().size(), 1);
}

TEST_F(Keys, WheelRepeatsTheLastStepArea) {
    powerOn();
    panel->Instrument().SetPLR(false);
    panel->PSetupR()->ChangePegel(1000);
    wheel(120); // no step area pressed yet
    EXPECT_EQ(panel->Instrument().PegelR(), 1000);
    panel->PSetupR()->ChangePegel(65535);
    click(30); // right level -0.1 %
    EXPECT_EQ(panel->Instrument().PegelR(), 65535 - 66);
    // The click on 30 selects the pair 29 and 30: down repeats 30, up repeats 29. Two steps of 66
    // below full scale make 132, and two notches up return to 65535, leaving 29 as the held tag.
    wheel(-120);
    EXPECT_EQ(panel->Instrument().PegelR(), 65535 - 132);
    wheel(120);
    wheel(120);
    EXPECT_EQ(panel->Instrument().PegelR(), 65535);
    EXPECT_EQ(panel->Instrument().HeldTag(), 29);
    EXPECT_FALSE(panel->Instrument().RepeatTimer().isActive());
}

// While an entry field has the focus the wheel works that field only; the lists and the other
// fields under the pointer never take it.
class Wheel : public Keys {
protected:
    // Three presets give the list room to move, so a notch it wrongly took would show.
    void prepare() override {
        QDir(dir.path()).mkdir("Presets");
        for (const char* name : {"1kHz Sinus L=R", "2kHz", "3kHz"})
            WriteTextFile(dir.filePath(QString("Presets/%1.pst").arg(name)), "[GeneratorL]\n");
    }
    void wheelAt(QWidget* target, QPoint delta) {
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), delta,
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    }
};

TEST_F(Wheel, AFocusedFieldKeepsTheWheelFromTheListsAndOtherFields) {
    powerOn();
    ASSERT_EQ(panel->FileCombo->count(), 3);
    const QString preset = panel->CurrentPreset;
    const int presetEntry = panel->FileCombo->currentIndex();
    const int device = panel->DeviceCombo->currentIndex();
    panel->activateWindow();
    panel->PhaseSpin->setFocus();
    ASSERT_EQ(panel->focusWidget(), panel->PhaseSpin);
    // The notches do not cancel out: three targets at -120, +120 and -120 leave three down, which
    // puts the phase at -30, ten per notch.
    for (int delta : {-120, 120, -120}) {
        wheelAt(panel->FileCombo, {0, delta});
        wheelAt(panel->DeviceCombo, {0, delta});
        wheelAt(panel->DirektSpinL, {0, delta});
    }
    EXPECT_EQ(panel->FileCombo->currentIndex(), presetEntry);
    EXPECT_EQ(panel->CurrentPreset, preset);
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), device);
    EXPECT_TRUE(panel->Instrument().Generator().enabled());
    EXPECT_EQ(panel->DirektSpinL->value(), 1000);
    // Each of the nine notches stepped the focused field.
    EXPECT_EQ(panel->PhaseSpin->value(), -30);
    EXPECT_EQ(panel->Instrument().Generator().Phase(), -30);
}

TEST_F(Wheel, ZeroAndSidewaysDeltasDoNothing) {
    powerOn();
    panel->Instrument().SetPLR(false);
    click(29); // right level +0.1 %: the wheel's pair
    // From the middle of the range a wrong step in either direction would show; at full scale an
    // upward one would be hidden by the limit.
    panel->PSetupR()->ChangePegel(30000);
    panel->DummyEdit->setFocus();
    wheelAt(panel->Area(34), {0, 0});
    wheelAt(panel->Area(34), {120, 0});
    wheelAt(panel->Area(34), {-120, 0});
    EXPECT_EQ(panel->Instrument().PegelR(), 30000);
    wheelAt(panel->FileCombo, {0, 120}); // a closed list: the panel's wheel
    EXPECT_EQ(panel->Instrument().PegelR(), 30066);
}

// A list opened and dismissed without a choice leaves the keys with the panel.
TEST_F(Wheel, ADismissedListKeepsNoFocus) {
    powerOn();
    panel->activateWindow();
    panel->DummyEdit->setFocus();
    const QString preset = panel->CurrentPreset;
    for (QComboBox* list : {panel->FileCombo, panel->DeviceCombo}) {
        // The popup may have taken the activation. Without an active window focusWidget() can be
        // null, and the keys below need a receiver.
        QApplication::setActiveWindow(panel.get());
        QTest::mouseClick(list, Qt::LeftButton);
        list->hidePopup();
        QApplication::setActiveWindow(panel.get());
        EXPECT_NE(QApplication::focusWidget(), list);
        // Down or a letter would pick another entry if the list had kept the focus.
        for (int k : {Qt::Key_Down, Qt::Key_Down, Qt::Key_B})
            QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(k));
    }
    EXPECT_EQ(panel->CurrentPreset, preset);
    EXPECT_TRUE(panel->Instrument().Generator().enabled());
}

} // namespace
