#pragma once

#include <QStringList>

class QComboBox;
class QDialog;
class QLabel;
class QPushButton;
class QSpinBox;
class QWidget;

// The controllers' settings windows share one fixed design at 110 pixels per inch: a column of
// labels, a column of fields with their unit labels beside them and a row of buttons.
struct TSetupRows {
    explicit TSetupRows(QDialog* dialog);

    // Each call fills the next row; a gap starts a new group of rows.
    QComboBox* Combo(const char* labelName, const QString& label, const char* name,
                     const QStringList& items, QLabel** labelOut);
    QSpinBox* Spin(const char* labelName, const QString& label, const char* name, int min, int max,
                   const char* unitName, const QString& unit, QLabel** labelOut);
    void Gap();

    // The button row below the last row ("Hilfe" left, "OK" and "Abbrechen" right); fixes the
    // window's size.
    void Buttons(QPushButton** help, QPushButton** ok, QPushButton** cancel);

private:
    QLabel* label(const char* name, const QString& text);

    QDialog* fDialog;
    int fY;
};

// Refills a list with another language's items, keeping the positions.
void SetItems(QComboBox* combo, const QStringList& items);
