/*
 * Places the controls of a settings window at fixed pixel positions, from top to bottom. fY is the
 * top of the next row: it starts at the margin, and each row or gap moves it down. Buttons has to
 * come last, since it takes the window's height from fY. The helper can be discarded afterwards,
 * because the widgets belong to the dialog.
 */
#include "sweep/SetupLayout.h"

#include <QComboBox>
#include <QDialog>
#include <QFrame>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace {
// Design metrics in pixels at 110 PPI.
constexpr int Margin = 16;
constexpr int LabelWidth = 128;
// FieldX is 16 + 128 + 8 = 152, which makes WindowWidth 152 + 244 + 16 = 412.
constexpr int FieldX = Margin + LabelWidth + 8;
constexpr int ComboWidth = 244;
constexpr int SpinWidth = 96;
constexpr int RowHeight = 24;
constexpr int RowPitch = 32;
constexpr int GroupGap = 10;
constexpr int ButtonWidth = 100;
constexpr int ButtonHeight = 28;
constexpr int WindowWidth = FieldX + ComboWidth + Margin;
constexpr int FontPixels = 13;
} // namespace

TSetupRows::TSetupRows(QDialog* dialog) : fDialog(dialog), fY(Margin) {
    QFont font = dialog->font();
    font.setPixelSize(FontPixels);
    dialog->setFont(font);
}

QLabel* TSetupRows::label(const char* name, const QString& text) {
    auto* l = new QLabel(text, fDialog);
    l->setObjectName(name);
    l->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    l->setGeometry(Margin, fY, LabelWidth, RowHeight);
    return l;
}

QComboBox* TSetupRows::Combo(const char* labelName, const QString& labelText, const char* name,
                             const QStringList& items, QLabel** labelOut) {
    *labelOut = label(labelName, labelText);
    auto* combo = new QComboBox(fDialog);
    combo->setObjectName(name);
    combo->addItems(items);
    combo->setGeometry(FieldX, fY, ComboWidth, RowHeight);
    (*labelOut)->setBuddy(combo);
    fY += RowPitch;
    return combo;
}

QSpinBox* TSetupRows::Spin(const char* labelName, const QString& labelText, const char* name,
                           int min, int max, const char* unitName, const QString& unit,
                           QLabel** labelOut) {
    *labelOut = label(labelName, labelText);
    auto* spin = new QSpinBox(fDialog);
    spin->setObjectName(name);
    spin->setRange(min, max);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setGeometry(FieldX, fY, SpinWidth, RowHeight);
    (*labelOut)->setBuddy(spin);
    // Without a unit name the space stays empty, as for the step field, whose unit has its own
    // list.
    if (unitName) {
        auto* u = new QLabel(unit, fDialog);
        u->setObjectName(unitName);
        // The label starts at 256 and is 140 wide, so it ends at 396, level with the combo boxes.
        u->setGeometry(FieldX + SpinWidth + 8, fY, ComboWidth - SpinWidth - 8, RowHeight);
    }
    fY += RowPitch;
    return spin;
}

void TSetupRows::Gap() {
    fY += GroupGap;
}

void TSetupRows::Buttons(QPushButton** help, QPushButton** ok, QPushButton** cancel) {
    const int lineY = fY + 4;
    auto* line = new QFrame(fDialog);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    line->setGeometry(Margin, lineY, WindowWidth - 2 * Margin, 2);

    const int y = lineY + 14;
    auto button = [&](const char* name, const QString& text, int x) {
        auto* b = new QPushButton(text, fDialog);
        b->setObjectName(name);
        b->setGeometry(x, y, ButtonWidth, ButtonHeight);
        // In a dialog, push buttons are auto-default and would take over the default role on
        // getting the focus; this leaves it with OK.
        b->setAutoDefault(false);
        return b;
    };
    *help = button("HelpBtn", QStringLiteral("&Hilfe"), Margin);
    *ok = button("OKButton", QStringLiteral("&OK"), WindowWidth - Margin - 2 * ButtonWidth - 8);
    *cancel = button("Button2", QStringLiteral("&Abbrechen"), WindowWidth - Margin - ButtonWidth);
    (*ok)->setDefault(true);
    // Eight rows in three groups put fY at 292, the buttons at 310 and the window's height at 354.
    fDialog->setFixedSize(WindowWidth, y + ButtonHeight + Margin);
}

void SetItems(QComboBox* combo, const QStringList& items) {
    // Clearing drops the selection and the first added item becomes current, so the caller has to
    // select again. The activated signal is not sent, as it reports only user choices.
    combo->clear();
    combo->addItems(items);
}
