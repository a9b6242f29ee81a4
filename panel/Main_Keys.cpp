// Keyboard and mouse wheel: letters and arrows work the left channel, with Shift the right one;
// the wheel repeats the step area pressed last.
#include "panel/Main.h"

#include "widgets/InstrumentControls.h"
#include "widgets/PushArea.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QWheelEvent>

// Shows the panel every key and wheel event of its window before the control that gets it.
class TInputPreview : public QObject {
public:
    explicit TInputPreview(TZentavo* owner) : QObject(owner), panel(owner) {}
    bool eventFilter(QObject* watched, QEvent* event) override {
        return panel->previewInput(watched, event);
    }

private:
    TZentavo* panel;
};

void TZentavo::InstallInputPreview() {
    inputPreview = new TInputPreview(this);
    qApp->installEventFilter(inputPreview);
}

bool TZentavo::previewInput(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget->window() != this || closing) return false;
    if (event->type() == QEvent::KeyPress) {
        // Seen once, at the focused control, not again while it travels up to the parents.
        if (watched != (focusWidget() ? focusWidget() : this)) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // A typed character never piles up in the focus sink.
        if (watched == DummyEdit) DummyEdit->clear();
        // Every key does the action of one push area, without its lamp, repeat or mark.
        instrument->Key(key->key(), key->modifiers() & Qt::ShiftModifier,
                        key->modifiers() & Qt::ControlModifier);
        return false; // the key goes on to the focused control
    }
    if (event->type() == QEvent::Wheel) {
        // The wheel works the focused entry field, wherever the pointer is, or else the panel's
        // step areas; nothing under the pointer (a closed list, another field) ever takes it.
        // Touchpads send horizontal and zero deltas: no step.
        const int delta = static_cast<QWheelEvent*>(event)->angleDelta().y();
        if (auto* spin = qobject_cast<TSpinField*>(focusWidget())) {
            if (widget == spin || spin->isAncestorOf(widget)) return false;
            if (delta != 0) spin->stepBy(delta > 0 ? 1 : -1);
            return true;
        }
        if (delta != 0) instrument->Wheel(delta);
        return true;
    }
    return false;
}
