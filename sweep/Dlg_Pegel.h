#pragma once

#include "sweep/SetupLayout.h"
#include "sweep/SweepPolicies.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpinBox;

// One channel's output level in device volume units (0 silent, 65535 full): the step engine
// that moves it by hand or on its own timer between two limits, and the channel's level
// settings window. Every change is reported through the notifications.
class TPegel_Dlg : public QDialog, public TSweepEngine<TPegelPolicy, TPegel_Dlg> {
    Q_OBJECT

public:
    explicit TPegel_Dlg(QWidget* parent = nullptr);

    // The engine's value, limits, change notification and timer under this controller's names.
    int32_t& Pegel = Value;
    int32_t& pu = Lower;
    int32_t& po = Upper;
    TNotify& OnPegelChange = OnChange;
    // Step timer: interval in milliseconds (part of the settings), switched on from creation.
    TStepTimer& PegelTimer = Timer;

    void ChangePegel(int32_t f) { Change(f); }
    void PegelUpTrigger() { UpTrigger(); }
    void PegelDownTrigger() { DownTrigger(); }
    void PegelTimerTimer() { Tick(); }
    void SetzeSprache();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void ModusComboChange() { Controls.ModusChange(); }
    void SchrittComboChange() { Controls.SchrittChange(); }
    void OKButtonClick();
    QLabel* Label1;
    QLabel* Label5;
    QLabel* Label6;
    QLabel* Label9;
    QLabel* Label12;
    QLabel* Label13;
    QLabel* Label14;
    QSpinBox* pOSpin;
    QSpinBox* puSpin;
    QPushButton* OKButton;
    QPushButton* Button2;
    QPushButton* HelpBtn;
    TSweepControls Controls;
};
