#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <cstdint>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSpinBox;

// The 54 command names, index = command code; German for every language but English.
QStringList CommandList(uint8_t language);

// The window width of the show step: left edge of the frame x 2.8 + its width, halves to even.
int FormWidth(int groupLeft, int groupWidth);

// ZentavoRemote's window: pick a command, enter its parameter, send it to the generator.
class TForm1 : public QWidget {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);

    void FormCreate();
    void FormShow();
    void ControlComboChange();
    void ParamSpinChange();
    void SpeedButton1Click();
    void HelpBtnClick();

    QString HomePath;
    uint8_t Language = 0;

    QLabel* Label5;
    QGroupBox* GroupBox1;
    QLabel* Label3;
    QComboBox* ControlCombo;
    QLabel* Label4;
    QSpinBox* ParamSpin;
    QLabel* Label2;
    QLabel* Label1;
    QPushButton* HelpBtn;
    QPushButton* SpeedButton1;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void writeLabels();
    bool fShown = false;
};
