// The windows the front panel owns or works with beside it: the four controller windows and the
// modulator panel.
#include "PanelFixture.h"

#include "widgets/Scaling.h"

#include <QFileInfo>
#include <QPushButton>
#include <functional>

namespace {

// Each controller window is scaled once, by itself: the panel's own scaling leaves it alone.
TEST_F(PanelTest, ControllerWindowsAreScaledOnce) {
    for (int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        SetPixelsPerInchForTesting(ppi);
        TPanelUnderTest scaled;
        const TFreq_Dlg freq;
        const TPegel_Dlg pegel;
        const std::pair<const QDialog*, const QDialog*> windows[] = {
            {scaled.FSetupL, &freq},
            {scaled.FUnchainedSetupR, &freq},
            {scaled.PSetupL, &pegel},
            {scaled.PUnchainedSetupR, &pegel},
        };
        for (const auto& [owned, alone] : windows) {
            EXPECT_EQ(owned->size(), alone->size());
            for (const char* name : {"WertSpin", "HelpBtn", "OKButton", "Button2"}) {
                const QWidget* control = owned->findChild<QWidget*>(name);
                ASSERT_NE(control, nullptr) << name;
                EXPECT_EQ(control->geometry(), alone->findChild<QWidget*>(name)->geometry())
                    << name;
                EXPECT_TRUE(owned->rect().contains(control->geometry())) << name;
                EXPECT_EQ(control->font().pixelSize(),
                          alone->findChild<QWidget*>(name)->font().pixelSize())
                    << name;
            }
        }
    }
    SetPixelsPerInchForTesting(0);
}

// Loading a preset stops the modulator; its lamps must say so even when the preset leaves the
// modulator's values as they were (no change notification then).
TEST_F(PanelTest, PresetLoadShowsTheModulatorStopped) {
    using Display = TModulatorForm::TPlayDisplay;
    const std::pair<const char*, std::function<void()>> reloads[] = {
        {"choosing the current preset again", [&] { panel->FileComboChange(); }},
        {"a cancelled open dialog",
         [&] {
             TZentavo::Seams.PresetDialog = [](bool, const QString&) { return QString(); };
             panel->OpenBtnClick();
         }},
    };
    panel->ModulatorBtnClick();
    ASSERT_TRUE(PumpUntil([&] { return modulator->PlayDisplay() == Display::Stopped; }, 1000));
    for (const auto& [name, reload] : reloads) {
        SCOPED_TRACE(name);
        for (uint32_t start : {36u, 34u}) { // loop, then a single play
            modulator->OnRemote(start, 0);
            ASSERT_NE(modulator->PlayDisplay(), Display::Stopped);
            ASSERT_TRUE(mm.soundPlayer.isPlaying());
            reload();
            EXPECT_EQ(modulator->PlayDisplay(), Display::Stopped);
            EXPECT_FALSE(mm.soundPlayer.isPlaying());
        }
    }
    modulator->OnRemote(34, 0); // Start is heard again
    EXPECT_EQ(modulator->PlayDisplay(), Display::Once);
    EXPECT_TRUE(mm.soundPlayer.isPlaying());
}

// The modulator panel borrows the generator's wave-out device; the close step destroys the
// generator, so the borrowed pointer must not outlive it.
TEST_F(PanelTest, ClosingThePanelTakesBackTheBorrowedDevice) {
    panel->ModulatorBtnClick();
    ASSERT_EQ(modulator->AudioDriver, &panel->Instrument().Generator().AudioDriver());
    ASSERT_EQ(modulator->Modulator->AudioDriver, modulator->AudioDriver);
    panel->close();
    EXPECT_EQ(modulator->AudioDriver, nullptr);
    EXPECT_EQ(modulator->Modulator->AudioDriver, nullptr);

    // Without the device the file still has the one sound format.
    modulator->Modulator->SetDuration(1);
    modulator->OnRemote(34, 0);
    EXPECT_EQ(QFileInfo(modulator->Modulator->FileName()).size(), 46 + 4410 * 4);
}

} // namespace
