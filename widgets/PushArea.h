#pragma once

#include <QWidget>
#include <functional>

// An invisible, transparent rectangle with a hand cursor that reports press and release; its
// tag selects the action.
class TPushArea : public QWidget {
    Q_OBJECT
public:
    TPushArea(QWidget* parent, int tag);

    int Tag;
    std::function<void(TPushArea*)> OnMouseDown;
    std::function<void(TPushArea*)> OnMouseUp;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
};
