#pragma once

#include <QStringList>

// The output that reaches the private daemon, looked up by name in the device list the program
// shows (entry k is device k - 1); -1 if there is none.
inline int AudioTestDevice(const QStringList& deviceNames) {
    for (const char* name : {"pulse", "default"}) {
        const qsizetype k = deviceNames.indexOf(name);
        if (k >= 1) return static_cast<int>(k - 1);
    }
    return -1;
}
