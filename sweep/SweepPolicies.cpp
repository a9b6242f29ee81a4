/*
 * Turns a step unit and a step size into the next frequency or level; a caller passes in the
 * current value and stores the result itself. Percent and per mil share RelativeStep, the other
 * units compute in double, and computed results end in ToInt32, so extreme sizes saturate. Sweep
 * limits play no part here, so a result may lie past them.
 */
#include "sweep/SweepPolicies.h"

#include "sweep/SweepMath.h"

int32_t TFreqPolicy::Up(TSchrittweite unit, int32_t Frequenz, int32_t Wert) {
    const double F = Frequenz;
    switch (unit) {
    case swProzent:
    case swPromille:
        return RelativeStep(true, Frequenz, Wert, unit == swProzent ? 100 : 1000, 1.0);
    // Just intonation; the step size multiplies the ratio.
    case swHalbton:
        // With Wert 2, 1000 gives 1066.67 * 2 = 2133.3, so 2133.
        return ToInt32(RoundHalfEven((16 * F / 15) * Wert));
    case swGanzton:
        return ToInt32(RoundHalfEven((9 * F / 8) * Wert));
    case swTerz:
        return ToInt32(RoundHalfEven((5 * F / 4) * Wert));
    case swQuinte:
        return ToInt32(RoundHalfEven((3 * F / 2) * Wert));
    case swOktave:
        // A product of whole numbers needs no rounding.
        return ToInt32(F * 2 * Wert);
    default:
        return ToInt32(F + Wert); // swfest and anything a preset wrote
    }
}

int32_t TFreqPolicy::Down(TSchrittweite unit, int32_t Frequenz, int32_t Wert) {
    const double F = Frequenz;
    const double W = Wert;
    switch (unit) {
    case swProzent:
    case swPromille:
        return RelativeStep(false, Frequenz, Wert, unit == swProzent ? 100 : 1000, 1.0);
    case swHalbton:
        // Wert 0 divides by zero: a positive F gives infinity, which saturates, and 0 / 0 gives
        // NaN, which becomes 0.
        return ToInt32(RoundHalfEven(F / ((16.0 / 15.0) * W)));
    case swGanzton:
        return ToInt32(RoundHalfEven(F / (1.125 * W)));
    case swTerz:
        return ToInt32(RoundHalfEven(F / (1.25 * W)));
    case swQuinte:
        return ToInt32(RoundHalfEven(F / (1.5 * W)));
    case swOktave:
        return ToInt32(RoundHalfEven(F / (2 * W)));
    default:
        return ToInt32(F - W);
    }
}

namespace {
// The smallest step in the percent and per-mil units: 1 % of full scale.
constexpr double MinimumStep = 655.35;

// W percent of full scale.
double FixedStep(int32_t W) {
    // The 64-bit product cannot overflow. 10 gives 6553.5, which rounds to the even 6554; 1 gives
    // 655.
    return RoundHalfEven(static_cast<double>(static_cast<int64_t>(W) * 65535) / 100);
}
} // namespace

int32_t TPegelPolicy::Up(TSchrittweite unit, int32_t Pegel, int32_t Wert) {
    switch (unit) {
    case swfest:
        return ToInt32(Pegel + FixedStep(Wert));
    case swProzent:
    case swPromille:
        return RelativeStep(true, Pegel, Wert, unit == swProzent ? 100 : 1000, MinimumStep);
    default:
        return Pegel; // a unit outside the list does not step
    }
}

int32_t TPegelPolicy::Down(TSchrittweite unit, int32_t Pegel, int32_t Wert) {
    switch (unit) {
    case swfest:
        return ToInt32(Pegel - FixedStep(Wert));
    case swProzent:
    case swPromille:
        return RelativeStep(false, Pegel, Wert, unit == swProzent ? 100 : 1000, MinimumStep);
    default:
        return Pegel;
    }
}
