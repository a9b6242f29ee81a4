/*
 * Makes the settings window and the sweep controller one object, so the dialog's code reaches the
 * controller's fields as its own members; QDialog stands first among the bases because Qt's moc
 * requires it.
 */
#pragma once

#include "sweep/SetupLayout.h"
#include "sweep/Sweeps.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QShowEvent;
class QSpinBox;

// One channel's frequency controller with its settings window.
class TFreq_Dlg : public QDialog, public TFreqSweep {
    Q_OBJECT

public:
    explicit TFreq_Dlg(QWidget* parent = nullptr);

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
    // Points to widgets that the dialog owns as their parent; the constructor fills it before a
    // handler can run.
    TSweepControls Controls;
};
