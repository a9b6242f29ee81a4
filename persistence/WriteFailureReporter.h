#pragma once

#include <QFileInfo>
#include <QSet>
#include <QString>

// For the files the program writes on its own (the state files at the end of a run): a file that
// cannot be written is reported to the user once, not at every further attempt. After a
// successful write a new failure of that file is reported again. A save the user asked for is
// reported every time and needs no reporter.
class TWriteFailureReporter {
public:
    // Notes the outcome of a write of `path`; true when the caller is to show the failure now.
    bool ShouldReport(const QString& path, bool written) {
        const QString key = QFileInfo(path).absoluteFilePath();
        if (written) {
            fReported.remove(key);
            return false;
        }
        if (fReported.contains(key)) return false;
        fReported.insert(key);
        return true;
    }

private:
    QSet<QString> fReported;
};
