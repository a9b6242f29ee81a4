#pragma once

#include "engine/FrequenzGenerator.h"
#include "instrument/PushAreas.h"
#include "sweep/Sweeps.h"

#include <QObject>
#include <QTimer>
#include <memory>
#include <optional>

struct TPresetData;

// The instrument without its window: the power, both channels (frequency, level word,
// attenuator, mute), the three L=R chains with the routing of the controllers, the tone
// generator, the push areas' actions with their auto-repeat, the remote codes and the presets.
// Every way of operating the instrument ends in its writers; the signals tell the view what to
// show again.
class TInstrument : public QObject {
    Q_OBJECT

public:
    // The controllers belong to the caller (on the front panel they are its settings windows)
    // and outlive the instrument's use.
    TInstrument(std::unique_ptr<TFrequenzGenerator> generator, TFreqSweep& frequencyL,
                TFreqSweep& frequencyR, TPegelSweep& levelL, TPegelSweep& levelR);
    ~TInstrument() override;

    TFrequenzGenerator& Generator() { return *fGenerator; }
    const TFrequenzGenerator& Generator() const { return *fGenerator; }
    bool HasGenerator() const { return fGenerator != nullptr; }
    // The close step: the generator and its device go; nothing reaches the instrument after.
    void ReleaseGenerator();

    // The controllers' notifications from now on reach the writers.
    void ConnectControllers();

    bool PowerOn() const { return fPowerON; }
    void SetPowerOn(bool on);
    // Switches the power off, takes the device (-1: none) and restores the power.
    void SetDevice(int deviceID);

    int32_t Frequenz(TChannel c) const { return c == TChannel::Left ? fFrequenzL : fFrequenzR; }
    void SetFrequenz(TChannel c, int32_t f);
    uint16_t Pegel(TChannel c) const { return c == TChannel::Left ? fPegelL : fPegelR; }
    void SetPegel(TChannel c, uint16_t w);
    int32_t Daempfung(TChannel c) const { return c == TChannel::Left ? fDaempfungL : fDaempfungR; }
    void SetDaempfung(TChannel c, int32_t d);
    bool Mute(TChannel c) const { return c == TChannel::Left ? fMuteL : fMuteR; }
    void SetMute(TChannel c, bool m);

    int32_t FrequenzL() const { return fFrequenzL; }
    int32_t FrequenzR() const { return fFrequenzR; }
    void SetFrequenzL(int32_t f) { SetFrequenz(TChannel::Left, f); }
    void SetFrequenzR(int32_t f) { SetFrequenz(TChannel::Right, f); }
    uint16_t PegelL() const { return fPegelL; }
    uint16_t PegelR() const { return fPegelR; }
    void SetPegelL(uint16_t w) { SetPegel(TChannel::Left, w); }
    void SetPegelR(uint16_t w) { SetPegel(TChannel::Right, w); }
    int32_t DaempfungL() const { return fDaempfungL; }
    int32_t DaempfungR() const { return fDaempfungR; }
    void SetDaempfungL(int32_t d) { SetDaempfung(TChannel::Left, d); }
    void SetDaempfungR(int32_t d) { SetDaempfung(TChannel::Right, d); }
    bool MuteL() const { return fMuteL; }
    bool MuteR() const { return fMuteR; }
    void SetMuteL(bool m) { SetMute(TChannel::Left, m); }
    void SetMuteR(bool m) { SetMute(TChannel::Right, m); }

    bool FLR() const { return fFLR; }
    bool PLR() const { return fPLR; }
    bool DLR() const { return fDLR; }
    void SetFLR(bool on);
    void SetPLR(bool on);
    void SetDLR(bool on);

    // The controller that serves the channel now: for the right channel the left one while its
    // chain is on.
    TFreqSweep& FrequencyController(TChannel c) const;
    TPegelSweep& LevelController(TChannel c) const;
    // The controller's waveform to the generator; both channels' while the frequency chain is on.
    void ModeChange(TChannel c);
    // The attenuator's calibration: the tables computed again and heard at once.
    void SetAttenuatorFactors(const std::array<double, 5>& factors);
    int32_t Phase() const { return fGenerator->Phase(); }
    void SetPhase(int32_t degrees); // taken within -180 ... 180

    // The preset was modified since it was loaded or saved.
    bool Changed = false;

    // ---- Push areas: the mouse, the keys, the wheel and the remote codes -------------------
    // Whether the area does anything now: with the power off only the power area does.
    bool Accepts(const TPushAreaInfo& a) const { return fPowerON || a.kind == TAreaKind::Power; }
    // A press marks the preset changed as the area's row says, starts the repeat of a step area
    // and acts; Pressed comes first, so that its lamp is lit while the action may hold the
    // thread for a fade.
    void Press(const TPushAreaInfo& a);
    // The release of a step area: its repeat ends.
    void Release(const TPushAreaInfo& a);
    // What the area does (its key does the same, without the mark or the repeat).
    void Act(const TPushAreaInfo& a);
    bool InManualMode(const TPushAreaInfo& a) const; // the area's controller steps by hand
    // The state that a switch area toggles; none for the other areas.
    std::optional<bool> SwitchState(const TPushAreaInfo& a) const;
    // A key: the action of its area.
    void Key(int key, bool shift, bool ctrl);
    // The wheel repeats the step area pressed last, in the direction turned.
    void Wheel(int delta);
    int HeldTag() const { return fHeld; } // the step area pressed last; 0 for none
    // The auto-repeat: every 50 ms while a step area is held, pressing again after 10 ticks.
    QTimer& RepeatTimer() { return fRepeat; }
    int RepeatCount() const { return fRepeatCount; }
    void RepeatTick();
    void StopRepeat();

    // A remote command (code, parameter) for the instrument: a push area's code presses it
    // (a switch only when the parameter asks for the other state, > 0 for on), the value codes
    // set the controllers, the phase and the waveforms. False when nothing was done: the switch
    // already was so, or the code is not the instrument's.
    bool RemoteCommand(uint32_t code, int32_t lParam);

    // ---- Presets ------------------------------------------------------------------------------
    // The whole instrument in the fixed order of the loader, inside one fade and one restart.
    void ApplyPreset(const TPresetData& preset);
    // The instrument's part of a preset (the modulator's is left at its defaults).
    TPresetData CollectPreset() const;

signals:
    // The power's look: at power on before the values are shown again, at power off once the
    // output is closed.
    void PowerLook(bool on);
    // A power switch that took place, at its end.
    void PowerChanged(bool on);
    // What the channel's display shows: its frequency or waveform, its level, its attenuator
    // step, its mute.
    void FrequencyChanged(TChannel c);
    void LevelChanged(TChannel c);
    void AttenuatorChanged(TChannel c);
    void MuteChanged(TChannel c);
    void ChainsChanged();
    void PhaseChanged(int32_t degrees);
    // A push area was pressed or released; its lamp follows.
    void Pressed(int tag);
    void Released(int tag);

private:
    std::unique_ptr<TFrequenzGenerator> fGenerator;
    TFreqSweep& fFreqL;
    TFreqSweep& fOwnFreqR; // the right channel's own controller
    TFreqSweep* fFreqR;    // the one that serves it now
    TPegelSweep& fLevelL;
    TPegelSweep& fOwnLevelR;
    TPegelSweep* fLevelR;

    bool fPowerON = false;
    int32_t fFrequenzL = 0, fFrequenzR = 0;
    uint16_t fPegelL = 0, fPegelR = 0;
    int32_t fDaempfungL = 0, fDaempfungR = 0;
    bool fMuteL = false, fMuteR = false;
    bool fFLR = false, fPLR = false, fDLR = false;

    QTimer fRepeat;
    int fRepeatCount = 0;
    int fHeld = 0;
};

// The remote codes that the modulator panel takes.
constexpr bool IsModulatorRemoteCode(uint32_t code) {
    return (code >= 34 && code <= 39) || (code >= 45 && code <= 49);
}

// Maps the controller's waveform list onto the tone generator's.
TFGMode GeneratorMode(TFreqSweep::TfSignal signal);

// The attenuator's steps in dB, in the order of their push areas and lamps.
inline constexpr std::array<int32_t, 6> AttenuatorSteps = {0, -3, -6, -10, -20, -30};
