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

// One channel's output level in device volume units (0 silent, 65535 full): the step engine
// that moves it by hand or on its own timer between two limits, and the channel's level
// settings window. Every change is reported through the notifications.
class TPegel_Dlg : public QDialog {
    Q_OBJECT

public:
    // The ordinals are stored in presets, sent by remote commands and used as list positions.
    // Presets write any 8-bit value; values outside a list behave as documented at each use.
    enum TPModus : uint8_t { pmManuell, pmAutomatisch };
    enum TPSchrittweite : uint8_t { swfest, swProzent, swPromille };
    enum TPEndeModus : uint8_t { emNeu, emAnhalten, emUmkehren, emStumm };
    enum TPRichtung : uint8_t { rUp, rDown };

    using TNotify = std::function<void(TPegel_Dlg* sender)>;

    explicit TPegel_Dlg(QWidget* parent = nullptr);

    TPModus Modus = pmManuell;
    int32_t Wert = 10; // percent of full scale (swfest), percent or per mil of the level
    TPSchrittweite Schrittweite = swfest;
    int32_t pu = 0;
    int32_t po = 65535;
    TPEndeModus EndeModus = emAnhalten;
    int32_t Pegel = 1000;
    TPRichtung Richtung = rUp;

    // Optional, called synchronously with this controller as sender; unset ones are skipped.
    TNotify OnPegelChange;
    TNotify OnMuteOn;
    TNotify OnMuteOff;

    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer PegelTimer;

    void ChangePegel(int32_t f);
    void PegelUpTrigger();
    void PegelDownTrigger();
    void StepUp();
    void StepDown();
    void ApplyLimits();
    void PegelTimerTimer();
    // Takes over D's settings, level and direction (not the mute latch); D may be this one.
    void CopySetupValues(const TPegel_Dlg& D);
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

    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QComboBox* ModusCombo;
    QSpinBox* WertSpin;
    QComboBox* SchrittCombo;
    QSpinBox* TimerSpin;
    QSpinBox* pOSpin;
    QSpinBox* puSpin;
    QComboBox* EndeCombo;
    QPushButton* OKButton;
    QPushButton* Button2;
    QPushButton* HelpBtn;
};
