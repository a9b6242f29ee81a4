#pragma once

#include "sweep/Dlg_Freq.h"
#include "sweep/Dlg_Pegel.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

// A controller's notifications in the order they fired, each with the value its sender held.
using EventLog = std::vector<std::string>;

inline void Hook(TFreq_Dlg& d, EventLog& log) {
    auto entry = [&log](const char* what) {
        return [&log, what](TFreqSweep* s) { log.push_back(what + std::to_string(s->Frequenz)); };
    };
    d.OnFreqChange = entry("freq ");
    d.OnModeChange = entry("mode ");
    d.OnMuteOn = entry("muteOn ");
    d.OnMuteOff = entry("muteOff ");
}

inline void Hook(TPegel_Dlg& d, EventLog& log) {
    auto entry = [&log](const char* what) {
        return [&log, what](TPegelSweep* s) { log.push_back(what + std::to_string(s->Pegel)); };
    };
    d.OnPegelChange = entry("pegel ");
    d.OnMuteOn = entry("muteOn ");
    d.OnMuteOff = entry("muteOff ");
}

// A controller with its notifications logged.
template <class C> class LoggedController : public ::testing::Test {
protected:
    LoggedController() { Hook(dlg, log); }
    C dlg;
    EventLog log;
};
