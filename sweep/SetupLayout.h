#pragma once

#include "sweep/StepTimer.h"

#include <QComboBox>
#include <QSpinBox>
#include <QStringList>

class QDialog;
class QLabel;
class QPushButton;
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

struct TStepRange {
    int min, max, value; // value: the step a change to the unit proposes
};

// A list's position into an enumeration field. A list showing no entry (its field held a value
// outside the list) keeps that field.
template <class T> void StoreIndex(const QComboBox* combo, T& field) {
    if (combo->currentIndex() >= 0) field = static_cast<T>(combo->currentIndex());
}

// The controls both settings windows have for the sweep, and their handlers.
struct TSweepControls {
    QComboBox* ModusCombo = nullptr;
    QSpinBox* WertSpin = nullptr;
    QComboBox* SchrittCombo = nullptr;
    QSpinBox* TimerSpin = nullptr;
    QComboBox* EndeCombo = nullptr;
    TStepRange (*StepRange)(int unit) = nullptr; // the step field's range for each unit

    // Opening: the controller's fields into the controls.
    template <class Controller> void Load(const Controller& c, const TStepTimer& timer) {
        ModusCombo->setCurrentIndex(c.Modus);
        // The stored unit's range before the step, which the field would otherwise clamp; this
        // also undoes the range of a unit change that was cancelled.
        const TStepRange range = StepRange(c.Schrittweite);
        WertSpin->setRange(range.min, range.max);
        WertSpin->setValue(c.Wert);
        SchrittCombo->setCurrentIndex(c.Schrittweite);
        TimerSpin->setValue(timer.Interval() / 100);
        EndeCombo->setCurrentIndex(c.EndeModus);
        ModusChange();
    }
    // OK: the controls into the controller's fields.
    template <class Controller> void Store(Controller& c, TStepTimer& timer) const {
        StoreIndex(ModusCombo, c.Modus);
        c.Wert = WertSpin->value();
        StoreIndex(SchrittCombo, c.Schrittweite);
        timer.SetInterval(TimerSpin->value() * 100);
        StoreIndex(EndeCombo, c.EndeModus);
    }
    // The duration counts only in the stepped mode (the second entry).
    void ModusChange() { TimerSpin->setEnabled(ModusCombo->currentIndex() == 1); }
    // A new unit sets the step field: maximum, then minimum, then the proposed step.
    void SchrittChange() {
        const int unit = SchrittCombo->currentIndex();
        if (unit < 0) return;
        const TStepRange r = StepRange(unit);
        WertSpin->setMaximum(r.max);
        WertSpin->setMinimum(r.min);
        WertSpin->setValue(r.value);
    }
};
