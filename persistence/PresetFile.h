#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>

// The contents of a preset file ("*.pst", also "CurrentSettings.ini"), one field per key, with the
// key's default. Numbers are kept as read; the keys stored as enumeration ordinals keep only the
// low 8 bits. The front panel maps these fields onto its model and controllers.

// Section "GeneratorL" (without its "ChainLR") or "GeneratorR".
struct TPresetGenerator {
    uint8_t Mode = 0;   // TFModus
    uint8_t Signal = 0; // TfSignal
    int32_t LowestFrequency = 1;
    int32_t HighestFrequency = 20000;
    int32_t StepWidth = 10;
    uint8_t StepUnit = 1;      // TFSchrittweite
    int32_t StepInterval = 10; // ms
    uint8_t EndMode = 1;       // TFEndeModus
    uint8_t UpDown = 1;        // TfRichtung
    int32_t CurrentFrequency = 1000;
    bool operator==(const TPresetGenerator&) const = default;
};

// Section "LevelL" (without its "ChainLR") or "LevelR".
struct TPresetLevel {
    int32_t LowestLevel = 0;
    int32_t HighestLevel = 65535;
    int32_t StepWidth = 10;
    uint8_t StepUnit = 0;      // TPSchrittweite
    int32_t StepInterval = 10; // ms
    uint8_t Mode = 0;          // TPModus
    uint8_t EndMode = 1;       // TPEndeModus
    uint8_t UpDown = 1;        // TPRichtung
    int32_t CurrentLevel = 65535;
    bool Mute = false;
    bool operator==(const TPresetLevel&) const = default;
};

// Section "Modulator".
struct TPresetModulator {
    uint8_t LFOMode = 0; // TLFOMode
    int32_t Duration = 50;
    int32_t HighestFrequency = 2000;
    int32_t LowestFrequency = 1000;
    int32_t AMPercent = 100;
    bool FM = true;
    bool AM = false;
    bool Noise = false;
    bool Visible = false;
    bool operator==(const TPresetModulator&) const = default;
};

struct TPresetData {
    bool GeneratorChainLR = true; // "GeneratorL"/"ChainLR"
    TPresetGenerator GeneratorL;
    int32_t Phase = 0; // "PhaseLR"/"Phase"
    TPresetGenerator GeneratorR;
    int32_t dBl = 0;               // "Attenuator"/"dBl"
    bool AttenuatorChainLR = true; // "Attenuator"/"ChainLR"
    int32_t dBr = 0;               // "Attenuator"/"dBr"
    bool LevelChainLR = true;      // "LevelL"/"ChainLR"
    TPresetLevel LevelL;
    TPresetLevel LevelR;
    TPresetModulator Modulator;
    bool operator==(const TPresetData&) const = default;
};

// Reads a preset file. A missing or unreadable file, section or key, or a value that is not an
// integer, gives that key's default. Values are not range-checked here: see SanitisePreset.
TPresetData ReadPresetFile(const QString& path);

// Brings every value within the limits of the instrument (each key is clamped or set to its
// default, see the table in PresetFile.cpp). Values already within the limits stay unchanged.
TPresetData SanitisePreset(TPresetData data);

// What the front panel loads: the file's values, within the instrument's limits.
inline TPresetData LoadPresetData(const QString& path) {
    return SanitisePreset(ReadPresetFile(path));
}

// Writes every section and key (Booleans as 1 / 0, numbers in decimal), whole or not at all: on
// failure the old file stays as it was and false is returned with a readable reason in `error`.
// Keys of an old file that are not part of the preset are not kept.
bool WritePresetFile(const QString& path, const TPresetData& data, QString* error = nullptr);

// A file name that does not end in ".pst" gets it (a trailing dot becomes ".pst").
QString WithPresetExtension(const QString& fileName);

// The "*.pst" entries of `folder` (entries of any kind, hidden ones included, the extension in
// any case), sorted by name without regard to case: the order the presets' home platform lists a
// folder in, and the same on every file system. A missing folder lists nothing.
QStringList ListPresetFiles(const QString& folder);

// ListPresetFiles, each name without its last four characters: the texts of the preset list.
QStringList ListPresetNames(const QString& folder);

// Position of `fileName`'s entry in ListPresetFiles(folder): the file-name part of `fileName` is
// compared with each listed file name, with only the letters a to z folded to capitals. The last
// equal entry wins; -1 when none is equal.
int PresetIndexOf(const QString& folder, const QString& fileName);
