/*
 * Forwards left-button presses and releases to two optional callbacks, passing the area itself so
 * that one handler can serve several areas by their Tag.
 */
#include "widgets/PushArea.h"

#include <QMouseEvent>

TPushArea::TPushArea(QWidget* parent, int tag) : QWidget(parent), Tag(tag) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_TranslucentBackground);
}

void TPushArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnMouseDown) OnMouseDown(this);
}

void TPushArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && OnMouseUp) OnMouseUp(this);
}
