#include "persistence/PresetFile.h"

#include "common/IniValues.h"
#include "persistence/IniFile.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>

namespace {

// Every section and key of a preset, in file order; the defaults are the initialisers of the
// structs in PresetFile.h. `key` is called as key(section, name, field) for each of them.
template <class Generator, class Visit>
void forEachGeneratorKey(const char* section, Generator& g, Visit& key) {
    key(section, "Mode", g.Mode);
    key(section, "Signal", g.Signal);
    key(section, "LowestFrequency", g.LowestFrequency);
    key(section, "HighestFrequency", g.HighestFrequency);
    key(section, "StepWidth", g.StepWidth);
    key(section, "StepUnit", g.StepUnit);
    key(section, "StepInterval", g.StepInterval);
    key(section, "EndMode", g.EndMode);
    key(section, "UpDown", g.UpDown);
    key(section, "CurrentFrequency", g.CurrentFrequency);
}

template <class Level, class Visit>
void forEachLevelKey(const char* section, Level& l, Visit& key) {
    key(section, "LowestLevel", l.LowestLevel);
    key(section, "HighestLevel", l.HighestLevel);
    key(section, "StepWidth", l.StepWidth);
    key(section, "StepUnit", l.StepUnit);
    key(section, "StepInterval", l.StepInterval);
    key(section, "Mode", l.Mode);
    key(section, "EndMode", l.EndMode);
    key(section, "UpDown", l.UpDown);
    key(section, "CurrentLevel", l.CurrentLevel);
    key(section, "Mute", l.Mute);
}

template <class Data, class Visit> void forEachPresetKey(Data& d, Visit&& key) {
    key("GeneratorL", "ChainLR", d.GeneratorChainLR);
    forEachGeneratorKey("GeneratorL", d.GeneratorL, key);
    key("PhaseLR", "Phase", d.Phase);
    forEachGeneratorKey("GeneratorR", d.GeneratorR, key);
    key("Attenuator", "dBl", d.dBl);
    key("Attenuator", "ChainLR", d.AttenuatorChainLR);
    key("Attenuator", "dBr", d.dBr);
    key("LevelL", "ChainLR", d.LevelChainLR);
    forEachLevelKey("LevelL", d.LevelL, key);
    forEachLevelKey("LevelR", d.LevelR, key);
    auto& m = d.Modulator;
    key("Modulator", "LFOMode", m.LFOMode);
    key("Modulator", "Duration", m.Duration);
    key("Modulator", "HighestFrequency", m.HighestFrequency);
    key("Modulator", "LowestFrequency", m.LowestFrequency);
    key("Modulator", "AMPercent", m.AMPercent);
    key("Modulator", "FM", m.FM);
    key("Modulator", "AM", m.AM);
    key("Modulator", "Noise", m.Noise);
    key("Modulator", "Visible", m.Visible);
}

// Takes a key's value over when it is present and an integer; otherwise the field keeps its
// default.
struct TKeyReader {
    const CSimpleIniA& ini;
    std::optional<int32_t> value(const char* section, const char* name) const {
        const char* text = ini.GetValue(section, name, nullptr);
        return text ? ParseIniInteger(text) : std::nullopt;
    }
    void operator()(const char* section, const char* name, int32_t& field) const {
        field = value(section, name).value_or(field);
    }
    void operator()(const char* section, const char* name, uint8_t& field) const {
        if (auto v = value(section, name)) field = static_cast<uint8_t>(*v & 0xFF);
    }
    void operator()(const char* section, const char* name, bool& field) const {
        if (auto v = value(section, name)) field = *v != 0;
    }
};

struct TKeyWriter {
    TIniText& ini;
    void line(const char* s, const char* n, const QByteArray& v) { ini.Add(s, n, v); }
    void operator()(const char* s, const char* n, int32_t v) { line(s, n, QByteArray::number(v)); }
    void operator()(const char* s, const char* n, uint8_t v) { line(s, n, QByteArray::number(v)); }
    void operator()(const char* s, const char* n, bool v) { line(s, n, v ? "1" : "0"); }
};

// Limits of the instrument, and what a value beyond them becomes:
//
// | Key                                        | Within             | Beyond                 |
// |--------------------------------------------|--------------------|------------------------|
// | Generator Lowest/Highest/CurrentFrequency  | 1 ... 20000 Hz     | clamped                |
// | Generator Mode                             | 0 ... 1            | default 0 (manual)     |
// | Generator Signal                           | 0 ... 5            | default 0 (sine)       |
// | Generator StepUnit                         | 0 ... 7            | default 1 (percent)    |
// | Generator StepWidth, by unit               | Hz 1...20000, % 1...100, per mil 1...1000,  |
// |                                            | intervals 1...12: clamped                   |
// | Generator and Level EndMode                | 0 ... 3            | default 1 (hold)       |
// | Generator and Level UpDown                 | 0 ... 1            | default 1 (down)       |
// | Generator and Level StepInterval           | 1 ... 1000000 ms   | below: default 10,     |
// |                                            |                    | above: clamped         |
// | Phase                                      | -180 ... 180       | clamped                |
// | dBl, dBr                                   | 0,-3,-6,-10,-20,-30| the next step down     |
// | Level Lowest/Highest/CurrentLevel          | 0 ... 65535        | clamped                |
// | Level Mode                                 | 0 ... 1            | default 0 (manual)     |
// | Level StepUnit                             | 0 ... 2            | default 0 (fixed)      |
// | Level StepWidth, by unit                   | fixed 1...100, % 1...100, per mil 1...1000: |
// |                                            | clamped                                     |
// | Modulator LFOMode                          | 0 ... 4            | default 0 (rising)     |
// | Modulator Duration                         | 1 ... 6000         | default 50             |
// | Modulator Highest/LowestFrequency          | 1 ... 20000        | default 2000 / 1000    |
// | Modulator AMPercent                        | 1 ... 100          | default 100            |
//
// An attenuator value between steps is never made louder than written (-4 gives -6, -45 gives
// -30, +6 gives 0); the generator plays such values like -30 dB without a lamp. A step width of
// 0 or a huge one would stall the sweep or overflow the interval arithmetic, hence the unit's
// range. An interval of 0 would spin the event loop; one beyond the settings window's 10000 x
// 100 ms cannot be shown there. The modulator ignores values beyond its range, so they take the
// default instead of keeping whatever the modulator held before.
uint8_t memberOr(uint8_t value, uint8_t last, uint8_t fallback) {
    return value <= last ? value : fallback;
}

int32_t sanitisedInterval(int32_t ms, int32_t fallback) {
    return ms < 1 ? fallback : std::min(ms, 1000000);
}

int32_t attenuatorStep(int32_t dB) {
    for (int32_t step : {0, -3, -6, -10, -20, -30})
        if (dB >= step) return step;
    return -30;
}

TPresetGenerator sanitised(TPresetGenerator g) {
    const TPresetGenerator def;
    g.Mode = memberOr(g.Mode, 1, def.Mode);
    g.Signal = memberOr(g.Signal, 5, def.Signal);
    g.StepUnit = memberOr(g.StepUnit, 7, def.StepUnit);
    g.EndMode = memberOr(g.EndMode, 3, def.EndMode);
    g.UpDown = memberOr(g.UpDown, 1, def.UpDown);
    g.LowestFrequency = std::clamp(g.LowestFrequency, 1, 20000);
    g.HighestFrequency = std::clamp(g.HighestFrequency, 1, 20000);
    g.CurrentFrequency = std::clamp(g.CurrentFrequency, 1, 20000);
    const int32_t widest = g.StepUnit == 0   ? 20000
                           : g.StepUnit == 1 ? 100
                           : g.StepUnit == 2 ? 1000
                                             : 12;
    g.StepWidth = std::clamp(g.StepWidth, 1, widest);
    g.StepInterval = sanitisedInterval(g.StepInterval, def.StepInterval);
    return g;
}

TPresetLevel sanitised(TPresetLevel l) {
    const TPresetLevel def;
    l.Mode = memberOr(l.Mode, 1, def.Mode);
    l.StepUnit = memberOr(l.StepUnit, 2, def.StepUnit);
    l.EndMode = memberOr(l.EndMode, 3, def.EndMode);
    l.UpDown = memberOr(l.UpDown, 1, def.UpDown);
    l.LowestLevel = std::clamp(l.LowestLevel, 0, 65535);
    l.HighestLevel = std::clamp(l.HighestLevel, 0, 65535);
    l.CurrentLevel = std::clamp(l.CurrentLevel, 0, 65535);
    l.StepWidth = std::clamp(l.StepWidth, 1, l.StepUnit == 2 ? 1000 : 100);
    l.StepInterval = sanitisedInterval(l.StepInterval, def.StepInterval);
    return l;
}

TPresetModulator sanitised(TPresetModulator m) {
    const TPresetModulator def;
    auto within = [](int32_t v, int32_t lo, int32_t hi, int32_t fallback) {
        return v >= lo && v <= hi ? v : fallback;
    };
    m.LFOMode = memberOr(m.LFOMode, 4, def.LFOMode);
    m.Duration = within(m.Duration, 1, 6000, def.Duration);
    m.HighestFrequency = within(m.HighestFrequency, 1, 20000, def.HighestFrequency);
    m.LowestFrequency = within(m.LowestFrequency, 1, 20000, def.LowestFrequency);
    m.AMPercent = within(m.AMPercent, 1, 100, def.AMPercent);
    return m;
}

QStringList presetEntries(const QString& folder) {
    const QDir dir(folder);
    if (!dir.exists()) return {};
    QStringList names = dir.entryList(
        {QStringLiteral("*.pst")},
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    // Names equal but for case (possible here, not on the presets' home platform) keep a fixed
    // order too.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        const int folded = a.compare(b, Qt::CaseInsensitive);
        return folded != 0 ? folded < 0 : a < b;
    });
    return names;
}

QString capitalsAToZ(QString text) {
    for (QChar& c : text)
        if (c >= u'a' && c <= u'z') c = QChar(c.unicode() - u'a' + u'A');
    return text;
}

} // namespace

TPresetData ReadPresetFile(const QString& path) {
    CSimpleIniA ini; // names without regard to case
    LoadIniFile(path, ini);
    TPresetData data;
    forEachPresetKey(data, TKeyReader{ini});
    return data;
}

TPresetData SanitisePreset(TPresetData data) {
    data.GeneratorL = sanitised(data.GeneratorL);
    data.GeneratorR = sanitised(data.GeneratorR);
    data.Phase = std::clamp(data.Phase, -180, 180);
    data.dBl = attenuatorStep(data.dBl);
    data.dBr = attenuatorStep(data.dBr);
    data.LevelL = sanitised(data.LevelL);
    data.LevelR = sanitised(data.LevelR);
    data.Modulator = sanitised(data.Modulator);
    return data;
}

bool WritePresetFile(const QString& path, const TPresetData& data, QString* error) {
    TIniText ini;
    forEachPresetKey(data, TKeyWriter{ini});
    return SaveFileAtomically(path, ini.Text(), error);
}

QString WithPresetExtension(const QString& fileName) {
    // Only ".pst" files are listed, so a name such as "Test 1.5 kHz" must get it too.
    if (fileName.endsWith(QStringLiteral(".pst"), Qt::CaseInsensitive)) return fileName;
    if (fileName.endsWith(u'.')) return fileName + QStringLiteral("pst");
    return fileName + QStringLiteral(".pst");
}

QStringList ListPresetFiles(const QString& folder) {
    return presetEntries(folder);
}

QStringList ListPresetNames(const QString& folder) {
    QStringList names = presetEntries(folder);
    for (QString& name : names)
        name.chop(4);
    return names;
}

int PresetIndexOf(const QString& folder, const QString& fileName) {
    const QString wanted = capitalsAToZ(QFileInfo(fileName).fileName());
    const QStringList entries = presetEntries(folder);
    for (qsizetype i = entries.size() - 1; i >= 0; --i)
        if (capitalsAToZ(entries[i]) == wanted) return static_cast<int>(i);
    return -1;
}
