// The windows the front panel owns or works with beside it: the four controller windows and the
// modulator panel.
#include "PanelFixture.h"

#include "common/Scaling.h"

#include <QPushButton>

namespace {

// Each controller window is scaled once, by itself: the panel's own scaling leaves it alone.
TEST_F(PanelTest, ControllerWindowsAreScaledOnce) {
    for (int ppi : {96, 144}) {
        SCOPED_TRACE(ppi);
        SetPixelsPerInchForTesting(ppi);
        TZentavo scaled;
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

} // namespace
