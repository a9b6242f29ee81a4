#pragma once

#include <QColor>
#include <QWidget>

// An LED indicator drawn like a lens: lit or dark, in one of four shapes.
class TLedLamp : public QWidget {
    Q_OBJECT
public:
    enum class Shape { Rectangle, TriangleUp, TriangleDown, Circle };

    TLedLamp(QWidget* parent, Shape shape, QColor lens);

    bool isActive() const { return active; }
    void setActive(bool on);
    QColor lensColour() const { return lens; }
    Shape shape() const { return form; }

    // Lamps only display: a press on a lamp reaches the push area beneath it.
    void SetInputEnabled(bool enabled);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Shape form;
    QColor lens;
    bool active = false;
};
