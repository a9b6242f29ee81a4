// The whole front panel on the real sound path: pressing the power switch plays the start-up
// state through PortAudio into the private PulseAudio sink.
#include "common/ProgramFolder.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "panel/Main.h"
#include "testing/TestSupport.h"
#include "testing/audio/AudioRecorder.h"
#include "testing/audio/SignalAnalysis.h"
#include "testing/audio/TestDevice.h"
#include "widgets/PushArea.h"

#include <QComboBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

namespace {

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
    TZentavo::TitlePauseMs = 0;
    TZentavo panel;
    TModulatorForm modulator;
    panel.ModulatorForm = &modulator;
    TSetup_Dlg setup(&panel);
    panel.Setup_Dlg = &setup;
    TCalib_Dlg calibration(&panel);
    panel.Calib_Dlg = &calibration;
    panel.show();

    const int device = AudioTestDevice(panel.Generator->AudioDriver().DeviceNames);
    ASSERT_GE(device, 0);
    panel.DeviceCombo->setCurrentIndex(device + 1);
    panel.DeviceComboChange();
    TPushArea* power = panel.Area(34);
    QTest::mouseClick(power, Qt::LeftButton, {}, power->rect().center());
    ASSERT_TRUE(panel.PowerOn());

    PumpEvents(200);
    const TRecording on = record(1.5).slice(0.2, 1.4);
    EXPECT_NEAR(Frequency(on.left), 1000.0, 0.05);
    EXPECT_NEAR(Frequency(on.right), 1000.0, 0.05);
    EXPECT_NEAR(RmsDb(on.left), -3.01, 0.1); // a full-scale sine
    EXPECT_NEAR(LeadDegrees(on.left, on.right, 1000.0), 0.0, 2.0);

    QTest::mouseClick(power, Qt::LeftButton, {}, power->rect().center());
    EXPECT_FALSE(panel.PowerOn());
    PumpEvents(200);
    const TRecording off = record(0.6);
    EXPECT_TRUE(IsSilent(off.left));
    EXPECT_TRUE(IsSilent(off.right));
    SetProgramFolder({});
}

} // namespace
