/*
 * Builds the level controller's settings window and converts its limits between whole percent and
 * the controller's scale of 0 to 65535. FormShow fills the controls when the program shows the
 * window, and OKButtonClick writes them back; editing alone touches no controller field. Mode,
 * step, unit, duration and end mode pass through Controls, so only the limits pu and po are
 * converted here.
 */
#include "sweep/Dlg_Pegel.h"

#include "common/Rounding.h"
#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "sweep/SetupLayout.h"
#include "sweep/SweepMath.h"
#include "widgets/Scaling.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QSpinBox>

namespace {
TStepRange StepRange(int unit) {
    // Units other than swPromille, even ones outside the list, share the percent range. Choosing
    // swPromille proposes 100 per mil, the same size as the 10 proposed for percent.
    return unit == TPegel_Dlg::swPromille ? TStepRange{1, 1000, 100} : TStepRange{1, 100, 10};
}
} // namespace

TPegel_Dlg::TPegel_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Pegel_Dlg");
    setWindowTitle(QStringLiteral("Pegel-Setup"));

    Controls.StepRange = StepRange;
    TSetupRows rows(this);
    Controls.ModusCombo = rows.Combo(
        "Label1", QStringLiteral("Modus"), "ModusCombo",
        {QStringLiteral("manuelle Pegeleinstellung"), QStringLiteral("schrittweiser Pegelverlauf")},
        &Label1);
    rows.Gap();
    Controls.WertSpin = rows.Spin("Label13", QStringLiteral("Schrittweite"), "WertSpin", 0, 100,
                                  nullptr, {}, &Label13);
    // StepRange and Schrittweite take the list position as the unit, so a new entry must match the
    // enumeration's order.
    Controls.SchrittCombo =
        rows.Combo("Label14", QStringLiteral("Einheit"), "SchrittCombo",
                   {QStringLiteral("feste Schrittweite (%)"), QStringLiteral("Prozentual (> 0,1%)"),
                    QStringLiteral("Promille (> 0,1%)")},
                   &Label14);
    // Load divides the interval by 100 and drops the rest: 1250 ms shows as 12, and OK writes back
    // 1200 ms.
    Controls.TimerSpin = rows.Spin("Label9", QStringLiteral("Schrittdauer"), "TimerSpin", 1, 10000,
                                   "TimerUnitLabel", QStringLiteral("*100 ms"), &Label9);
    rows.Gap();
    pOSpin = rows.Spin("Label6", QStringLiteral("obere Grenze"), "pOSpin", 0, 100, "pOUnitLabel",
                       QStringLiteral("%"), &Label6);
    puSpin = rows.Spin("Label5", QStringLiteral("untere Grenze"), "puSpin", 0, 100, "puUnitLabel",
                       QStringLiteral("%"), &Label5);
    // The order follows TEndeModus: position 2 is stored as emUmkehren.
    Controls.EndeCombo =
        rows.Combo("Label12", QStringLiteral("am Ende"), "EndeCombo",
                   {QStringLiteral("neu beginnen"), QStringLiteral("anhalten"),
                    QStringLiteral("Richtung umkehren"), QStringLiteral("Stumm schalten")},
                   &Label12);
    rows.Buttons(&HelpBtn, &OKButton, &Button2);

    // activated, not currentIndexChanged: loading the lists on opening must not reset the step.
    connect(Controls.ModusCombo, &QComboBox::activated, this, &TPegel_Dlg::ModusComboChange);
    connect(Controls.SchrittCombo, &QComboBox::activated, this, &TPegel_Dlg::SchrittComboChange);
    connect(OKButton, &QPushButton::clicked, this, &TPegel_Dlg::OKButtonClick);
    connect(Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelp(1510); });

    SetzeSprache();
    // Comes last, when the rows, the texts and the fixed window size are all in place.
    ScaleWindow(this, 110);
}

void TPegel_Dlg::SetzeSprache() {
    // Index 1 selects English; with other values the German texts from the constructor stay.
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
    SetItems(Controls.ModusCombo, {"Manual level adjustment", "Stepped level progress"});
    SetItems(Controls.SchrittCombo, {"Fixed step (%)", "Percent (> 0,1%)", "per mil (> 0,1%)"});
    SetItems(Controls.EndeCombo, {"repeat", "hold", "reverse", "mute"});
}

void TPegel_Dlg::showEvent(QShowEvent* event) {
    // Only a show made by the program reloads the controls; one sent by the window system keeps
    // edits in progress.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

// A limit between whole percents moves when confirmed: 1000 is 1.53 percent, shows as 2 and is
// written back as 1311, even without an edit.
void TPegel_Dlg::FormShow() {
    Controls.Load(*this, PegelTimer);
    // The limits are shown in whole percent of full scale.
    puSpin->setValue(ToInt32(RoundHalfEven(pu / 65535.0 * 100)));
    pOSpin->setValue(ToInt32(RoundHalfEven(po / 65535.0 * 100)));
}

void TPegel_Dlg::OKButtonClick() {
    Controls.Store(*this, PegelTimer);
    // Whole percent loses precision: 50 % is stored as 32768 (32767.5 rounded to even).
    pu = ToInt32(RoundHalfEven(puSpin->value() / 100.0 * 65535));
    po = ToInt32(RoundHalfEven(pOSpin->value() / 100.0 * 65535));
    // No limits and no notification here: the new settings act from the next step on.
    accept();
}
