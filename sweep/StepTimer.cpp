#include "sweep/StepTimer.h"

TStepTimer::TStepTimer(std::function<void()> onTimer) {
    QObject::connect(&fTimer, &QTimer::timeout, &fTimer, std::move(onTimer));
    update();
}

void TStepTimer::SetInterval(int ms) {
    fInterval = ms;
    update();
}

void TStepTimer::SetEnabled(bool on) {
    fEnabled = on;
    update();
}

bool TStepTimer::Active() const {
    return fTimer.isActive();
}

void TStepTimer::update() {
    // An interval of 0 or less (only a preset can write one) stops the timer: a zero-interval
    // QTimer would tick on every pass of the event loop and starve the window.
    if (!fEnabled || fInterval <= 0) {
        fTimer.stop();
        return;
    }
    // Restart only on a real change, so writing the same interval keeps the tick's phase.
    if (!fTimer.isActive() || fTimer.interval() != fInterval) fTimer.start(fInterval);
}
