#pragma once

#include <QTimer>
#include <functional>

// A controller's step timer, switched on from creation with 1000 ms. The front panel switches
// it off for the right channel's own controller while a chain is on; presets set the interval.
class TStepTimer {
public:
    explicit TStepTimer(std::function<void()> onTimer);
    TStepTimer(const TStepTimer&) = delete;
    TStepTimer& operator=(const TStepTimer&) = delete;

    int Interval() const { return fInterval; }
    void SetInterval(int ms);
    bool Enabled() const { return fEnabled; }
    void SetEnabled(bool on);
    // Whether the timer really ticks: switched on and a positive interval.
    bool Active() const;

private:
    void update();

    QTimer fTimer;
    int fInterval = 1000;
    bool fEnabled = true;
};
