/*
 * Paints a lamp as a path filled with a vertical gradient, plus a highlight while it is lit. Shape
 * and lens colour are set at construction; setActive changes the lit state and asks for a repaint,
 * and paintEvent derives everything else from these three values and the widget's size.
 */
#include "widgets/LedLamp.h"

#include <QPainter>
#include <QPainterPath>

TLedLamp::TLedLamp(QWidget* parent, Shape shape, QColor colour)
    : QWidget(parent), form(shape), lens(colour) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void TLedLamp::setActive(bool on) {
    if (on == active) return;
    active = on;
    update();
}

// The attribute has the opposite sense of the parameter. Until a call with false sets it, the lamp
// itself is the target of mouse events.
void TLedLamp::SetInputEnabled(bool enabled) {
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
}

void TLedLamp::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The outline is centred on the path, so without this inset its outer half would be cut off at
    // the widget's edge.
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);

    QPainterPath path;
    switch (form) {
    case Shape::Rectangle:
        path.addRoundedRect(r, 2, 2);
        break;
    case Shape::Circle: {
        // The smaller side decides, which keeps the circle round: a 30 x 20 widget gives a
        // diameter of 18.
        const double d = std::min(r.width(), r.height());
        path.addEllipse(QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d));
        break;
    }
    case Shape::TriangleUp:
        path.moveTo(r.center().x(), r.top());
        path.lineTo(r.bottomRight());
        path.lineTo(r.bottomLeft());
        path.closeSubpath();
        break;
    case Shape::TriangleDown:
        path.moveTo(r.topLeft());
        path.lineTo(r.topRight());
        path.lineTo(r.center().x(), r.bottom());
        path.closeSubpath();
        break;
    }

    // A dark lens still shows its colour faintly, as an unlit LED behind coloured glass does.
    const QColor body = active ? lens : lens.darker(420);
    QLinearGradient shade(r.topLeft(), r.bottomLeft());
    shade.setColorAt(0, active ? body.lighter(160) : body.lighter(130));
    shade.setColorAt(0.5, body);
    shade.setColorAt(1, body.darker(active ? 130 : 110));
    p.setPen(QPen(QColor(30, 30, 30), 1));
    p.setBrush(shade);
    p.drawPath(path);
    if (active) {
        // Glow: a soft highlight in the upper part of the lens.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(255, 255, 255, 90));
        // Keeps the highlight inside a triangle or circle. It is set after the lens is drawn, so
        // the outline is not clipped.
        p.setClipPath(path);
        p.drawEllipse(
            QRectF(r.left() + r.width() * 0.15, r.top(), r.width() * 0.7, r.height() * 0.45));
    }
}
