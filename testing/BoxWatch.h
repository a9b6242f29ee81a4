#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QObject>
#include <QTimer>

// Watches a call that must not wait for a message box's answer. 200 ms after the watch is made
// it notes whether the call is still running, then closes every box: inside a box's own event
// loop that runs before the call returns.
class TBoxWatch {
public:
    TBoxWatch() {
        QTimer::singleShot(200, &context, [this] {
            held = !returned;
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<QMessageBox*>(w)) w->close();
        });
    }
    void Returned() { returned = true; }
    bool Held() const { return held; }

private:
    QObject context; // the timer goes with the watch
    bool returned = false;
    bool held = false;
};
