#pragma once

#include "common/ProgramFolder.h"
#include "dialogs/DLG_Setup.h"
#include "dialogs/Dlg_Calib.h"
#include "i18n/Sprachen.h"
#include "modulator/DLG_Modulator.h"
#include "panel/tests/PanelUnderTest.h"
#include "testing/MemoryMultimedia.h"
#include "testing/TestSupport.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/Notice.h"
#include "widgets/PushArea.h"

#include <QComboBox>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <optional>

// A further front panel with its two dialogs, made as the program makes them.
struct TPanelWithDialogs {
    TPanelUnderTest panel;
    TSetup_Dlg setup{&panel};
    TCalib_Dlg calibration{&panel};
    TPanelWithDialogs() {
        panel.Setup_Dlg = &setup;
        panel.Calib_Dlg = &calibration;
    }
};

// A front panel on the in-memory sound device, shown (its start-up has run) in an empty
// program folder, with the title pause shortened.
class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path());
        TZentavo::Seams = {};
        TZentavo::Seams.TitlePauseMs = 0;
        // A socket of its own: tests run side by side, and beside the user's generator.
        ASSERT_TRUE(socketDir.isValid());
        TZentavo::Seams.RemoteName = socketDir.filePath("TZentavo");
        report.emplace([this](const TNotice& n) { reports << n.title + ": " + n.text; });
        prepare();
        panel = std::make_unique<TPanelUnderTest>();
        modulator = std::make_unique<TModulatorForm>();
        panel->ModulatorForm = modulator.get();
        setup = std::make_unique<TSetup_Dlg>(panel.get());
        panel->Setup_Dlg = setup.get();
        calibration = std::make_unique<TCalib_Dlg>(panel.get());
        panel->Calib_Dlg = calibration.get();
        panel->show();
    }
    void TearDown() override {
        // The dialogs are the panel's children: they go first.
        calibration.reset();
        setup.reset();
        panel.reset();
        modulator.reset();
        TZentavo::Seams = {};
        report.reset();
        SetProgramFolder({});
        LanguageIndex = 0;
    }
    // The program's boxes in place of the recorded reports.
    void showBoxes() {
        report.emplace([this](const TNotice& n) { ShowNotice(n, panel.get()); });
    }
    // Runs before the panel is made: tests write files into the folder here.
    virtual void prepare() {}

    // Chooses the in-memory device and switches the power on, without fades.
    void powerOn() {
        panel->Instrument().Generator().SoftFreqChange = false;
        panel->DeviceCombo->setCurrentIndex(1);
        panel->DeviceComboChange();
        panel->Instrument().SetPowerOn(true);
        ASSERT_TRUE(panel->Instrument().Generator().enabled());
    }
    void press(int tag) {
        TPushArea* area = panel->Area(tag);
        QTest::mousePress(area, Qt::LeftButton, {}, area->rect().center());
    }
    void release(int tag) {
        TPushArea* area = panel->Area(tag);
        QTest::mouseRelease(area, Qt::LeftButton, {}, area->rect().center());
    }
    void click(int tag) {
        press(tag);
        release(tag);
    }
    QString text(const char* name) const { return panel->findChild<QLabel*>(name)->text(); }
    bool lit(const char* name) const { return panel->findChild<TLedLamp*>(name)->isActive(); }
    // The samples the device plays now, one frame.
    std::pair<int16_t, int16_t> frame(int index) {
        const auto* h = mm.waveOut.playing();
        if (!h) return {0, 0};
        const auto* s = reinterpret_cast<const int16_t*>(h->data);
        return {s[2 * index], s[2 * index + 1]};
    }

    QTemporaryDir dir;
    QTemporaryDir socketDir;
    TMemoryMultimedia mm;
    std::unique_ptr<TPanelUnderTest> panel;
    std::unique_ptr<TModulatorForm> modulator;
    std::unique_ptr<TSetup_Dlg> setup;
    std::unique_ptr<TCalib_Dlg> calibration;
    std::optional<TReportInstall> report;
    QStringList reports;
};
