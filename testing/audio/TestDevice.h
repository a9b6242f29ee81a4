#pragma once

#include <QStringList>

// The output that reaches the private sound server's null sink, looked up in the device list
// the program shows (entry k is device k - 1): the sink by its description, else the entry that
// follows the server's default sink; -1 if there is none.
inline int AudioTestDevice(const QStringList& deviceNames) {
    for (const char* name : {"Zentavo_Sink", "default"}) {
        const qsizetype k = deviceNames.indexOf(name);
        if (k >= 1) return static_cast<int>(k - 1);
    }
    return -1;
}
