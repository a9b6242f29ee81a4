// The front panel's model: property writers, chains, displays and controller events.
#include "panel/Main.h"

#include "dialogs/DLG_Setup.h"
#include "i18n/Sprachen.h"
#include "panel/PushAreas.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLocale>
#include <QTimer>
#include <QToolButton>

namespace {
// The position is the lamp's index in DbLamps, so both must keep the same order: -10 at index 3
// belongs to DbLamps[3].
constexpr std::array<int32_t, 6> attenuatorSteps = {0, -3, -6, -10, -20, -30};

TChannel other(TChannel c) {
    return c == TChannel::Left ? TChannel::Right : TChannel::Left;
}
} // namespace

// Translates the controller's waveform into the generator's. A signal without a case of its own
// becomes a sine.
TFGMode GeneratorMode(TFreq_Dlg::TfSignal signal) {
    switch (signal) {
    case TFreq_Dlg::sTriangle:
        return FGDreieck;
    case TFreq_Dlg::sRectangle:
        return FGRechteck;
    case TFreq_Dlg::sRampUp:
        return FGRampeAuf;
    case TFreq_Dlg::sRampDown:
        return FGRampeAb;
    case TFreq_Dlg::sNoise:
        return FGNoise;
    default:
        return FGSinus;
    }
}

// Stores the frequency, passes it to the generator and then refreshes the display. With fFLR set,
// a call for either channel writes both: Right with 440 sets fFrequenzR, fFrequenzL and both
// generator channels to 440.
void TZentavo::setFrequenz(TChannel c, int32_t f) {
    const bool left = c == TChannel::Left;
    TFrequenzGenerator& g = *Generator;
    (left ? fFrequenzL : fFrequenzR) = f;
    if (fFLR) (left ? fFrequenzR : fFrequenzL) = f;
    {
        // The change object lives to the end of this block, so it spans both channel writes and
        // neueFrequenz, and has ended before the displays are drawn.
        const auto change = g.Change();
        if (left || fFLR) g.SetFrequenzL(f);
        if (!left || fFLR) g.SetFrequenzR(f);
        g.neueFrequenz(); // also for an unchanged value
    }
    // With the power off the value is still stored and sent; SetPowerOn applies the stored values
    // again once the displays are live.
    if (fPowerON) {
        showFrequenz(c);
        if (fFLR) showFrequenz(other(c));
    }
}

void TZentavo::setPegel(TChannel c, uint16_t w) {
    const bool left = c == TChannel::Left;
    TFrequenzGenerator& g = *Generator;
    (left ? fPegelL : fPegelR) = w;
    if (fPLR) (left ? fPegelR : fPegelL) = w;
    // The generator takes both levels in one call, so an unlinked channel gets its present level
    // back. Left with 32768 and fPLR off gives SetPegel(32768, PegelR()).
    g.SetPegel(left || fPLR ? w : g.PegelL(), !left || fPLR ? w : g.PegelR());
    if (fPowerON) {
        if (fPLR) showPegel(other(c), w);
        showPegel(c, w);
    }
}

void TZentavo::showPegel(TChannel c, uint16_t w) {
    // Full scale is 65535, so 32768 shows as 50.0 with the locale's decimal sign. The floating
    // divisor matters: an integer division would give 0 for every level below full scale.
    ui(c).PegelLabel->setText(QLocale().toString(w / 65535.0 * 100, 'f', 1) + " %");
}

// Clears the channel's lamps first and relights one only with the power on. With the power off the
// value is therefore stored and sent while the lamps end up dark.
void TZentavo::setDaempfung(TChannel c, int32_t d) {
    auto set = [this, d](TChannel k) {
        for (TLedLamp* lamp : ui(k).DbLamps)
            lamp->setActive(false);
        const bool left = k == TChannel::Left;
        (left ? fDaempfungL : fDaempfungR) = d;
        left ? Generator->SetDaempfungL(d) : Generator->SetDaempfungR(d);
        if (fPowerON) lightAttenuator(k);
    };
    // Held until the method returns, so that both channels' writes fall into one change when fDLR
    // links them.
    const auto change = Generator->Change();
    set(c);
    if (fDLR) set(other(c));
}

// Lights the lamp whose step equals the stored value exactly: -20 lights index 4 and turns the
// other five off. A value between the steps, such as -5, lights none.
void TZentavo::lightAttenuator(TChannel c) {
    const int32_t d = c == TChannel::Left ? fDaempfungL : fDaempfungR;
    for (size_t i = 0; i < attenuatorSteps.size(); ++i)
        ui(c).DbLamps[i]->setActive(fPowerON && attenuatorSteps[i] == d);
}

// Mute has no link flag of its own: it follows fPLR, the link of the levels.
void TZentavo::setMute(TChannel c, bool m) {
    auto set = [this, m](TChannel k) {
        const bool left = k == TChannel::Left;
        (left ? fMuteL : fMuteR) = m;
        left ? Generator->SetMuteL(m) : Generator->SetMuteR(m);
        if (fPowerON) ui(k).MuteLamp->setActive(m);
    };
    const auto change = Generator->Change();
    set(c);
    if (fPLR) set(other(c));
}

// Call it after fFLR or fPLR has changed, as it reads both flags. Just the left dialogs are
// retitled, because they serve both channels while linked. A language index other than 0 or 1
// leaves the titles alone.
void TZentavo::setControllerCaptions() {
    if (LanguageIndex == 0) {
        FSetupL->setWindowTitle(fFLR ? "Frequenzeinstellung LINKS=RECHTS"
                                     : "Frequenzeinstellung LINKS");
        PSetupL->setWindowTitle(fPLR ? "Pegeleinstellung LINKS=RECHTS" : "Pegeleinstellung LINKS");
    } else if (LanguageIndex == 1) {
        FSetupL->setWindowTitle(fFLR ? "Frequency Control LEFT=RIGHT" : "Frequency Control LEFT");
        PSetupL->setWindowTitle(fPLR ? "Level Control LEFT=RIGHT" : "Level Control LEFT");
    }
}

void TZentavo::SetFLR(bool on) {
    // The right channel takes the left one's frequency and waveform in one restart.
    const auto change = Generator->Change();
    fFLR = on;
    setControllerCaptions();
    if (on) {
        // The right controller's events fire while it still serves the right channel.
        FSetupR->CopySetupValues(*FSetupL);
        // From here FSetupR and FSetupL are the same dialog, so showFrequenz and modeChange read
        // the left waveform for the right channel too. The copy above has to come first, while
        // FSetupR can still be the separate right dialog. FUnchainedSetupR keeps that dialog for
        // the unlinking.
        FSetupR = FSetupL;
        FUnchainedSetupR->FreqTimer.SetEnabled(false);
    } else {
        FSetupR = FUnchainedSetupR;
        FUnchainedSetupR->FreqTimer.SetEnabled(true);
    }
    if (fPowerON) FLRLamp->setActive(fFLR);
}

// Works like SetFLR, but for the level dialogs: the level comes from the left channel, the mute
// state from the right.
void TZentavo::SetPLR(bool on) {
    const auto change = Generator->Change();
    fPLR = on;
    setControllerCaptions();
    if (on) {
        PSetupR->CopySetupValues(*PSetupL);
        PSetupR = PSetupL;
        PUnchainedSetupR->PegelTimer.SetEnabled(false);
    } else {
        PSetupR = PUnchainedSetupR;
        PUnchainedSetupR->PegelTimer.SetEnabled(true);
    }
    // The right channel's mute state is taken for both.
    if (fMuteL != fMuteR) SetMuteL(fMuteR);
    if (fPowerON) PLRLamp->setActive(fPLR);
}

void TZentavo::SetDLR(bool on) {
    if (on == fDLR) return;
    // Set before the attenuation is written, so that setDaempfung sees the new link. Unlike
    // frequency and level, the right value wins here: left 0 and right -20 become -20 on both.
    fDLR = on;
    if (fDaempfungL != fDaempfungR) SetDaempfungL(fDaempfungR);
    if (fPowerON) DLRLamp->setActive(fDLR);
}

void TZentavo::showFrequenz(TChannel c) {
    if (!fPowerON) return;
    const bool left = c == TChannel::Left;
    const TFreq_Dlg* controller = left ? FSetupL : FSetupR;
    const int32_t f = left ? fFrequenzL : fFrequenzR;
    ChannelControls& u = ui(c);
    // Tested before the frequency, since noise shows a word in place of digits and lights neither
    // unit.
    if (controller->Signal == TFreq_Dlg::sNoise) {
        u.FreqDisplay->setText(" Noise");
        SetTextColour(u.HzLabel, Grey);
        SetTextColour(u.kHzLabel, Grey);
    } else if (f < 1000) {
        // Three leading blanks put a three-digit value at the right of a six-character display:
        // 440 becomes "   440".
        u.FreqDisplay->setText("   " + QString::number(f));
        SetTextColour(u.HzLabel, Lime);
        SetTextColour(u.kHzLabel, Grey);
    } else {
        // From 1000 on the display shows kHz with three decimals. 12500 gives "12.500"; 1500 gives
        // "1.500" and gets a blank in front, so both fill six characters.
        QString text = QString::number(f / 1000.0, 'f', 3).replace(',', '.');
        if (f < 10000) text.prepend(' ');
        u.FreqDisplay->setText(text);
        SetTextColour(u.HzLabel, Grey);
        SetTextColour(u.kHzLabel, Lime);
    }
}

void TZentavo::modeChange(TChannel c) {
    // Both displays are redrawn because a switch to or from noise changes text and unit lamps, and
    // a linked right channel shares the left controller.
    ShowFrequenzL();
    ShowFrequenzR();
    TFrequenzGenerator& g = *Generator;
    const TFGMode mode = GeneratorMode((c == TChannel::Left ? FSetupL : FSetupR)->Signal);
    const auto change = g.Change();
    if (c == TChannel::Left || fFLR) g.SetModusL(mode);
    if (c == TChannel::Right || fFLR) g.SetModusR(mode);
    g.neueFrequenz(); // also for an unchanged waveform
}

void TZentavo::powerOnLook(bool on) {
    const QColor colour = on ? Lime : Grey;
    for (TChannel c : {TChannel::Left, TChannel::Right}) {
        ChannelControls& u = ui(c);
        SetTextColour(u.FreqDisplay, colour);
        SetTextColour(u.PegelLabel, colour);
        u.DirektSpin->setTextColour(colour);
        u.DirektSpin->setEnabled(on);
        // Switching on leaves digits and unit labels alone here: they depend on frequency and
        // waveform, and showFrequenz sets them.
        if (!on) {
            SetTextColour(u.HzLabel, Grey);
            SetTextColour(u.kHzLabel, Grey);
            u.FreqDisplay->setText("000000");
        }
    }
    PhaseSpin->setTextColour(colour);
    SetTextColour(DeviceCombo, on ? Lime : Silver);
    SetTextColour(FileCombo, on ? Lime : Silver);
}

void TZentavo::SetPowerOn(bool on) {
    if (on == fPowerON) return;
    TFrequenzGenerator& g = *Generator;
    if (on) {
        g.SetEnabled(true);
        // A device that did not open leaves the power off (its message is shown); a power on
        // that ran meanwhile, inside that message's event loop, has done the rest already.
        // Without a device the panel works silently.
        if (fPowerON || (!g.enabled() && g.AudioDriver().HasDevice())) return;
        // Set before the values are applied below, because the setters and showFrequenz skip
        // displays and lamps while it is false.
        fPowerON = true;
        g.FadeOut();
        {
            // Groups the reapplied values into one change, between the fade-out above and the
            // fade-in that follows once the block has ended.
            const auto change = g.Change();
            powerOnLook(true);
            SetPegelL(fPegelL);
            SetPegelR(fPegelR);
            SetDaempfungL(fDaempfungL);
            SetDaempfungR(fDaempfungR);
            SetFrequenzL(fFrequenzL);
            SetFrequenzR(fFrequenzR);
            FLRLamp->setActive(fFLR);
            PLRLamp->setActive(fPLR);
            DLRLamp->setActive(fDLR);
            SetMuteL(fMuteL);
            SetMuteR(fMuteR);
            g.neueFrequenz();
        }
        g.SetEnabled(true);
        g.FadeIn();
    } else {
        g.SetEnabled(false);
        // If the device is still open the power stays on: the stored state, the lamps and the
        // automatic close below are left untouched.
        if (g.AudioDriver().isOpen) return;
        // Cleared before the attenuations are written again below, so that their lamps go out and
        // are not relit. The stored values survive for the next power on.
        fPowerON = false;
        // A held step area is disabled now and gets no release: its repeat ends here.
        RTimer->stop();
        RepeatCount = 0;
        for (TLedLamp* lamp : areaLamps)
            if (lamp) lamp->setActive(false);
        powerOnLook(false);
        SetDaempfungL(fDaempfungL);
        SetDaempfungR(fDaempfungR);
        uiL.MuteLamp->setActive(false);
        uiR.MuteLamp->setActive(false);
        FLRLamp->setActive(false);
        PLRLamp->setActive(false);
        DLRLamp->setActive(false);
    }
    // Frequency step areas work only with the power on; areas of other kinds are not touched here.
    for (const TPushAreaInfo& a : PushAreaTable)
        if (a.kind == TAreaKind::FrequencyStep) Area(a.tag)->setEnabled(fPowerON);
    PowerLamp->setActive(fPowerON);
    // Reached after a real switch-off, since the early returns above skip it. Changing the device
    // and losing it both set suppressAutoOff, so neither ends the program.
    if (!on && Setup_Dlg->AutoOff && !suppressAutoOff) close();
}
