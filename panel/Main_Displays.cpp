// The front panel as a view of the instrument: displays, lamps and captions follow its signals.
#include "panel/Main.h"

#include "dialogs/DLG_Setup.h"
#include "i18n/Sprachen.h"
#include "widgets/InstrumentControls.h"
#include "widgets/LedLamp.h"
#include "widgets/PushArea.h"

#include <QComboBox>
#include <QLocale>
#include <QSignalBlocker>

// Draws the instrument's state on the panel: its signals call the show methods, and those for a
// channel or the chains fetch the current values themselves. With the power off, frequency, level,
// mute and chain lamps are not redrawn, so powerOnLook can leave a dark panel. Switching on
// restores just colours and entry fields there; the values return with their own signals. The
// controls must exist before the first signal arrives.
void TZentavo::ConnectInstrument() {
    TInstrument* m = instrument.get();
    connect(m, &TInstrument::PowerLook, this, &TZentavo::powerOnLook);
    connect(m, &TInstrument::PowerChanged, this, &TZentavo::showPower);
    connect(m, &TInstrument::FrequencyChanged, this, &TZentavo::showFrequenz);
    connect(m, &TInstrument::LevelChanged, this, &TZentavo::showPegel);
    connect(m, &TInstrument::AttenuatorChanged, this, &TZentavo::lightAttenuator);
    connect(m, &TInstrument::MuteChanged, this, &TZentavo::showMute);
    connect(m, &TInstrument::ChainsChanged, this, &TZentavo::showChains);
    connect(m, &TInstrument::PhaseChanged, this, [this](int32_t degrees) {
        // Without the blocker, setValue would emit valueChanged, which calls SetPhase again and
        // pulls the focus into the phase field.
        const QSignalBlocker quiet(PhaseSpin);
        PhaseSpin->setValue(degrees);
    });
    connect(m, &TInstrument::Pressed, this, [this](int tag) {
        // Null for tags without a step lamp, such as mute or power.
        if (TLedLamp* lamp = areaLamps[size_t(tag)]) {
            // Shown before the action, which may hold the thread for a fade.
            lamp->setActive(true);
            // Paints at once; a plain update would wait for the event loop, which the action may
            // hold up.
            lamp->repaint();
        }
    });
    connect(m, &TInstrument::Released, this, [this](int tag) {
        if (TLedLamp* lamp = areaLamps[size_t(tag)]) lamp->setActive(false);
    });
}

// The windows are the instrument's controllers.
TFreq_Dlg* TZentavo::FSetupR() const {
    // The cast is not checked at run time and holds only while the instrument's right controller
    // is a TFreq_Dlg.
    return static_cast<TFreq_Dlg*>(&instrument->FrequencyController(TChannel::Right));
}

TPegel_Dlg* TZentavo::PSetupR() const {
    return static_cast<TPegel_Dlg*>(&instrument->LevelController(TChannel::Right));
}

void TZentavo::showPegel(TChannel c) {
    if (!instrument->PowerOn()) return;
    const uint16_t w = instrument->Pegel(c);
    // Scales the 16-bit level to percent: 65535 gives 100.0 and 6554 gives 10.0, with the decimal
    // sign of the default locale.
    ui(c).PegelLabel->setText(QLocale().toString(w / 65535.0 * 100, 'f', 1) + " %");
}

void TZentavo::lightAttenuator(TChannel c) {
    const int32_t d = instrument->Daempfung(c);
    // Visits all the lamps, so the previous one goes out. A value that matches no step lights
    // none, and with the power off all go dark.
    for (size_t i = 0; i < AttenuatorSteps.size(); ++i)
        ui(c).DbLamps[i]->setActive(instrument->PowerOn() && AttenuatorSteps[i] == d);
}

void TZentavo::showMute(TChannel c) {
    if (instrument->PowerOn()) ui(c).MuteLamp->setActive(instrument->Mute(c));
}

void TZentavo::showChains() {
    // Stands before the power check because the window titles have to follow the chains with the
    // power off as well.
    setControllerCaptions();
    if (!instrument->PowerOn()) return;
    FLRLamp->setActive(instrument->FLR());
    PLRLamp->setActive(instrument->PLR());
    DLRLamp->setActive(instrument->DLR());
}

void TZentavo::setControllerCaptions() {
    const bool flr = instrument->FLR(), plr = instrument->PLR();
    // A chain changes the title of the left window alone. Any language index other than 0 or 1
    // leaves the titles as they are.
    if (LanguageIndex == 0) {
        FSetupL->setWindowTitle(flr ? "Frequenzeinstellung LINKS=RECHTS"
                                    : "Frequenzeinstellung LINKS");
        PSetupL->setWindowTitle(plr ? "Pegeleinstellung LINKS=RECHTS" : "Pegeleinstellung LINKS");
    } else if (LanguageIndex == 1) {
        FSetupL->setWindowTitle(flr ? "Frequency Control LEFT=RIGHT" : "Frequency Control LEFT");
        PSetupL->setWindowTitle(plr ? "Level Control LEFT=RIGHT" : "Level Control LEFT");
    }
}

void TZentavo::showFrequenz(TChannel c) {
    if (!instrument->PowerOn()) return;
    const int32_t f = instrument->Frequenz(c);
    ChannelControls& u = ui(c);
    // Noise has no single frequency, so neither unit is lit.
    if (instrument->FrequencyController(c).Signal == TFreqSweep::sNoise) {
        u.FreqDisplay->setText(" Noise");
        SetTextColour(u.HzLabel, Grey);
        SetTextColour(u.kHzLabel, Grey);
    } else if (f < 1000) {
        u.FreqDisplay->setText("   " + QString::number(f));
        SetTextColour(u.HzLabel, Lime);
        SetTextColour(u.kHzLabel, Grey);
    } else {
        QString text = QString::number(f / 1000.0, 'f', 3).replace(',', '.');
        // Pads to six characters: 1500 becomes " 1.500", while 12500 fills the width as "12.500".
        if (f < 10000) text.prepend(' ');
        u.FreqDisplay->setText(text);
        SetTextColour(u.HzLabel, Grey);
        SetTextColour(u.kHzLabel, Lime);
    }
}

void TZentavo::powerOnLook(bool on) {
    const QColor colour = on ? Lime : Grey;
    for (TChannel c : {TChannel::Left, TChannel::Right}) {
        ChannelControls& u = ui(c);
        SetTextColour(u.FreqDisplay, colour);
        SetTextColour(u.PegelLabel, colour);
        u.DirektSpin->setTextColour(colour);
        u.DirektSpin->setEnabled(on);
        if (!on) {
            SetTextColour(u.HzLabel, Grey);
            SetTextColour(u.kHzLabel, Grey);
            u.FreqDisplay->setText("000000");
            u.MuteLamp->setActive(false);
        }
    }
    PhaseSpin->setTextColour(colour);
    SetTextColour(DeviceCombo, on ? Lime : Silver);
    SetTextColour(FileCombo, on ? Lime : Silver);
    if (on) return;
    // The attenuator lamps are not among these; lightAttenuator darkens them when it runs with the
    // power off.
    for (TLedLamp* lamp : areaLamps)
        if (lamp) lamp->setActive(false);
    for (TLedLamp* lamp : {FLRLamp, PLRLamp, DLRLamp})
        lamp->setActive(false);
}

void TZentavo::showPower(bool on) {
    // The coarse frequency areas alone are switched with the power; the other areas stay enabled.
    for (const TPushAreaInfo& a : PushAreaTable)
        if (a.kind == TAreaKind::FrequencyStep) Area(a.tag)->setEnabled(on);
    PowerLamp->setActive(on);
    // Comes last because close() handles the close event at once. suppressAutoOff allows switching
    // off without closing the panel.
    if (!on && Setup_Dlg->AutoOff && !suppressAutoOff) close();
}
