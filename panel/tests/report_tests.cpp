// The one way the program tells the user: every layer reaches the report the program installs,
// and a signal's close tells stderr only.
#include "PanelFixture.h"

#include <QDir>
#include <QPushButton>
#include <QTableWidget>

namespace {

using Reports = PanelTest;

// Four failures are provoked in turn, one for each layer, and each must arrive in reports as one
// text that starts with that layer's own title or prefix.
TEST_F(Reports, EachLayerReachesTheInstalledReport) {
    // A folder that holds another folder takes the place of the settings file, so it can be
    // neither written as a file nor simply removed, and saving must fail.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Zentavo.ini") + "/held"));
    ASSERT_TRUE(QDir().mkpath(modulator->Modulator->FileName() + "/held"));
    mm.waveOut.devices[0].openError = MMSYSERR_ALLOCATED;
    // True only if exactly one report came since the last call; clearing the list here keeps each
    // check apart from the one before.
    const auto reported = [&](const QString& start) {
        const bool found = reports.size() == 1 && reports[0].startsWith(start);
        reports.clear();
        return found;
    };

    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    EXPECT_TRUE(reported(panel->windowTitle() + ": ")) << "panel";

    panel->Instrument().SetPowerOn(true);
    EXPECT_TRUE(reported("Audio Device: Test device error 4")) << "engine";

    // MMSYSERR_ALLOCATED is the 4 in the engine's text above. From here on the device opens, so
    // the next report can only come from the modulator's blocked file.
    mm.waveOut.devices[0].openError = MMSYSERR_NOERROR;
    modulator->OnRemote(34, 0); // start
    EXPECT_TRUE(reported(modulator->windowTitle() + ": ")) << "modulator";

    calibration->show();
    calibration->findChild<QTableWidget*>("DbGrid")->item(0, 1)->setText("2");
    calibration->findChild<QPushButton*>("OKBtn")->click();
    EXPECT_TRUE(reported("Kalibrierung: ")) << "calibration";
    calibration->reject();
}

TEST_F(Reports, ASignalsCloseTellsStderrOnly) {
    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
        ASSERT_TRUE(QDir().mkpath(dir.filePath(name) + "/held"));
    ::testing::internal::CaptureStderr();
    panel->CloseOnSignal();
    const QString told = QString::fromLocal8Bit(::testing::internal::GetCapturedStderr());
    EXPECT_TRUE(reports.isEmpty()) << qPrintable(reports.join("\n"));
    for (const char* name : {"Zentavo.ini", "CurrentSettings.ini"})
        EXPECT_TRUE(told.contains("ZentavoGen: ") &&
                    told.contains(QDir::toNativeSeparators(dir.filePath(name))))
            << qPrintable(told);
}

} // namespace
