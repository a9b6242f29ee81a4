#pragma once

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QPushButton;
class QShowEvent;

// The program options. The dialog lives for the whole run and its fields are the options' only
// home in memory: start-up fills them from the settings file, the close step writes them back.
class TSetup_Dlg : public QDialog {
    Q_OBJECT

public:
    explicit TSetup_Dlg(QWidget* parent = nullptr);

    bool AutoOn = false;         // power on at the end of start-up
    bool AutoOff = false;        // close the program when power goes from on to off
    bool SoftFreq = true;        // volume fade around each frequency change
    bool ShowTitle = true;       // title picture during start-up
    bool HighResolution = false; // tables and buffers in floating point

protected:
    void showEvent(QShowEvent* event) override;

private:
    void SetzeSprache();
    void FormShow();
    void OKBtnClick();

    QGroupBox* GroupBox1;
    QCheckBox* cb_AutoOn;
    QCheckBox* cb_AutoOff;
    QCheckBox* cb_Titel;
    QCheckBox* cb_Soft;
    QCheckBox* cb_HighRes;
    QPushButton* HelpBtn;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
};
