/*
 * Builds the widgets of a dark instrument panel and sets their looks, largely through palettes.
 * Each palette change copies the widget's current palette, alters a few roles and sets it back, so
 * the other roles keep their values.
 */
#include "widgets/InstrumentControls.h"

#include <QLineEdit>

void SetTextColour(QWidget* widget, const QColor& colour) {
    QPalette p = widget->palette();
    // Different widgets read different roles: labels WindowText, fields and lists Text, buttons
    // ButtonText.
    p.setColor(QPalette::WindowText, colour);
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::ButtonText, colour);
    widget->setPalette(p);
}

TSpinField::TSpinField(QWidget* parent, int minimum, int maximum, int step, int maxDigits)
    : QSpinBox(parent) {
    setRange(minimum, maximum);
    setSingleStep(step);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    lineEdit()->setMaxLength(maxDigits);
    setStyleSheet("QSpinBox { background: black; border: 1px solid #404040; }");
    setTextColour(Grey);
}

void TSpinField::setTextColour(const QColor& colour) {
    QPalette p = palette();
    p.setColor(QPalette::Text, colour);
    p.setColor(QPalette::Base, Qt::black);
    setPalette(p);
    // The embedded line edit draws the digits, so it gets the palette directly too.
    lineEdit()->setPalette(p);
}

TDisplayPanel::TDisplayPanel(QWidget* parent) : QFrame(parent) {
    setFrameStyle(QFrame::Panel | QFrame::Sunken);
    setLineWidth(2);
    // Without this, a child widget does not fill itself with its Window colour.
    setAutoFillBackground(true);
    QPalette p = palette();
    p.setColor(QPalette::Window, Qt::black);
    setPalette(p);
}

TBackground::TBackground(QWidget* parent) : QLabel(parent) {
    setScaledContents(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Goes beneath the siblings that exist now; later ones are stacked above it anyway.
    lower();
}

void TBackground::setPicture(const QPixmap& picture) {
    setPixmap(picture);
}

QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w, int h,
                  Qt::Alignment align) {
    auto* label = new QLabel(text, parent); // owned by its parent window
    label->setAttribute(Qt::WA_TranslucentBackground);
    label->setAlignment(align);
    // Both sizes must be positive to count: w = 80 with h = 0 falls back to the text's own size.
    if (w > 0 && h > 0)
        label->setGeometry(x, y, w, h);
    else {
        label->adjustSize();
        label->move(x, y);
    }
    return label;
}
