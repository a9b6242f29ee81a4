/*
 * Builds the options dialog in code and moves its values between the check boxes and the public
 * fields. Each time the program shows the dialog, FormShow copies the fields into the boxes;
 * OKBtnClick copies them back and closes. Cancel and Esc leave the fields alone, so changes given
 * up are gone at the next show. Positions are in pixels at 110 PPI and are scaled once, at the end
 * of the constructor.
 */
#include "dialogs/DLG_Setup.h"

#include "i18n/HtmlHelp.h"
#include "i18n/Sprachen.h"
#include "widgets/Scaling.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QShowEvent>

TSetup_Dlg::TSetup_Dlg(QWidget* parent) : QDialog(parent) {
    setObjectName("Setup_Dlg");
    setWindowTitle(QStringLiteral("Zentavo 2.0 - Einstellungen"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);
    setFixedSize(345, 260);

    GroupBox1 = new QGroupBox(QStringLiteral("Optionen"), this);
    GroupBox1->setObjectName("GroupBox1");
    GroupBox1->setGeometry(10, 10, 326, 198);
    // Positions inside the frame.
    const auto box = [this](const char* name, const QString& text, QRect r) {
        // The group box is the parent, so the rectangles count from its corner and the boxes move
        // with it.
        auto* cb = new QCheckBox(text, GroupBox1);
        cb->setObjectName(name);
        cb->setGeometry(r);
        return cb;
    };
    cb_AutoOn = box("cb_AutoOn", QStringLiteral("automatisch &Einschalten bei Programmstart"),
                    {20, 30, 277, 20});
    cb_AutoOff = box("cb_AutoOff", QStringLiteral("automatisch &Schließen beim Ausschalten"),
                     {20, 59, 277, 21});
    cb_Titel =
        box("cb_Titel", QStringLiteral("&Titelbild bei Programmstart anzeigen"), {20, 89, 247, 21});
    cb_Soft = box("cb_Soft", QStringLiteral("&weiche Frequenzübergänge"), {20, 118, 198, 21});
    cb_HighRes = box("cb_HighRes", QStringLiteral("Hochauflösende Ausgabe (&Fließkomma)"),
                     {20, 148, 277, 21});

    const auto button = [this](const char* name, const QString& text, QRect r) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(name);
        b->setGeometry(r);
        return b;
    };
    HelpBtn = button("HelpBtn", QStringLiteral("&Hilfe"), {15, 217, 92, 30});
    CancelBtn = button("CancelBtn", QStringLiteral("&Abbrechen"), {143, 217, 92, 30});
    OKBtn = button("OKBtn", QStringLiteral("&OK"), {241, 217, 93, 30});
    OKBtn->setDefault(true);

    connect(OKBtn, &QPushButton::clicked, this, &TSetup_Dlg::OKBtnClick);
    connect(CancelBtn, &QPushButton::clicked, this, &QDialog::reject);
    connect(HelpBtn, &QPushButton::clicked, this, [] { ShowHelp(2700); });

    // Both calls need every control to exist: the first sets texts through the member pointers,
    // the second scales the children it finds at that moment.
    SetzeSprache();
    ScaleWindow(this, 110);
}

void TSetup_Dlg::SetzeSprache() {
    // The constructor has already written the German texts; they stay for every index but 1.
    if (LanguageIndex != 1) return;
    setWindowTitle("Zentavo 2.0 - Options");
    GroupBox1->setTitle("Options");
    cb_AutoOn->setText("&Power on when program is started");
    // The letters after & must differ within one language: Cancel has the C, so this box takes the
    // L, and Help has the H, so the resolution box takes the R.
    cb_AutoOff->setText("C&lose on power off");
    cb_Titel->setText("Show &title on program start");
    cb_Soft->setText("&Soft frequency change");
    cb_HighRes->setText("High-&resolution output (floating point)");
    CancelBtn->setText("&Cancel");
    HelpBtn->setText("&Help");
    OKBtn->setText("&OK");
}

void TSetup_Dlg::showEvent(QShowEvent* event) {
    // A spontaneous show comes from the window system, for example after minimizing. Filling the
    // boxes then would throw away what the user has ticked but not yet confirmed.
    if (!event->spontaneous()) FormShow();
    QDialog::showEvent(event);
}

void TSetup_Dlg::FormShow() {
    cb_AutoOn->setChecked(AutoOn);
    cb_AutoOff->setChecked(AutoOff);
    cb_Titel->setChecked(ShowTitle);
    cb_Soft->setChecked(SoftFreq);
    cb_HighRes->setChecked(HighResolution);
}

void TSetup_Dlg::OKBtnClick() {
    // The fields are written before accept(), so whoever waits for the dialog finds the new values
    // when it returns.
    AutoOn = cb_AutoOn->isChecked();
    AutoOff = cb_AutoOff->isChecked();
    ShowTitle = cb_Titel->isChecked();
    SoftFreq = cb_Soft->isChecked();
    HighResolution = cb_HighRes->isChecked();
    accept();
}
