#include "PanelFixture.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

class StartupWithSettings : public PanelTest {
protected:
    void prepare() override {
        WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nAudioDriver=7\nShowTitle=0\n"
                                                   "LeftPos=40\nTopPos=30\n");
    }
};

TEST_F(StartupWithSettings, DeviceBeyondTheListShowsNoOutput) {
    EXPECT_EQ(panel->DeviceCombo->currentIndex(), -1);
    EXPECT_EQ(panel->OutputLabel->text(), "---");
    EXPECT_EQ(panel->Generator->AudioDriver().DeviceID(), -2);
    EXPECT_EQ(panel->pos(), QPoint(40, 30));
    panel->SetPowerOn(true);
    EXPECT_FALSE(panel->Generator->enabled());
    EXPECT_EQ(mm.waveOut.count(TMemoryWaveOut::Call::Write), 0);
}

TEST_F(PanelTest, DeviceListAndOutputLabel) {
    ASSERT_EQ(panel->DeviceCombo->count(), 2);
    EXPECT_EQ(panel->DeviceCombo->itemText(0), "Kein");
    EXPECT_EQ(panel->DeviceCombo->itemText(1), "Speakers");
    EXPECT_EQ(panel->OutputLabel->text(), "Kein");
    panel->DeviceCombo->setCurrentIndex(1);
    panel->DeviceComboChange();
    EXPECT_EQ(panel->OutputLabel->text(), "Test Audio");
    EXPECT_EQ(panel->Generator->AudioDriver().DeviceID(), 0);

    // Changing the device while the power is on reopens it and keeps the power on.
    panel->SetPowerOn(true);
    panel->Setup_Dlg->AutoOff = true;
    panel->DeviceComboChange();
    EXPECT_TRUE(panel->PowerOn());
    EXPECT_TRUE(mm.waveOut.isOpen());
}

TEST_F(PanelTest, TitlePauseHappensWithTheTitleOff) {
    TZentavo::TitlePauseMs = 2000;
    WriteTextFile(dir.filePath("Zentavo.ini"), "[Zentavo20]\nShowTitle=0\n");
    TPanelWithDialogs second;
    QElapsedTimer t;
    t.start();
    second.panel.show();
    EXPECT_GT(t.elapsed(), 2000);
    second.panel.close();
}

TEST_F(PanelTest, CloseWritesTheStateForTheNextStart) {
    powerOn();
    panel->SetFLR(false);
    panel->SetFrequenzL(440);
    panel->FSetupL->Frequenz = 440;
    panel->close();
    EXPECT_TRUE(QFile::exists(dir.filePath("Zentavo.ini")));
    EXPECT_TRUE(QFile::exists(dir.filePath("CurrentSettings.ini")));

    TPanelWithDialogs second;
    TZentavo& next = second.panel;
    next.show();
    EXPECT_EQ(next.FrequenzL(), 440);
    EXPECT_FALSE(next.FLR());
    EXPECT_EQ(next.DeviceCombo->currentIndex(), 1);
    EXPECT_FALSE(next.PowerOn());
}

} // namespace
