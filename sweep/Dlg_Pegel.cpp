#include "sweep/Dlg_Pegel.h"

#include "common/Rounding.h"
#include "common/Scaling.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "sweep/SetupLayout.h"
#include "sweep/SweepMath.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

namespace {
struct TStepRange {
    int min, max, value; // value: the step a change to the unit proposes
};

TStepRange StepRange(int unit) {
    return unit == TPegel_Dlg::swPromille ? TStepRange{1, 1000, 100} : TStepRange{1, 100, 10};
}
} // namespace

TPegel_Dlg::TPegel_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Pegel_Dlg");
    setWindowTitle(QStringLiteral("Pegel-Setup"));

    TSetupRows rows(this);
    ModusCombo = rows.Combo(
        "Label1", QStringLiteral("Modus"), "ModusCombo",
        {QStringLiteral("manuelle Pegeleinstellung"), QStringLiteral("schrittweiser Pegelverlauf")},
        &Label1);
    rows.Gap();
    WertSpin = rows.Spin("Label13", QStringLiteral("Schrittweite"), "WertSpin", 0, 100, nullptr, {},
                         &Label13);
    SchrittCombo =
        rows.Combo("Label14", QStringLiteral("Einheit"), "SchrittCombo",
                   {QStringLiteral("feste Schrittweite (%)"), QStringLiteral("Prozentual (> 0,1%)"),
                    QStringLiteral("Promille (> 0,1%)")},
                   &Label14);
    TimerSpin = rows.Spin("Label9", QStringLiteral("Schrittdauer"), "TimerSpin", 1, 10000,
                          "TimerUnitLabel", QStringLiteral("*100 ms"), &Label9);
    rows.Gap();
    pOSpin = rows.Spin("Label6", QStringLiteral("obere Grenze"), "pOSpin", 0, 100, "pOUnitLabel",
                       QStringLiteral("%"), &Label6);
    puSpin = rows.Spin("Label5", QStringLiteral("untere Grenze"), "puSpin", 0, 100, "puUnitLabel",
                       QStringLiteral("%"), &Label5);
    EndeCombo = rows.Combo("Label12", QStringLiteral("am Ende"), "EndeCombo",
                           {QStringLiteral("neu beginnen"), QStringLiteral("anhalten"),
                            QStringLiteral("Richtung umkehren"), QStringLiteral("Stumm schalten")},
                           &Label12);
    rows.Buttons(&HelpBtn, &OKButton, &Button2);

    // activated, not currentIndexChanged: loading the lists on opening must not reset the step.
    connect(ModusCombo, &QComboBox::activated, this, &TPegel_Dlg::ModusComboChange);
    connect(SchrittCombo, &QComboBox::activated, this, &TPegel_Dlg::SchrittComboChange);
    connect(OKButton, &QPushButton::clicked, this, &TPegel_Dlg::OKButtonClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelp(1510); });

    SetzeSprache();
    ScaleWindow(this, 110);
}

void TPegel_Dlg::SetzeSprache() {
    if (LanguageIndex != 1) return;
    Label1->setText("Mode");
    Label13->setText("Step width");
    Label14->setText("Unit");
    Label9->setText("Duration");
    Label5->setText("Lower level limit");
    Label6->setText("Upper level limit");
    Label12->setText("At limit");
    Button2->setText("&Cancel");
    HelpBtn->setText("&Help");
    OKButton->setText("&OK");
    SetItems(ModusCombo, {"Manual level adjustment", "Stepped level progress"});
    SetItems(SchrittCombo, {"Fixed step (%)", "Percent (> 0,1%)", "per mil (> 0,1%)"});
    SetItems(EndeCombo, {"repeat", "hold", "reverse", "mute"});
}

void TPegel_Dlg::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TPegel_Dlg::FormShow() {
    ModusCombo->setCurrentIndex(Modus);
    // The stored unit's range before the step, which the field would otherwise clamp; this
    // also undoes the range of a unit change that was cancelled.
    const TStepRange range = StepRange(Schrittweite);
    WertSpin->setRange(range.min, range.max);
    WertSpin->setValue(Wert);
    SchrittCombo->setCurrentIndex(Schrittweite);
    TimerSpin->setValue(PegelTimer.Interval() / 100);
    // The limits are shown in whole percent of full scale.
    puSpin->setValue(ToInt32(RoundHalfEven(pu / 65535.0 * 100)));
    pOSpin->setValue(ToInt32(RoundHalfEven(po / 65535.0 * 100)));
    EndeCombo->setCurrentIndex(EndeModus);
    TimerSpin->setEnabled(ModusCombo->currentIndex() == pmAutomatisch);
}

void TPegel_Dlg::ModusComboChange() {
    TimerSpin->setEnabled(ModusCombo->currentIndex() == pmAutomatisch);
}

void TPegel_Dlg::SchrittComboChange() {
    const int unit = SchrittCombo->currentIndex();
    if (unit < 0) return;
    const TStepRange r = StepRange(unit);
    WertSpin->setMaximum(r.max);
    WertSpin->setMinimum(r.min);
    WertSpin->setValue(r.value);
}

void TPegel_Dlg::OKButtonClick() {
    // A list showing no entry (its field held a value outside the list) keeps that field.
    if (ModusCombo->currentIndex() >= 0) Modus = static_cast<TPModus>(ModusCombo->currentIndex());
    Wert = WertSpin->value();
    if (SchrittCombo->currentIndex() >= 0)
        Schrittweite = static_cast<TPSchrittweite>(SchrittCombo->currentIndex());
    PegelTimer.SetInterval(TimerSpin->value() * 100);
    // Whole percent loses precision: 50 % is stored as 32768 (32767.5 rounded to even).
    pu = ToInt32(RoundHalfEven(puSpin->value() / 100.0 * 65535));
    po = ToInt32(RoundHalfEven(pOSpin->value() / 100.0 * 65535));
    if (EndeCombo->currentIndex() >= 0)
        EndeModus = static_cast<TPEndeModus>(EndeCombo->currentIndex());
    // No limits and no notification here: the new settings act from the next step on.
    accept();
}
