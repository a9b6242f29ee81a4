// The whole front panel on the real sound path: pressing the power switch plays the start-up
// state through PortAudio into the private sound server's sink.
#include "common/ProgramFolder.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "panel/tests/PanelUnderTest.h"
#include "testing/TestSupport.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"
#include "widgets/PushArea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Records the sink for the given time while events keep being processed, so the panel goes on
// working meanwhile. A failed start is reported with EXPECT, because ASSERT cannot be used in a
// function that returns a value.
TRecording record(double seconds) {
    TAudioRecorder recorder;
    EXPECT_TRUE(recorder.start());
    PumpEvents(static_cast<int>(seconds * 1000));
    return recorder.stop();
}

TEST(PanelAudio, PowerSwitchPlaysTheStateAndSwitchesOff) {
    ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
    QTemporaryDir dir;
    SetProgramFolder(dir.path());
    TZentavo::Seams.TitlePauseMs = 0;
    TPanelUnderTest panel;
    // The dialogs are given the panel's address, so the panel is declared before them and
    // destroyed after them.
    TModulatorForm modulator;
    panel.ModulatorForm = &modulator;
    TSetup_Dlg setup(&panel);
    panel.Setup_Dlg = &setup;
    TCalib_Dlg calibration(&panel);
    panel.Calib_Dlg = &calibration;
    panel.show();

    const int device = AudioTestDevice(panel.Instrument().Generator().AudioDriver().DeviceNames);
    ASSERT_GE(device, 0);
    panel.DeviceCombo->setCurrentIndex(device + 1);
    panel.DeviceComboChange();
    // Area 34 is the power switch. A mouse click on its centre takes the user's way through the
    // widget to the model, which a call of SetPowerOn would bypass.
    TPushArea* power = panel.Area(34);
    QTest::mouseClick(power, Qt::LeftButton, {}, power->rect().center());
    ASSERT_TRUE(panel.Instrument().PowerOn());

    PumpEvents(200);
    // Only the part from 0.2 to 1.4 s is measured, which keeps the edges of the recording out of
    // the frequency and level values.
    const TRecording on = record(1.5).slice(0.2, 1.4);
    EXPECT_NEAR(Frequency(on.left), 1000.0, 0.05);
    EXPECT_NEAR(Frequency(on.right), 1000.0, 0.05);
    // The RMS value of a sine is its peak divided by the square root of 2, and 20 * log10(0.7071)
    // is -3.01 dB.
    EXPECT_NEAR(RmsDb(on.left), -3.01, 0.1); // a full-scale sine
    EXPECT_NEAR(LeadDegrees(on.left, on.right, 1000.0), 0.0, 2.0);

    QTest::mouseClick(power, Qt::LeftButton, {}, power->rect().center());
    EXPECT_FALSE(panel.Instrument().PowerOn());
    PumpEvents(200);
    const TRecording off = record(0.6);
    EXPECT_TRUE(IsSilent(off.left));
    EXPECT_TRUE(IsSilent(off.right));
    // The program folder is a global setting and must not go on naming a temporary folder that is
    // about to be deleted.
    SetProgramFolder({});
}

// The front panel with its dialogs, playing 1000 Hz at full level into the private sink.
class PanelOnSink : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(qgetenv("ZENTAVO_AUDIO_TEST"), "1") << "run through ctest: needs the daemon";
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        TZentavo::Seams.TitlePauseMs = 0;
        panel.ModulatorForm = &modulator;
        panel.Setup_Dlg = &setup;
        panel.Calib_Dlg = &calibration;
        panel.show();
        const int device =
            AudioTestDevice(panel.Instrument().Generator().AudioDriver().DeviceNames);
        ASSERT_GE(device, 0);
        panel.DeviceCombo->setCurrentIndex(device + 1);
        panel.DeviceComboChange();
        panel.Instrument().SetPowerOn(true);
        ASSERT_TRUE(panel.Instrument().PowerOn());
        // One channel changes, so each change restarts the output once.
        panel.Instrument().SetFLR(false);
        // Lets the start of the sound and the change of the chain pass before a test begins to
        // record.
        PumpEvents(400);
    }
    void TearDown() override { SetProgramFolder({}); }

    // Ctrl+N or Ctrl+C typed into the focus sink; `answer` works the dialog that opens.
    bool menuKey(Qt::Key key, const std::function<void(QDialog*)>& answer) {
        // The key needs the focus, and the focus needs an active window. Activation arrives later
        // from the window system, so it is waited for.
        panel.activateWindow();
        EXPECT_TRUE(PumpUntil([&] { return QApplication::activeWindow() == &panel; }, 2000));
        panel.DummyEdit->setFocus();
        bool opened = false;
        // A modal dialog keeps keyClick from returning until it is closed, so the answer is queued
        // beforehand and runs inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) return;
            opened = true;
            answer(dialog);
        });
        QTest::keyClick(panel.DummyEdit, key, Qt::ControlModifier);
        // If no dialog opened, the queued answer runs here at the latest, while the locals it
        // refers to still exist. It then finds no modal widget and the result stays false.
        QCoreApplication::processEvents();
        return opened;
    }
    static void click(QDialog* d, const char* button) {
        QTest::mouseClick(d->findChild<QPushButton*>(button), Qt::LeftButton);
    }
    // 1 ms windows around a change of the left frequency between 1000 and 1500 Hz that lie
    // between 3 and 40 dB below the steady level: the steps of a fade.
    int fadeWindows() {
        // Switches between two frequencies, so that every call makes a real change, also the
        // second one in the same test.
        const int32_t next = panel.Instrument().FrequenzL() == 1000 ? 1500 : 1000;
        TAudioRecorder recorder;
        EXPECT_TRUE(recorder.start());
        PumpEvents(300);
        panel.Instrument().SetFrequenzL(next);
        PumpEvents(900);
        const TRecording r = recorder.stop();
        // The change comes about 300 ms after the start, so the first 200 ms hold the old, steady
        // tone.
        const double steady = RmsDb(r.slice(0.0, 0.2).left);
        EXPECT_NEAR(steady, -3.01, 0.1);
        EXPECT_NEAR(Frequency(r.slice(r.seconds() - 0.3, r.seconds()).left), next, 0.5);
        int fading = 0;
        // 44 samples are 1 ms at 44.1 kHz. With the steady level at -3 dB, windows between -43 and
        // -6 dB count; silence lies below that range and is left out.
        for (double db : WindowRmsDb(r.left, 44))
            if (db < steady - 3 && db > steady - 40) ++fading;
        return fading;
    }
    // Waits until a change made just before has settled, then measures 0.9 s from the middle of a
    // one-second recording.
    double levelDb() {
        PumpEvents(400);
        return RmsDb(record(1.0).slice(0.05, 0.95).left);
    }

    QTemporaryDir dir;
    TPanelUnderTest panel;
    TModulatorForm modulator;
    TSetup_Dlg setup{&panel};
    TCalib_Dlg calibration{&panel};
};

TEST_F(PanelOnSink, UntickingSoftChangeMakesTheNextChangeHard) {
    const int soft = fadeWindows();
    EXPECT_GE(soft, 10) << "the soft change fades out and in";
    ASSERT_TRUE(menuKey(Qt::Key_N, [](QDialog* d) {
        d->findChild<QCheckBox*>("cb_Soft")->setChecked(false);
        click(d, "OKBtn");
    }));
    EXPECT_FALSE(setup.SoftFreq);
    PumpEvents(200);
    EXPECT_LE(fadeWindows(), 2) << "a hard change has no fade (soft: " << soft << ")";
}

TEST_F(PanelOnSink, CalibratedFactorSetsTheLevelOfItsStep) {
    const double reference = levelDb();
    EXPECT_NEAR(reference, -3.01, 0.1);
    panel.Instrument().SetDaempfungL(-10);
    EXPECT_NEAR(levelDb() - reference, -10.0, 0.05);

    // 0.5 for -10 dB, typed with a decimal comma.
    ASSERT_TRUE(menuKey(Qt::Key_C, [](QDialog* d) {
        d->findChild<QTableWidget*>("DbGrid")->item(3, 1)->setText("0,5");
        click(d, "OKBtn");
    }));
    // Grid row 3 belongs to factor 2: the rows include the 0 dB step, which the factors leave out.
    EXPECT_EQ(panel.Instrument().Generator().DBFaktor[2], 0.5);
    EXPECT_NEAR(levelDb() - reference, 20 * std::log10(0.5), 0.05); // -6.02 dB

    // The 0 dB step has no factor.
    panel.Instrument().SetDaempfungL(0);
    EXPECT_NEAR(levelDb(), reference, 0.05);
}

} // namespace
