/*
 * Joins a two-channel signal generator to four sweep controllers, two for frequency and two for
 * level. Presses, keys, the wheel, remote commands and presets act on a controller or straight on
 * a setter; a controller's change events come back into the setters, which store the value, pass
 * it to the generator and emit a signal. The chain flags make a setter serve both channels, and
 * those for frequency and level also point the right channel at the left controller.
 * ConnectControllers has to run before controller events can reach the generator, and the setters
 * must not be used after ReleaseGenerator.
 */
#include "instrument/Instrument.h"

#include "persistence/PresetFile.h"

#include <algorithm>

namespace {
TChannel other(TChannel c) {
    return c == TChannel::Left ? TChannel::Right : TChannel::Left;
}

// Fills the controller only. The generator learns of it when ApplyPreset then calls ChangeFrequenz
// for the frequency and ModeChange for the waveform.
void loadFrequencySettings(TFreqSweep& d, const TPresetGenerator& g) {
    d.Modus = static_cast<TFreqSweep::TFModus>(g.Mode);
    d.Signal = static_cast<TFreqSweep::TfSignal>(g.Signal);
    d.fu = g.LowestFrequency;
    d.fo = g.HighestFrequency;
    d.Wert = g.StepWidth;
    d.Schrittweite = static_cast<TFreqSweep::TFSchrittweite>(g.StepUnit);
    d.FreqTimer.SetInterval(g.StepInterval);
    d.EndeModus = static_cast<TFreqSweep::TFEndeModus>(g.EndMode);
    d.Richtung = static_cast<TFreqSweep::TfRichtung>(g.UpDown);
}

// Leaves the current level and the mute alone; ApplyPreset sets these separately.
void loadLevelSettings(TPegelSweep& d, const TPresetLevel& l) {
    d.pu = l.LowestLevel;
    d.po = l.HighestLevel;
    d.Wert = l.StepWidth;
    d.Schrittweite = static_cast<TPegelSweep::TPSchrittweite>(l.StepUnit);
    d.PegelTimer.SetInterval(l.StepInterval);
    d.Modus = static_cast<TPegelSweep::TPModus>(l.Mode);
    d.EndeModus = static_cast<TPegelSweep::TPEndeModus>(l.EndMode);
    d.Richtung = static_cast<TPegelSweep::TPRichtung>(l.UpDown);
}

// The values go in by position, so their order must follow that of TPresetGenerator. The frequency
// comes from the caller, as the instrument keeps its own value per channel.
TPresetGenerator saveFrequencySettings(const TFreqSweep& d, int32_t frequency) {
    return {d.Modus,     d.Signal,   d.fu,     d.fo, d.Wert, d.Schrittweite, d.FreqTimer.Interval(),
            d.EndeModus, d.Richtung, frequency};
}

// A chain on: the right channel's controller takes the left one's settings and then the left
// one serves it; its own controller's timer rests meanwhile. The right controller's events fire
// while it still serves the right channel.
template <class Sweep>
void route(bool chained, Sweep& left, Sweep& own, Sweep*& serving, TStepTimer& ownTimer) {
    if (chained) {
        serving->CopySetupValues(left);
        serving = &left;
    } else {
        // The own controller still holds what was copied at switch-on, so the right channel goes
        // on from those settings and not from the left one's later changes, unless a preset has
        // refreshed them.
        serving = &own;
    }
    ownTimer.SetEnabled(!chained);
}

TPresetLevel saveLevelSettings(const TPegelSweep& d, int32_t level, bool mute) {
    return {d.pu,    d.po,        d.Wert,     d.Schrittweite, d.PegelTimer.Interval(),
            d.Modus, d.EndeModus, d.Richtung, level,          mute};
}
} // namespace

// A signal value outside the listed cases gives a sine.
TFGMode GeneratorMode(TFreqSweep::TfSignal signal) {
    switch (signal) {
    case TFreqSweep::sTriangle:
        return FGDreieck;
    case TFreqSweep::sRectangle:
        return FGRechteck;
    case TFreqSweep::sRampUp:
        return FGRampeAuf;
    case TFreqSweep::sRampDown:
        return FGRampeAb;
    case TFreqSweep::sNoise:
        return FGNoise;
    default:
        return FGSinus;
    }
}

// Takes over the generator but only refers to the four controllers, which must outlive the
// instrument. Both channels start unchained as far as the pointers go: fFreqR and fLevelR name the
// right channel's own controllers.
TInstrument::TInstrument(std::unique_ptr<TFrequenzGenerator> generator, TFreqSweep& frequencyL,
                         TFreqSweep& frequencyR, TPegelSweep& levelL, TPegelSweep& levelR)
    : fGenerator(std::move(generator)), fFreqL(frequencyL), fOwnFreqR(frequencyR),
      fFreqR(&frequencyR), fLevelL(levelL), fOwnLevelR(levelR), fLevelR(&levelR) {
    fRepeat.setInterval(50);
    connect(&fRepeat, &QTimer::timeout, this, &TInstrument::RepeatTick);
}

TInstrument::~TInstrument() = default;

// The setters use fGenerator without a null check, so no controller event, press or command may
// arrive after this.
void TInstrument::ReleaseGenerator() {
    fGenerator.reset();
}

// The callbacks capture this, so the controllers must not raise events once the instrument is
// gone. While a chain is on, the left controller's events serve both channels, because the setters
// copy the value across.
void TInstrument::ConnectControllers() {
    using L = TFreqSweep*;
    using P = TPegelSweep*;
    constexpr TChannel left = TChannel::Left, right = TChannel::Right;
    // The right channel's own controllers speak for whichever serves it now.
    fFreqL.OnFreqChange = [this](L) { SetFrequenz(left, fFreqL.Frequenz); };
    fOwnFreqR.OnFreqChange = [this](L) { SetFrequenz(right, fFreqR->Frequenz); };
    fFreqL.OnModeChange = [this](L) { ModeChange(left); };
    fOwnFreqR.OnModeChange = [this](L) { ModeChange(right); };
    fFreqL.OnMuteOn = [this](L) { SetMute(left, true); };
    fFreqL.OnMuteOff = [this](L) { SetMute(left, false); };
    fOwnFreqR.OnMuteOn = [this](L) { SetMute(right, true); };
    fOwnFreqR.OnMuteOff = [this](L) { SetMute(right, false); };
    fLevelL.OnPegelChange = [this](P) { SetPegel(left, static_cast<uint16_t>(fLevelL.Pegel)); };
    fOwnLevelR.OnPegelChange = [this](P) {
        SetPegel(right, static_cast<uint16_t>(fLevelR->Pegel));
    };
    fLevelL.OnMuteOn = [this](P) { SetMute(left, true); };
    fLevelL.OnMuteOff = [this](P) { SetMute(left, false); };
    fOwnLevelR.OnMuteOn = [this](P) { SetMute(right, true); };
    fOwnLevelR.OnMuteOff = [this](P) { SetMute(right, false); };
}

TFreqSweep& TInstrument::FrequencyController(TChannel c) const {
    return c == TChannel::Left ? fFreqL : *fFreqR;
}

TPegelSweep& TInstrument::LevelController(TChannel c) const {
    return c == TChannel::Left ? fLevelL : *fLevelR;
}

void TInstrument::SetFrequenz(TChannel c, int32_t f) {
    const bool left = c == TChannel::Left;
    TFrequenzGenerator& g = *fGenerator;
    (left ? fFrequenzL : fFrequenzR) = f;
    if (fFLR) (left ? fFrequenzR : fFrequenzL) = f;
    {
        // The guard gathers the setters and neueFrequenz into one restart. Its block closes before
        // the signals go out, so listeners run after the change is complete.
        const auto change = g.Change();
        if (left || fFLR) g.SetFrequenzL(f);
        if (!left || fFLR) g.SetFrequenzR(f);
        g.neueFrequenz(); // also for an unchanged value
    }
    emit FrequencyChanged(c);
    if (fFLR) emit FrequencyChanged(other(c));
}

void TInstrument::SetPegel(TChannel c, uint16_t w) {
    const bool left = c == TChannel::Left;
    TFrequenzGenerator& g = *fGenerator;
    (left ? fPegelL : fPegelR) = w;
    if (fPLR) (left ? fPegelR : fPegelL) = w;
    // The generator takes both levels in one call, so an unchained channel that is not meant gets
    // its present level back. With the chain on, both arguments are w.
    g.SetPegel(left || fPLR ? w : g.PegelL(), !left || fPLR ? w : g.PegelR());
    if (fPLR) emit LevelChanged(other(c));
    emit LevelChanged(c);
}

// Applies the value to one channel and, with the attenuator chain on, repeats it for the other
// under the same guard.
void TInstrument::SetDaempfung(TChannel c, int32_t d) {
    auto set = [this, d](TChannel k) {
        const bool left = k == TChannel::Left;
        (left ? fDaempfungL : fDaempfungR) = d;
        left ? fGenerator->SetDaempfungL(d) : fGenerator->SetDaempfungR(d);
        emit AttenuatorChanged(k);
    };
    const auto change = fGenerator->Change();
    set(c);
    if (fDLR) set(other(c));
}

// Mute has no chain of its own: it follows the level chain, fPLR, so muting one chained channel
// mutes both.
void TInstrument::SetMute(TChannel c, bool m) {
    auto set = [this, m](TChannel k) {
        const bool left = k == TChannel::Left;
        (left ? fMuteL : fMuteR) = m;
        left ? fGenerator->SetMuteL(m) : fGenerator->SetMuteR(m);
        emit MuteChanged(k);
    };
    const auto change = fGenerator->Change();
    set(c);
    if (fPLR) set(other(c));
}

void TInstrument::SetFLR(bool on) {
    // The right channel takes the left one's frequency and waveform in one restart.
    const auto change = fGenerator->Change();
    // The flag is set before route, so that an event raised while the right controller copies the
    // left one's settings already goes to both channels.
    fFLR = on;
    route(on, fFreqL, fOwnFreqR, fFreqR, fOwnFreqR.FreqTimer);
    emit ChainsChanged();
}

void TInstrument::SetPLR(bool on) {
    const auto change = fGenerator->Change();
    // Set before the mutes are compared: with the chain on, the one SetMuteL call below then
    // writes both channels.
    fPLR = on;
    route(on, fLevelL, fOwnLevelR, fLevelR, fOwnLevelR.PegelTimer);
    // The right channel's mute state is taken for both.
    if (fMuteL != fMuteR) SetMuteL(fMuteR);
    emit ChainsChanged();
}

void TInstrument::SetDLR(bool on) {
    if (on == fDLR) return;
    fDLR = on;
    // Here the right channel wins, unlike frequency and level, where the left one does. With 0 on
    // the left and 20 on the right, switching the chain on sets both to 20.
    if (fDaempfungL != fDaempfungR) SetDaempfungL(fDaempfungR);
    emit ChainsChanged();
}

// Passes on the waveform of the controller that serves c. Writing Signal or Modus into a
// controller does not reach the generator, so ApplyPreset and RemoteCommand call this after doing
// so.
void TInstrument::ModeChange(TChannel c) {
    emit FrequencyChanged(TChannel::Left);
    emit FrequencyChanged(TChannel::Right);
    TFrequenzGenerator& g = *fGenerator;
    const TFGMode mode = GeneratorMode(FrequencyController(c).Signal);
    const auto change = g.Change();
    if (c == TChannel::Left || fFLR) g.SetModusL(mode);
    if (c == TChannel::Right || fFLR) g.SetModusR(mode);
    g.neueFrequenz(); // also for an unchanged waveform
}

void TInstrument::SetPhase(int32_t degrees) {
    // A request of 200 is held at 180, and the signal carries the phase the generator then
    // reports.
    fGenerator->SetPhase(std::clamp(degrees, -180, 180));
    emit PhaseChanged(fGenerator->Phase());
}

void TInstrument::SetAttenuatorFactors(const std::array<double, 5>& factors) {
    fGenerator->DBFaktor = factors;
    // The factors are a plain member, so storing them changes nothing by itself: the signals must
    // be computed again before the restart.
    fGenerator->BerechneSignale();
    fGenerator->neueFrequenz();
}

void TInstrument::SetPowerOn(bool on) {
    // Asking for the present state does nothing, so PowerChanged is not sent twice for one change.
    if (on == fPowerON) return;
    TFrequenzGenerator& g = *fGenerator;
    if (on) {
        g.SetEnabled(true);
        // A device that did not open leaves the power off (its message is shown); a power on
        // that ran meanwhile, inside that message's event loop, has done the rest already.
        // Without a device the instrument works silently.
        if (fPowerON || (!g.enabled() && g.AudioDriver().HasDevice())) return;
        // Set before the signals below, so that listeners already find the power on, and a nested
        // call to switch on returns at once.
        fPowerON = true;
        g.FadeOut();
        {
            const auto change = g.Change();
            emit PowerLook(true);
            // Feeding the stored values back through the setters brings the generator up to date
            // with changes made while the power was off and sends every display signal again. With
            // a chain on, the left call has already copied its value to the right.
            SetPegelL(fPegelL);
            SetPegelR(fPegelR);
            SetDaempfungL(fDaempfungL);
            SetDaempfungR(fDaempfungR);
            SetFrequenzL(fFrequenzL);
            SetFrequenzR(fFrequenzR);
            emit ChainsChanged();
            SetMuteL(fMuteL);
            SetMuteR(fMuteR);
            g.neueFrequenz();
        }
        g.SetEnabled(true);
        g.FadeIn();
    } else {
        g.SetEnabled(false);
        // While the driver still reports itself open, the instrument counts as on: flag, repeat
        // and displays stay as they are.
        if (g.AudioDriver().isOpen) return;
        fPowerON = false;
        // A held step area is disabled now and gets no release: its repeat ends here.
        StopRepeat();
        emit PowerLook(false);
        // The values do not change here; the calls send AttenuatorChanged again now that fPowerON
        // is false.
        SetDaempfungL(fDaempfungL);
        SetDaempfungR(fDaempfungR);
    }
    emit PowerChanged(fPowerON);
}

// The device number changes between a switch-off and a switch-on. If the power was off before, the
// last call does nothing; if the new device does not open, the power stays off.
void TInstrument::SetDevice(int deviceID) {
    const bool power = fPowerON;
    SetPowerOn(false);
    fGenerator->AudioDriver().SetDeviceID(deviceID);
    SetPowerOn(power);
}

void TInstrument::Press(const TPushAreaInfo& a) {
    if (!Accepts(a)) return;
    if (a.marks() == TMarks::Always || (a.marks() == TMarks::InManualMode && InManualMode(a)))
        Changed = true;
    // RepeatTick comes back through here, so a timer that is already running is left alone. fHeld
    // is the area that the repeat and the wheel act on.
    if (a.repeats()) {
        fHeld = a.tag;
        if (!fRepeat.isActive()) fRepeat.start();
    }
    emit Pressed(a.tag);
    Act(a);
}

// The repeat ends even with the power off; only the signal depends on the power.
void TInstrument::Release(const TPushAreaInfo& a) {
    StopRepeat();
    if (fPowerON) emit Released(a.tag);
}

// fHeld keeps its value, so the wheel can still step the last area after its release.
void TInstrument::StopRepeat() {
    fRepeat.stop();
    fRepeatCount = 0;
}

void TInstrument::RepeatTick() {
    ++fRepeatCount;
    // The first ten ticks of 50 ms pass unused, so a held area repeats first after about 550 ms
    // and then every 50 ms. A tag of 0 means that no area has been held yet.
    if (fRepeatCount > 10 && fHeld) Press(PushAreaInfo(fHeld));
}

// Any kind other than the two frequency ones is judged by the level controller, and an area
// without a channel by the left one. With a chain on, both channels give the left controller's
// answer.
bool TInstrument::InManualMode(const TPushAreaInfo& a) const {
    const TChannel c = a.channel.value_or(TChannel::Left);
    if (a.kind == TAreaKind::FrequencyStep || a.kind == TAreaKind::FrequencyFine)
        return FrequencyController(c).Modus == TFreqSweep::fmManuell;
    return LevelController(c).Modus == TPegelSweep::pmManuell;
}

// An empty result means that the area is no on/off switch; RemoteCommand uses this to tell
// switches from steps and attenuators.
std::optional<bool> TInstrument::SwitchState(const TPushAreaInfo& a) const {
    switch (a.kind) {
    case TAreaKind::Mute:
        return a.channel == TChannel::Right ? fMuteR : fMuteL;
    case TAreaKind::FrequencyChain:
        return fFLR;
    case TAreaKind::LevelChain:
        return fPLR;
    case TAreaKind::AttenuatorChain:
        return fDLR;
    case TAreaKind::Power:
        return fPowerON;
    default:
        return std::nullopt;
    }
}

// With a chain on, the right channel's controller is the left one: a step keeps both channels'
// direction.
void TInstrument::Act(const TPushAreaInfo& a) {
    // Areas without a channel, such as the chains and the power, get the left one only to have
    // valid references; their cases do not use it.
    const TChannel c = a.channel.value_or(TChannel::Left);
    TFreqSweep& f = FrequencyController(c);
    TPegelSweep& p = LevelController(c);
    switch (a.kind) {
    case TAreaKind::FrequencyStep:
        // Only the sign of amount counts for a step, whose width is the controller's own setting.
        // The fine areas add amount itself to the current value.
        a.amount > 0 ? f.FrequenzUpTrigger() : f.FrequenzDownTrigger();
        break;
    case TAreaKind::FrequencyFine:
        f.ChangeFrequenz(Frequenz(c) + a.amount);
        break;
    case TAreaKind::LevelStep:
        a.amount > 0 ? p.PegelUpTrigger() : p.PegelDownTrigger();
        break;
    case TAreaKind::LevelFine:
        p.ChangePegel(Pegel(c) + a.amount);
        break;
    case TAreaKind::Attenuator:
        SetDaempfung(c, a.amount);
        break;
    case TAreaKind::Mute:
        SetMute(c, !Mute(c));
        break;
    case TAreaKind::FrequencyChain:
        SetFLR(!fFLR);
        break;
    case TAreaKind::LevelChain:
        SetPLR(!fPLR);
        break;
    case TAreaKind::AttenuatorChain:
        SetDLR(!fDLR);
        break;
    case TAreaKind::Power:
        SetPowerOn(!fPowerON);
        break;
    }
}

// Goes to Act directly, so unlike Press it does not set Changed, emit Pressed or start the repeat.
void TInstrument::Key(int key, bool shift, bool ctrl) {
    const TPushAreaInfo* a = PushAreaOfKey(key, shift, ctrl);
    if (a && Accepts(*a)) Act(*a);
}

void TInstrument::Wheel(int delta) {
    if (!fHeld || delta == 0) return;
    const TPushAreaInfo& held = PushAreaInfo(fHeld);
    // The sign of the held area's amount tells its direction. With an upward area held, a delta of
    // -120 picks the opposite area and 120 the held one; with a downward area held it is the other
    // way round.
    const TPushAreaInfo& a =
        PushAreaInfo((delta > 0) == (held.amount > 0) ? held.tag : OppositeTag(held));
    // Press may make the opposite area the held one, which the sign comparison allows for at the
    // next turn. Release follows at once, so a wheel step does not start repeating.
    Press(a);
    Release(a);
}

bool TInstrument::RemoteCommand(uint32_t code, int32_t lParam) {
    if (const TPushAreaInfo* a = PushAreaOfRemoteCode(code)) {
        const std::optional<bool> state = SwitchState(*a);
        // Press can only toggle, so a switch already in the wanted state is left alone: with mute
        // on, a parameter of 1 returns false and changes nothing.
        if (state && *state == (lParam > 0)) return false;
        Press(*a);
        // Only the step areas have a release; it also ends the repeat the press started.
        if (a->repeats()) Release(*a);
        return true;
    }
    // Even codes mean the left channel and odd ones the right, so 41 sets the right frequency.
    // Code 44, the phase, has no channel.
    const TChannel c = code % 2 == 0 ? TChannel::Left : TChannel::Right;
    switch (code) {
    case 40:
    case 41:
        FrequencyController(c).ChangeFrequenz(lParam);
        return true;
    case 42:
    case 43:
        LevelController(c).ChangePegel(lParam);
        return true;
    case 44:
        SetPhase(lParam);
        return true;
    case 50:
    case 51:
    case 52:
    case 53: {
        // The mode (50, 51) or the waveform (52, 53) by its list position. A negative parameter
        // leaves a remainder of 0 (valid) or a negative one, which lies outside the list: such a
        // command is ignored.
        const bool mode = code <= 51;
        // A parameter of 8 gives waveform position 2, and -6 gives 0, but -7 leaves -1 and is
        // ignored.
        const int32_t position = lParam % (mode ? 2 : 6);
        if (position < 0) return true;
        TFreqSweep& f = FrequencyController(c);
        if (mode)
            f.Modus = static_cast<TFreqSweep::TFModus>(position);
        else
            f.Signal = static_cast<TFreqSweep::TfSignal>(position);
        ModeChange(c);
        return true;
    }
    default:
        return false;
    }
}

void TInstrument::ApplyPreset(const TPresetData& p) {
    TFrequenzGenerator& g = *fGenerator;
    g.FadeOut();
    {
        // One restart for the whole preset, inside one fade.
        const auto change = g.Change();
        // The chain comes first, since it decides which controller fFreqR names in the steps
        // below.
        SetFLR(p.GeneratorChainLR);
        loadFrequencySettings(fFreqL, p.GeneratorL);
        fFreqL.ChangeFrequenz(p.GeneratorL.CurrentFrequency);
        ModeChange(TChannel::Left);
        g.SetPhase(p.Phase);
        emit PhaseChanged(g.Phase());
        // With the frequency chain on, the right channel's controller is the left one: these
        // replace the left ones.
        loadFrequencySettings(*fFreqR, p.GeneratorR);
        fFreqR->ChangeFrequenz(p.GeneratorR.CurrentFrequency);
        // The right controller, idle meanwhile, takes them too, as the chain's switch-on would
        // have given them: it shows them once the chain goes off.
        if (&fOwnFreqR != fFreqR) {
            loadFrequencySettings(fOwnFreqR, p.GeneratorR);
            // Assigned directly and not through ChangeFrequenz, so the idle controller sends no
            // change of its own.
            fOwnFreqR.Frequenz = fFreqR->Frequenz;
            fOwnFreqR.Richtung = fFreqR->Richtung;
        }
        ModeChange(TChannel::Right);
        // The order works for each old and new chain state. If the chain was on and goes off with
        // 0 and 20 in the preset, both channels first get 0, then the right one alone gets 20; if
        // it goes on, the last call gives both 20.
        SetDaempfungL(p.dBl);
        SetDLR(p.AttenuatorChainLR);
        SetDaempfungR(p.dBr);
        // Must precede the levels and mutes, as it decides which controller fLevelR names and
        // whether the mutes are shared.
        SetPLR(p.LevelChainLR);
        loadLevelSettings(fLevelL, p.LevelL);
        fLevelL.ChangePegel(p.LevelL.CurrentLevel);
        loadLevelSettings(*fLevelR, p.LevelR);
        SetMuteL(p.LevelL.Mute);
        // With the level chain on, this second call decides for both channels: left muted and
        // right not muted leaves both unmuted.
        SetMuteR(p.LevelR.Mute);
        fLevelR->ChangePegel(p.LevelR.CurrentLevel);
        if (&fOwnLevelR != fLevelR) {
            loadLevelSettings(fOwnLevelR, p.LevelR);
            fOwnLevelR.Pegel = fLevelR->Pegel;
            fOwnLevelR.Richtung = fLevelR->Richtung;
        }
    }
    g.FadeIn();
}

// With a chain on, fFreqR or fLevelR is the left controller, so both halves of the preset hold the
// same sweep settings, and ApplyPreset, where the right half replaces the left, loses nothing.
TPresetData TInstrument::CollectPreset() const {
    TPresetData p;
    p.GeneratorChainLR = fFLR;
    p.GeneratorL = saveFrequencySettings(fFreqL, fFrequenzL);
    p.Phase = fGenerator->Phase();
    p.GeneratorR = saveFrequencySettings(*fFreqR, fFrequenzR);
    p.dBl = fDaempfungL;
    p.AttenuatorChainLR = fDLR;
    p.dBr = fDaempfungR;
    p.LevelChainLR = fPLR;
    p.LevelL = saveLevelSettings(fLevelL, fPegelL, fMuteL);
    p.LevelR = saveLevelSettings(*fLevelR, fPegelR, fMuteR);
    return p;
}
