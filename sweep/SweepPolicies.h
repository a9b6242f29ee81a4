#pragma once

#include "sweep/SweepEngine.h"

// What sets the frequency and the level sweep apart: units, defaults, step arithmetic and the
// order of mute and clamp at a limit with emStumm.

struct TFreqPolicy : TSweep {
    enum TFModus : uint8_t { fmManuell, fmAutomatisch };
    enum TFSchrittweite : uint8_t {
        swfest,
        swProzent,
        swPromille,
        swHalbton,
        swGanzton,
        swTerz,
        swQuinte,
        swOktave
    };
    using TFEndeModus = TEndeModus;
    using TfRichtung = TRichtung;

    using TModus = TFModus;
    using TSchrittweite = TFSchrittweite;
    static constexpr TModus Manual = fmManuell, Stepped = fmAutomatisch;
    static constexpr TSchrittweite DefaultUnit = swProzent;
    static constexpr int32_t DefaultWert = 1, DefaultLower = 1, DefaultUpper = 20000,
                             DefaultValue = 1000;
    // The front panel is told to mute while the frequency is still past the limit.
    static constexpr TMuteOrder MuteOrder = TMuteOrder::MuteThenClamp;

    // One step from F by W Hz, percent, per mil or musical interval; a unit outside the list
    // steps in fixed Hz.
    static int32_t Up(TSchrittweite unit, int32_t F, int32_t W);
    static int32_t Down(TSchrittweite unit, int32_t F, int32_t W);
};

struct TPegelPolicy : TSweep {
    enum TPModus : uint8_t { pmManuell, pmAutomatisch };
    enum TPSchrittweite : uint8_t { swfest, swProzent, swPromille };
    using TPEndeModus = TEndeModus;
    using TPRichtung = TRichtung;

    using TModus = TPModus;
    using TSchrittweite = TPSchrittweite;
    static constexpr TModus Manual = pmManuell, Stepped = pmAutomatisch;
    static constexpr TSchrittweite DefaultUnit = swfest;
    static constexpr int32_t DefaultWert = 10, DefaultLower = 0, DefaultUpper = 65535,
                             DefaultValue = 1000;
    // The level is put on the limit before the front panel is told to mute.
    static constexpr TMuteOrder MuteOrder = TMuteOrder::ClampThenMute;

    // One step from P by W percent of full scale, percent or per mil of P; a unit outside the
    // list does not step.
    static int32_t Up(TSchrittweite unit, int32_t P, int32_t W);
    static int32_t Down(TSchrittweite unit, int32_t P, int32_t W);
};
