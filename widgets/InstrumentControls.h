#pragma once

#include <QColor>
#include <QFrame>
#include <QLabel>
#include <QSpinBox>

// Instrument colours.
inline const QColor Lime(0x00, 0xFF, 0x00);
inline const QColor Grey(0x80, 0x80, 0x80);
inline const QColor Silver(0xC0, 0xC0, 0xC0);

// Sets the text colour of a label, field or list without touching its other looks.
void SetTextColour(QWidget* widget, const QColor& colour);

// A numeric entry field with arrows on black, its digits in the given colour.
class TSpinField : public QSpinBox {
    Q_OBJECT
public:
    TSpinField(QWidget* parent, int minimum, int maximum, int step, int maxDigits);
    void setTextColour(const QColor& colour);
};

// A display: text on a black lowered panel.
class TDisplayPanel : public QFrame {
    Q_OBJECT
public:
    explicit TDisplayPanel(QWidget* parent);
};

// The picture behind every other control: stretched to the window, takes no input.
class TBackground : public QLabel {
    Q_OBJECT
public:
    explicit TBackground(QWidget* parent);
    void setPicture(const QPixmap& picture);
};

// A label drawn straight onto the picture behind it.
QLabel* MakeLabel(QWidget* parent, const QString& text, int x, int y, int w = 0, int h = 0,
                  Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter);
