#pragma once

#include "scpi/ScpiInstrument.h"
#include "scpi/ScpiParser.h"

#include <map>
#include <utility>

// A model that only keeps the values it is given, for the tree's logic: what reached the model,
// and what a refusal left alone.
class TFakeInstrument : public TScpiInstrument {
public:
    std::map<std::pair<TScpiSetting, int>, int32_t> values;
    int refuse = 0; // the error every Set returns, when not 0
    int sets = 0;   // Set calls that changed something
    int resets = 0;
    QStringList presets{"1kHz Sine L=R", "Sweep"};
    QString current = "1kHz Sine L=R";
    QStringList stored;
    QStringList devices{"no output", "pulse", "default"};
    QString device = "pulse";
    std::function<bool()> mark; // what SoundMark hands out

    int32_t Get(TScpiSetting s, int channel) const override {
        const auto it = values.find({s, channel});
        return it == values.end() ? 0 : it->second;
    }
    int Set(TScpiSetting s, int channel, int32_t value) override {
        if (refuse) return refuse;
        values[{s, channel}] = value;
        ++sets;
        return 0;
    }
    int Act(TScpiAction) override {
        ++sets;
        return 0;
    }
    void Reset() override { ++resets; }
    QStringList Presets() const override { return presets; }
    QString CurrentPreset() const override { return current; }
    int LoadPreset(const QString& name) override {
        if (!presets.contains(name)) return ScpiError::FileNotFound;
        current = name;
        return 0;
    }
    int StorePreset(const QString& name) override {
        stored << name;
        return 0;
    }
    QStringList Devices() const override { return devices; }
    QString Device() const override { return device; }
    int SetDevice(const QString& name) override {
        if (!devices.contains(name)) return ScpiError::IllegalValue;
        device = name;
        return 0;
    }
    std::function<bool()> SoundMark() override { return mark; }
};
