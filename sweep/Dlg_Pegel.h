/*
 * Combines dialog and level controller by inheritance, so the dialog passes itself as the
 * controller when Controls loads or stores the settings.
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

// One channel's level controller with its settings window.
class TPegel_Dlg : public QDialog, public TPegelSweep {
    Q_OBJECT

public:
    explicit TPegel_Dlg(QWidget* parent = nullptr);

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
    // The two combo box handlers only forward to this bundle of raw pointers; the dialog deletes
    // the widgets as their parent.
    TSweepControls Controls;
};
