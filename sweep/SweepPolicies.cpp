#include "sweep/SweepPolicies.h"

#include "common/Rounding.h"
#include "sweep/SweepMath.h"

int32_t TFreqPolicy::Up(TSchrittweite unit, int32_t Frequenz, int32_t Wert) {
    const double F = Frequenz;
    const double FW = static_cast<double>(static_cast<int64_t>(Frequenz) * Wert);
    switch (unit) {
    case swProzent:
    case swPromille: {
        double b = FW / (unit == swProzent ? 100 : 1000);
        if (b < 1.0) b = 1.0;
        return ToInt32(RoundHalfEven(F + b));
    }
    // Just intonation; the step size multiplies the ratio.
    case swHalbton:
        return ToInt32(RoundHalfEven((16 * F / 15) * Wert));
    case swGanzton:
        return ToInt32(RoundHalfEven((9 * F / 8) * Wert));
    case swTerz:
        return ToInt32(RoundHalfEven((5 * F / 4) * Wert));
    case swQuinte:
        return ToInt32(RoundHalfEven((3 * F / 2) * Wert));
    case swOktave:
        return ToInt32(F * 2 * Wert);
    default:
        return ToInt32(F + Wert); // swfest and anything a preset wrote
    }
}

int32_t TFreqPolicy::Down(TSchrittweite unit, int32_t Frequenz, int32_t Wert) {
    const double F = Frequenz;
    const double W = Wert;
    const double FW = static_cast<double>(static_cast<int64_t>(Frequenz) * Wert);
    switch (unit) {
    case swProzent:
    case swPromille: {
        // The inverse of the step up: from F * (1 + W/100) one step down returns to F.
        double b = FW / (W + (unit == swProzent ? 100 : 1000));
        if (b < 1.0) b = 1.0;
        return ToInt32(RoundHalfEven(F - b));
    }
    case swHalbton:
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
} // namespace

int32_t TPegelPolicy::Up(TSchrittweite unit, int32_t Pegel, int32_t Wert) {
    const double P = Pegel;
    const double PW = static_cast<double>(static_cast<int64_t>(Pegel) * Wert);
    switch (unit) {
    case swfest:
        return ToInt32(
            P + RoundHalfEven(static_cast<double>(static_cast<int64_t>(Wert) * 65535) / 100));
    case swProzent:
    case swPromille: {
        double a = PW / (unit == swProzent ? 100 : 1000);
        if (a < MinimumStep) a = MinimumStep;
        return ToInt32(RoundHalfEven(P + a));
    }
    default:
        return Pegel; // a unit outside the list does not step
    }
}

int32_t TPegelPolicy::Down(TSchrittweite unit, int32_t Pegel, int32_t Wert) {
    const double P = Pegel;
    const double W = Wert;
    const double PW = static_cast<double>(static_cast<int64_t>(Pegel) * Wert);
    switch (unit) {
    case swfest:
        return ToInt32(
            P - RoundHalfEven(static_cast<double>(static_cast<int64_t>(Wert) * 65535) / 100));
    case swProzent:
    case swPromille: {
        // The inverse of the step up (before rounding and the minimum).
        double a = PW / (W + (unit == swProzent ? 100 : 1000));
        if (a < MinimumStep) a = MinimumStep;
        return ToInt32(RoundHalfEven(P - a));
    }
    default:
        return Pegel;
    }
}
