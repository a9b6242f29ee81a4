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

void TZentavo::FormKeyDown(int key, Qt::KeyboardModifiers shift) {
    if (key == Qt::Key_P) SetPowerOn(!fPowerON);
    if (!fPowerON) return;
    if (key == Qt::Key_E) SetPLR(!fPLR);
    if (key == Qt::Key_Q) SetFLR(!fFLR);
    if (key == Qt::Key_W) SetDLR(!fDLR);

    const bool right = shift & Qt::ShiftModifier;
    const bool ctrl = shift & Qt::ControlModifier;
    TFreq_Dlg* f = right ? FSetupR : FSetupL;
    TPegel_Dlg* p = right ? PSetupR : PSetupL;
    const int32_t frequency = right ? fFrequenzR : fFrequenzL;
    const int32_t level = right ? fPegelR : fPegelL;
    auto attenuate = [this, right](int32_t dB) { right ? SetDaempfungR(dB) : SetDaempfungL(dB); };
    switch (key) {
    case Qt::Key_Up:
        ctrl ? f->ChangeFrequenz(frequency + 1) : f->FrequenzUpTrigger();
        break;
    case Qt::Key_Down:
        ctrl ? f->ChangeFrequenz(frequency - 1) : f->FrequenzDownTrigger();
        break;
    case Qt::Key_Right:
        ctrl ? p->ChangePegel(level + 66) : p->PegelUpTrigger();
        break;
    case Qt::Key_Left:
        ctrl ? p->ChangePegel(level - 66) : p->PegelDownTrigger();
        break;
    case Qt::Key_A:
        attenuate(0);
        break;
    case Qt::Key_S:
        attenuate(-3);
        break;
    case Qt::Key_D:
        attenuate(-6);
        break;
    case Qt::Key_F:
        attenuate(-10);
        break;
    case Qt::Key_G:
        attenuate(-20);
        break;
    case Qt::Key_H:
        attenuate(-30);
        break;
    case Qt::Key_M:
        right ? SetMuteR(!fMuteR) : SetMuteL(!fMuteL);
        break;
    default:
        break;
    }
}

void TZentavo::FormMouseWheel(int delta) {
    if (!RepeatShape || delta == 0) return;
    // The two areas of a pair have neighbouring tags, the upper one first.
    const int tag = RepeatShape->Tag;
    const int up = tag % 2 ? tag : tag - 1;
    TPushArea* area = Area(delta > 0 ? up : up + 1);
    RDownShapeMouseDown(area);
    RDownShapeMouseUp(area);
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
        FormKeyDown(key->key(), key->modifiers());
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
        if (delta != 0) FormMouseWheel(delta);
        return true;
    }
    return false;
}
