#pragma once

#include "sweep/SetupLayout.h"
#include "sweep/SweepPolicies.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpinBox;

// One channel's frequency: the step engine that moves it (by hand or on its own timer, between
// two limits) and the channel's frequency settings window. It never touches the tone generator;
// every change is reported through the notifications.
class TFreq_Dlg : public QDialog, public TSweepEngine<TFreqPolicy, TFreq_Dlg> {
    Q_OBJECT

public:
    enum TfSignal : uint8_t { sSine, sTriangle, sRectangle, sRampUp, sRampDown, sNoise };

    explicit TFreq_Dlg(QWidget* parent = nullptr);

    TfSignal Signal = sSine; // only stored and copied; the front panel plays it
    // The engine's value, limits, change notification and timer under this controller's names.
    int32_t& Frequenz = Value;
    int32_t& fu = Lower;
    int32_t& fo = Upper;
    TNotify& OnFreqChange = OnChange;
    TNotify OnModeChange;
    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer& FreqTimer = Timer;

    void ChangeFrequenz(int32_t f) { Change(f); }
    void FrequenzUpTrigger() { UpTrigger(); }
    void FrequenzDownTrigger() { DownTrigger(); }
    void FreqTimerTimer() { Tick(); }
    // The engine's copy, then the waveform and the mode notification.
    void CopySetupValues(const TFreq_Dlg& D);
    void SetzeSprache();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ModusComboChange() { Controls.ModusChange(); }
    void SchrittComboChange() { Controls.SchrittChange(); }
    void OKButtonClick();
    QLabel* Label0;
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QComboBox* SignalCombo;
    QSpinBox* fOSpin;
    QSpinBox* fuSpin;
    QPushButton* OKButton;
    QPushButton* Button2;
    QPushButton* HelpBtn;
    TSweepControls Controls;
};
