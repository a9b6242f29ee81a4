#pragma once

#include "scpi/ScpiInstrument.h"

#include <QObject>
#include <memory>

class TScpiServer;
class TZentavo;

// The SCPI commands on the front panel: each goes the road of the matching remote command or
// front-panel action (writers, chains, the changed lamp, fades). Listens once the panel has
// started, with the settings it read, and stops when the panel closes.
class TScpiPanel : public QObject, public TScpiInstrument {
    Q_OBJECT
public:
    explicit TScpiPanel(TZentavo& panel);
    ~TScpiPanel() override;

    // Starts the listener from the panel's settings; a listener that cannot start is told on
    // stderr and stays off.
    void Start();
    TScpiServer& Server() { return *fServer; }

    int32_t Get(TScpiSetting setting, int channel) const override;
    int Set(TScpiSetting setting, int channel, int32_t value) override;
    int Act(TScpiAction action) override;
    void Reset() override;
    QStringList Presets() const override;
    QString CurrentPreset() const override;
    int LoadPreset(const QString& name) override;
    int StorePreset(const QString& name) override;
    QStringList Devices() const override;
    QString Device() const override;
    int SetDevice(const QString& name) override;
    std::function<bool()> SoundMark() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZentavo& fPanel;
    std::unique_ptr<TScpiServer> fServer;
    bool fClosed = false;
};
