#pragma once

#include "sweep/StepTimer.h"

#include <QDialog>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpinBox;

// One channel's frequency: the step engine that moves it (by hand or on its own timer, between
// two limits) and the channel's frequency settings window. It never touches the tone generator;
// every change is reported through the notifications.
class TFreq_Dlg : public QDialog {
    Q_OBJECT

public:
    // The ordinals are stored in presets, sent by remote commands and used as list positions.
    // Presets write any 8-bit value; values outside a list behave as documented at each use.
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
    enum TFEndeModus : uint8_t { emNeu, emAnhalten, emUmkehren, emStumm };
    enum TfRichtung : uint8_t { rUp, rDown };
    enum TfSignal : uint8_t { sSine, sTriangle, sRectangle, sRampUp, sRampDown, sNoise };

    using TNotify = std::function<void(TFreq_Dlg* sender)>;

    explicit TFreq_Dlg(QWidget* parent = nullptr);

    TFModus Modus = fmManuell;
    TfSignal Signal = sSine; // only stored and copied; the front panel plays it
    int32_t Wert = 1;        // step size in the unit of Schrittweite
    TFSchrittweite Schrittweite = swProzent;
    int32_t fu = 1;
    int32_t fo = 20000;
    TFEndeModus EndeModus = emAnhalten;
    int32_t Frequenz = 1000;
    TfRichtung Richtung = rUp;

    // Optional, called synchronously with this controller as sender; unset ones are skipped.
    TNotify OnFreqChange;
    TNotify OnModeChange;
    TNotify OnMuteOn;
    TNotify OnMuteOff;

    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer FreqTimer;

    void ChangeFrequenz(int32_t f);
    void FrequenzUpTrigger();
    void FrequenzDownTrigger();
    void StepUp();
    void StepDown();
    void ApplyLimits();
    void FreqTimerTimer();
    // Takes over D's settings, frequency and direction (not the mute latch); D may be this one.
    void CopySetupValues(const TFreq_Dlg& D);
    void SetzeSprache();

    // The latch: OnMuteOn has been sent and no trigger has cleared it since.
    bool GetMuteSend() const { return MuteSend; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ModusComboChange();
    void SchrittComboChange();
    void OKButtonClick();
    void notify(const TNotify& n) {
        if (n) n(this);
    }
    void muteOnOnce();

    bool MuteSend = false;

    QLabel* Label0;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QComboBox* ModusCombo;
    QComboBox* SignalCombo;
    QSpinBox* WertSpin;
    QComboBox* SchrittCombo;
    QSpinBox* TimerSpin;
    QSpinBox* fOSpin;
    QSpinBox* fuSpin;
    QComboBox* EndeCombo;
    QPushButton* OKButton;
    QPushButton* Button2;
    QPushButton* HelpBtn;
};
