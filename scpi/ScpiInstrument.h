#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

// Every value the SCPI tree reads and writes, in the instrument's own units: Hz, level words,
// dB, degrees, ms, units of 100 ms, enumeration ordinals and 0 / 1.
enum class TScpiSetting : uint8_t {
    Power,
    Output, // 1 sounds, 0 muted
    Frequency,
    FrequencyMode, // TFModus
    Function,      // TfSignal
    Phase,
    Level, // level word
    Attenuation,
    LevelMode, // TPModus
    FrequencyCouple,
    LevelCouple,
    AttenuationCouple,
    FrequencyStep,
    FrequencyStepUnit, // TFSchrittweite
    FrequencyStepTime, // ms
    FrequencyLower,
    FrequencyUpper,
    FrequencyEnd,       // TFEndeModus
    FrequencyDirection, // TfRichtung
    LevelStep,
    LevelStepUnit, // TPSchrittweite
    LevelStepTime, // ms
    LevelLower,    // level word
    LevelUpper,
    LevelEnd,
    LevelDirection,
    ModulatorDisplay,
    ModulatorFM,
    ModulatorAM,
    ModulatorNoise,
    ModulatorLfo,    // TLFOMode
    ModulatorPeriod, // units of 100 ms
    ModulatorUpper,  // Fo
    ModulatorLower,  // Fu
    ModulatorDepth,  // AM %
    ModulatorState,  // read only: 0 stopped, 1 playing once, 2 looping
    SoftChange,
    HighResolution,
};

enum class TScpiAction : uint8_t { ModulatorStart, ModulatorStop, ModulatorLoop };

// What the SCPI commands drive. Channel 0 is left, 1 right. The calls that change something
// return 0, or the error number when the instrument refuses it now (nothing changed then).
class TScpiInstrument {
public:
    virtual ~TScpiInstrument() = default;

    virtual int32_t Get(TScpiSetting setting, int channel) const = 0;
    virtual int Set(TScpiSetting setting, int channel, int32_t value) = 0;
    virtual int Act(TScpiAction action) = 0;
    // The state a missing preset gives.
    virtual void Reset() = 0;

    // The preset list's names; the one chosen; choosing one; saving under a plain name (no
    // folder, checked by the caller) in the presets folder.
    virtual QStringList Presets() const = 0;
    virtual QString CurrentPreset() const = 0;
    virtual int LoadPreset(const QString& name) = 0;
    virtual int StorePreset(const QString& name) = 0;

    virtual QStringList Devices() const = 0;
    virtual QString Device() const = 0;
    virtual int SetDevice(const QString& name) = 0;

    // Whether everything told so far is audible, asked again until it is; an empty function
    // when there is nothing to wait for.
    virtual std::function<bool()> SoundMark() = 0;
};
