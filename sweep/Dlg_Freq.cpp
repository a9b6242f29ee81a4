/*
 * Builds the frequency controller's settings window and moves values between its controls and the
 * controller's fields. The constructor lays out the rows in German, connects the handlers, then
 * translates and scales the finished window. When the program opens the window, the fields are
 * copied into the controls; edits stay there until OK copies them back, so cancelling needs no
 * undo. Mode, step, unit, duration and end mode go through Controls, while signal and limits are
 * handled here.
 */
#include "sweep/Dlg_Freq.h"

#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "sweep/SetupLayout.h"
#include "widgets/Scaling.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

namespace {
// A unit outside the list steps in fixed Hz, so it gets that range.
TStepRange StepRange(int unit) {
    // The third number is proposed only when the user picks a unit; on opening, the stored step is
    // kept. Going from 500 Hz to swProzent gives the range 1 to 100 with 10 in the field.
    switch (unit) {
    case TFreq_Dlg::swProzent:
        return {1, 100, 10};
    case TFreq_Dlg::swPromille:
        return {1, 1000, 100};
    case TFreq_Dlg::swHalbton:
    case TFreq_Dlg::swGanzton:
    case TFreq_Dlg::swTerz:
    case TFreq_Dlg::swQuinte:
    case TFreq_Dlg::swOktave:
        return {1, 12, 1};
    default:
        return {1, 20000, 100};
    }
}
} // namespace

TFreq_Dlg::TFreq_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Freq_Dlg");
    setWindowTitle(QStringLiteral("Generator-Setup"));

    // Load and SchrittChange call this pointer without a null check, so it has to be set before
    // the first opening.
    Controls.StepRange = StepRange;
    TSetupRows rows(this);
    Controls.ModusCombo = rows.Combo("Label1", QStringLiteral("Modus"), "ModusCombo",
                                     {QStringLiteral("manuelle Frequenzeinstellung"),
                                      QStringLiteral("schrittweiser Frequenzverlauf")},
                                     &Label1);
    SignalCombo = rows.Combo("Label0", QStringLiteral("Signal"), "SignalCombo",
                             {QStringLiteral("Sinus"), QStringLiteral("Dreieck"),
                              QStringLiteral("Rechteck"), QStringLiteral("Sägezahn aufwärts"),
                              QStringLiteral("Sägezahn abwärts"), QStringLiteral("Rauschen")},
                             &Label0);
    rows.Gap();
    // The range 0 to 100 is only a start: Load replaces it with the range of the stored unit.
    Controls.WertSpin = rows.Spin("Label13", QStringLiteral("Schrittweite"), "WertSpin", 0, 100,
                                  nullptr, {}, &Label13);
    // The position is cast straight to the unit enumeration, so the entries must stay in its
    // order.
    Controls.SchrittCombo = rows.Combo(
        "Label14", QStringLiteral("Einheit"), "SchrittCombo",
        {QStringLiteral("fester Wert (Hz)"), QStringLiteral("Prozent (> 1Hz)"),
         QStringLiteral("Promille (> 1Hz)"), QStringLiteral("Halbton"), QStringLiteral("Ganzton"),
         QStringLiteral("Terz"), QStringLiteral("Quinte"), QStringLiteral("Oktave")},
        &Label14);
    // The field counts tenths of a second: the timer's initial 1000 ms shows as 10.
    Controls.TimerSpin = rows.Spin("Label9", QStringLiteral("Schrittdauer"), "TimerSpin", 1, 10000,
                                   "TimerUnitLabel", QStringLiteral("*100 ms"), &Label9);
    rows.Gap();
    fOSpin = rows.Spin("Label6", QStringLiteral("obere Grenze"), "fOSpin", 1, 20000, "fOUnitLabel",
                       QStringLiteral("Hz"), &Label6);
    fuSpin = rows.Spin("Label5", QStringLiteral("untere Grenze"), "fuSpin", 1, 20000, "fuUnitLabel",
                       QStringLiteral("Hz"), &Label5);
    Controls.EndeCombo =
        rows.Combo("Label12", QStringLiteral("am Ende"), "EndeCombo",
                   {QStringLiteral("neu beginnen"), QStringLiteral("anhalten"),
                    QStringLiteral("Richtung umkehren"), QStringLiteral("Stumm schalten")},
                   &Label12);
    rows.Buttons(&HelpBtn, &OKButton, &Button2);

    // activated, not currentIndexChanged: loading the lists on opening must not reset the step.
    connect(Controls.ModusCombo, &QComboBox::activated, this, &TFreq_Dlg::ModusComboChange);
    connect(SignalCombo, &QComboBox::activated, this, &TFreq_Dlg::ModusComboChange);
    connect(Controls.SchrittCombo, &QComboBox::activated, this, &TFreq_Dlg::SchrittComboChange);
    connect(OKButton, &QPushButton::clicked, this, &TFreq_Dlg::OKButtonClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelp(1500); });

    // Needs the labels and lists created above, as it writes to them unchecked.
    SetzeSprache();
    ScaleWindow(this, 110);
}

void TFreq_Dlg::SetzeSprache() {
    if (LanguageIndex != 1) return;
    Label1->setText("Mode");
    Label13->setText("Step");
    Label14->setText("Unit");
    Label9->setText("Duration");
    Label5->setText("Lower limit");
    Label6->setText("Upper limit");
    Label12->setText("At limit");
    Button2->setText("&Cancel");
    HelpBtn->setText("&Help");
    OKButton->setText("&OK");
    // The stored choices come back into the refilled lists with the next FormShow.
    SetItems(Controls.ModusCombo, {"Manual frequency adjustment", "Stepped frequency progress"});
    SetItems(SignalCombo, {"Sine", "Triangle", "Rectangle", "Ramp up", "Ramp down", "Noise"});
    SetItems(Controls.SchrittCombo, {"Fixed value (Hz)", "Percent (>1Hz)", "per mil (>1Hz)",
                                     "semitone", "second", "third", "fifth", "octave"});
    SetItems(Controls.EndeCombo, {"repeat", "hold", "reverse", "mute"});
}

void TFreq_Dlg::showEvent(QShowEvent* event) {
    // Spontaneous show events come from the window system, for instance on restoring a minimised
    // window; loading then would overwrite unsaved edits.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TFreq_Dlg::FormShow() {
    Controls.Load(*this, FreqTimer);
    SignalCombo->setCurrentIndex(Signal);
    fuSpin->setValue(fu);
    fOSpin->setValue(fo);
}

void TFreq_Dlg::OKButtonClick() {
    Controls.Store(*this, FreqTimer);
    StoreIndex(SignalCombo, Signal);
    fu = fuSpin->value();
    fo = fOSpin->value();
    // Called after the last field is written, so it works on the complete new settings.
    SettingsChanged();
    accept();
}
