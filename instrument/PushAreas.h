#pragma once
// The front panel's push areas, tags 1 to 34: what each one does and every way to reach it.

#include "engine/FrequenzGenerator.h"

#include <Qt>
#include <array>
#include <cstdint>
#include <optional>

enum class TAreaKind {
    FrequencyStep, // the frequency controller's up or down trigger
    FrequencyFine, // the channel's frequency plus or minus 1 Hz
    LevelStep,     // the level controller's up or down trigger
    LevelFine,     // the channel's level word plus or minus 66, shown as 0.1 %
    Attenuator,
    Mute,
    FrequencyChain,
    LevelChain,
    AttenuatorChain,
    Power,
};

// When a press marks the preset changed, judged before it acts; the step areas only while their
// controller steps by hand.
enum class TMarks { Never, Always, InManualMode };

struct TPushAreaInfo {
    int tag;
    TAreaKind kind;
    std::optional<TChannel> channel; // none for the chains and the power
    int amount;     // up (> 0) or down (< 0) and by how much; an attenuator step's dB
    int remoteCode; // the remote command that presses it
    int key;        // the key that does the same: Shift for the right channel, Ctrl for fine steps
    const char* hint;
    const char* englishHint;

    constexpr bool isFine() const {
        return kind == TAreaKind::FrequencyFine || kind == TAreaKind::LevelFine;
    }
    // Held, it repeats; it has a release and a lamp, and the wheel steps it and its opposite.
    constexpr bool repeats() const {
        return kind == TAreaKind::FrequencyStep || kind == TAreaKind::LevelStep || isFine();
    }
    constexpr TMarks marks() const {
        return repeats()                  ? TMarks::InManualMode
               : kind == TAreaKind::Power ? TMarks::Never
                                          : TMarks::Always;
    }
    constexpr bool takesKey(int k, bool shift, bool ctrl) const {
        if (k != key || (channel && (*channel == TChannel::Right) != shift)) return false;
        return !repeats() || ctrl == isFine();
    }
};

namespace PushAreaRows {
using K = TAreaKind;
inline constexpr std::optional<TChannel> L = TChannel::Left, R = TChannel::Right, NoChannel;

inline constexpr std::array<TPushAreaInfo, 34> Table{{
    {1, K::FrequencyStep, L, +1, 0, Qt::Key_Up, "Aufwärts", "Frequency up"},
    {2, K::FrequencyStep, L, -1, 1, Qt::Key_Down, "Abwärts", "Frequency down"},
    {3, K::FrequencyStep, R, +1, 2, Qt::Key_Up, "Aufwärts", "Frequency up"},
    {4, K::FrequencyStep, R, -1, 3, Qt::Key_Down, "Abwärts", "Frequency down"},
    {5, K::Attenuator, L, 0, 18, Qt::Key_A, "Abschwächer Links 0dB", "Attenuator Left 0dB"},
    {6, K::Attenuator, L, -3, 19, Qt::Key_S, "Abschwächer Links -3dB", "Attenuator Left -3dB"},
    {7, K::Attenuator, L, -6, 20, Qt::Key_D, "Abschwächer Links -6dB", "Attenuator Left -6dB"},
    {8, K::Attenuator, L, -10, 21, Qt::Key_F, "Abschwächer Links -10dB", "Attenuator Left -10dB"},
    {9, K::Attenuator, L, -20, 22, Qt::Key_G, "Abschwächer Links -20dB", "Attenuator Left -20dB"},
    {10, K::Attenuator, L, -30, 23, Qt::Key_H, "Abschwächer Links -30dB", "Attenuator Left -30dB"},
    {11, K::Attenuator, R, 0, 25, Qt::Key_A, "Abschwächer Rechts 0dB", "Attenuator Right 0dB"},
    {12, K::Attenuator, R, -3, 26, Qt::Key_S, "Abschwächer Rechts -3dB", "Attenuator Right -3dB"},
    {13, K::Attenuator, R, -6, 27, Qt::Key_D, "Abschwächer Rechts -6dB", "Attenuator Right -6dB"},
    {14, K::Attenuator, R, -10, 28, Qt::Key_F, "Abschwächer Rechts -10dB",
     "Attenuator Right -10dB"},
    {15, K::Attenuator, R, -20, 29, Qt::Key_G, "Abschwächer Rechts -20dB",
     "Attenuator Right -20dB"},
    {16, K::Attenuator, R, -30, 30, Qt::Key_H, "Abschwächer Rechts -30dB",
     "Attenuator Right -30dB"},
    {17, K::Mute, L, 0, 24, Qt::Key_M, "Stummschaltung Links", "Mute Left"},
    {18, K::Mute, R, 0, 31, Qt::Key_M, "Stummschaltung Rechts", "Mute Right"},
    {19, K::FrequencyFine, L, +1, 4, Qt::Key_Up, "Aufwärts 1Hz", "+1Hz"},
    {20, K::FrequencyFine, L, -1, 5, Qt::Key_Down, "Abwärts 1Hz", "-1Hz"},
    {21, K::FrequencyFine, R, +1, 6, Qt::Key_Up, "Aufwärts 1Hz", "+1Hz"},
    {22, K::FrequencyFine, R, -1, 7, Qt::Key_Down, "Abwärts 1Hz", "-1Hz"},
    {23, K::LevelStep, L, +1, 9, Qt::Key_Right, "Aufwärts", "Level up"},
    {24, K::LevelStep, L, -1, 10, Qt::Key_Left, "Abwärts", "Level down"},
    {25, K::LevelStep, R, +1, 11, Qt::Key_Right, "Aufwärts", "Level up"},
    {26, K::LevelStep, R, -1, 12, Qt::Key_Left, "Abwärts", "Level down"},
    {27, K::LevelFine, L, +66, 13, Qt::Key_Right, "Aufwärts 0,1%", "+0,1%"},
    {28, K::LevelFine, L, -66, 14, Qt::Key_Left, "Abwärts 0,1%", "-0,1%"},
    {29, K::LevelFine, R, +66, 15, Qt::Key_Right, "Aufwärts 0,1%", "+0,1%"},
    {30, K::LevelFine, R, -66, 16, Qt::Key_Left, "Abwärts 0,1%", "-0,1%"},
    {31, K::FrequencyChain, NoChannel, 0, 8, Qt::Key_Q, "Frequenz Links = Frequenz Rechts",
     "Frequency Left=Frequency Right"},
    {32, K::LevelChain, NoChannel, 0, 17, Qt::Key_E, "Pegel Links = Pegel Rechts",
     "Level Left=Right"},
    {33, K::AttenuatorChain, NoChannel, 0, 32, Qt::Key_W, "Dämpfung Links = Dämpfung Rechts",
     "Attenuator Left=Right"},
    {34, K::Power, NoChannel, 0, 33, Qt::Key_P, "Power Ein/Aus", "Power ON/OFF"},
}};

constexpr bool inTagOrder() {
    for (size_t i = 0; i < Table.size(); ++i)
        if (Table[i].tag != int(i) + 1) return false;
    return true;
}
static_assert(inTagOrder(), "the lookup by tag reads the row at tag - 1");
} // namespace PushAreaRows

inline constexpr const auto& PushAreaTable = PushAreaRows::Table;

// The row of a tag from 1 to 34.
constexpr const TPushAreaInfo& PushAreaInfo(int tag) {
    return PushAreaTable[size_t(tag - 1)];
}

// The tag of the area of that kind and channel that moves by `amount`; 0 if there is none.
constexpr int PushAreaTag(TAreaKind kind, std::optional<TChannel> channel, int amount) {
    for (const TPushAreaInfo& a : PushAreaTable)
        if (a.kind == kind && a.channel == channel && a.amount == amount) return a.tag;
    return 0;
}

// The area that a remote command presses, or none.
constexpr const TPushAreaInfo* PushAreaOfRemoteCode(uint32_t code) {
    for (const TPushAreaInfo& a : PushAreaTable)
        if (uint32_t(a.remoteCode) == code) return &a;
    return nullptr;
}

// The area whose action a key does, or none.
constexpr const TPushAreaInfo* PushAreaOfKey(int key, bool shift, bool ctrl) {
    for (const TPushAreaInfo& a : PushAreaTable)
        if (a.takesKey(key, shift, ctrl)) return &a;
    return nullptr;
}

// The other area of a repeating area's pair: the same steps in the other direction.
constexpr int OppositeTag(const TPushAreaInfo& a) {
    return PushAreaTag(a.kind, a.channel, -a.amount);
}
