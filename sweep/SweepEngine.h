#pragma once

#include "sweep/StepTimer.h"

#include <cstdint>
#include <functional>

// What both controllers name alike. The ordinals are stored in presets, sent by remote commands
// and used as list positions; presets write any 8-bit value.
struct TSweep {
    enum TEndeModus : uint8_t { emNeu, emAnhalten, emUmkehren, emStumm };
    enum TRichtung : uint8_t { rUp, rDown };
    // With emStumm at a limit: whether OnMuteOn sees the value before or after it is put on the
    // limit.
    enum class TMuteOrder { MuteThenClamp, ClampThenMute };
};

// One controller's sweep: a value moved by hand or on its own timer between two limits, the end
// mode and the mute latch. Policy (sweep/SweepPolicies.h) gives the units, the step arithmetic,
// the defaults and the mute order; Sender is the controller that the notifications pass. The
// controller gives the value, the limits, the change notification and the timer their own names.
template <class Policy, class Sender> class TSweepEngine : public Policy {
public:
    using TNotify = std::function<void(Sender* sender)>;
    using TModus = typename Policy::TModus;
    using TSchrittweite = typename Policy::TSchrittweite;

    TModus Modus = Policy::Manual;
    int32_t Wert = Policy::DefaultWert; // step size in the unit of Schrittweite
    TSchrittweite Schrittweite = Policy::DefaultUnit;
    TSweep::TEndeModus EndeModus = TSweep::emAnhalten;
    TSweep::TRichtung Richtung = TSweep::rUp;

    // Optional, called synchronously with the controller as sender; unset ones are skipped.
    TNotify OnMuteOn;
    TNotify OnMuteOff;

    void StepUp() {
        Value = Policy::Up(Schrittweite, Value, Wert);
        ApplyLimits();
        notify(OnChange);
    }
    void StepDown() {
        Value = Policy::Down(Schrittweite, Value, Wert);
        ApplyLimits();
        notify(OnChange);
    }
    void ApplyLimits();
    // Takes over D's settings, value and direction (not the mute latch); D may be this one.
    void CopySetupValues(const Sender& D);

    // The latch: OnMuteOn has been sent and no trigger has cleared it since.
    bool GetMuteSend() const { return MuteSend; }

protected:
    TSweepEngine() = default;

    void Change(int32_t value) {
        Value = value;
        ApplyLimits();
        notify(OnChange);
    }
    void UpTrigger() { trigger(TSweep::rUp); }
    void DownTrigger() { trigger(TSweep::rDown); }
    void Tick() {
        if (Modus != Policy::Stepped) return;
        if (Richtung == TSweep::rUp)
            StepUp();
        else if (Richtung == TSweep::rDown)
            StepDown();
    }
    void notify(const TNotify& n) {
        if (n) n(static_cast<Sender*>(this));
    }

    int32_t Lower = Policy::DefaultLower;
    int32_t Upper = Policy::DefaultUpper;
    int32_t Value = Policy::DefaultValue;
    TNotify OnChange;
    TStepTimer Timer{[this] { Tick(); }};

private:
    void trigger(TSweep::TRichtung to);
    void muteAt(int32_t limit);

    bool MuteSend = false;
};

template <class Policy, class Sender> void TSweepEngine<Policy, Sender>::ApplyLimits() {
    auto toggle = [this] { Richtung = Richtung == TSweep::rUp ? TSweep::rDown : TSweep::rUp; };
    // The lower limit first, then the upper one against the possibly changed value.
    switch (EndeModus) {
    case TSweep::emNeu:
        if (Value < Lower) Value = Upper;
        if (Value > Upper) Value = Lower;
        break;
    case TSweep::emAnhalten:
        if (Value < Lower) Value = Lower;
        if (Value > Upper) Value = Upper;
        break;
    case TSweep::emUmkehren:
        if (Value < Lower) {
            Value = Lower;
            toggle();
        }
        if (Value > Upper) {
            Value = Upper;
            toggle();
        }
        break;
    case TSweep::emStumm: // also at a value equal to a limit
        if (Value <= Lower) muteAt(Lower);
        if (Value >= Upper) muteAt(Upper);
        break;
    default:
        break; // no limits for an end mode outside the list
    }
}

template <class Policy, class Sender> void TSweepEngine<Policy, Sender>::muteAt(int32_t limit) {
    auto muteOnOnce = [this] {
        if (MuteSend || !OnMuteOn) return;
        OnMuteOn(static_cast<Sender*>(this));
        MuteSend = true;
    };
    if constexpr (Policy::MuteOrder == TSweep::TMuteOrder::MuteThenClamp) {
        muteOnOnce();
        Value = limit;
    } else {
        Value = limit;
        muteOnOnce();
    }
}

template <class Policy, class Sender>
void TSweepEngine<Policy, Sender>::trigger(TSweep::TRichtung to) {
    const bool up = to == TSweep::rUp;
    auto step = [this, up] { up ? StepUp() : StepDown(); };
    Richtung = to;
    if (Modus == Policy::Manual) {
        step();
    } else if (Modus == Policy::Stepped) {
        switch (EndeModus) {
        case TSweep::emAnhalten: // restart the sweep from the limit it leaves
            Change(up ? Lower : Upper);
            break;
        case TSweep::emStumm:
            Change(up ? Lower : Upper);
            notify(OnMuteOff);
            break;
        case TSweep::emNeu:
        case TSweep::emUmkehren:
            step();
            break;
        default:
            break;
        }
    }
    MuteSend = false;
}

template <class Policy, class Sender>
void TSweepEngine<Policy, Sender>::CopySetupValues(const Sender& D) {
    const TSweepEngine& d = D;
    Modus = d.Modus;
    Wert = d.Wert;
    Schrittweite = d.Schrittweite;
    Lower = d.Lower;
    Upper = d.Upper;
    EndeModus = d.EndeModus;
    Value = d.Value;
    Richtung = d.Richtung;
    Timer.SetInterval(d.Timer.Interval());
    ApplyLimits();
    notify(OnChange);
}
