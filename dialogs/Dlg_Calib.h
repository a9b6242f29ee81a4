#pragma once

#include <QDialog>
#include <array>
#include <optional>

class QPushButton;
class QShowEvent;
class QTableWidget;

// Edits the five amplitude factors of the attenuator steps -3, -6, -10, -20 and -30 dB (index 0
// to 4, the tone generator's order). OK takes the cells only when every one is a factor from
// 0.0001 to 1.
class TCalib_Dlg : public QDialog {
    Q_OBJECT

public:
    explicit TCalib_Dlg(QWidget* parent = nullptr);

    std::array<double, 5> Factor{};
    // The decimal separator the cells are shown with (the one fixed at start-up).
    QChar DecimalSeparator = u'.';

    // Esc and "Abbrechen": closes with the result Cancel.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void SetzeSprache();
    void FormShow();
    void OKBtnClick();
    void Button1Click();
    bool FormCloseQuery() const { return WerteOK; }
    void writeCells();
    void warn();

    bool WerteOK = true;

    QTableWidget* DbGrid;
    QPushButton* Button1;
    QPushButton* HelpBtn;
    QPushButton* CancelBtn;
    QPushButton* OKBtn;
};

// The text of a factor cell as a factor: "," and "." both mark the decimals; surrounding spaces,
// a sign and an exponent are allowed. Empty when it is not wholly a number from 0.0001 to 1.
std::optional<double> CalibrationFactor(const QString& cell);
