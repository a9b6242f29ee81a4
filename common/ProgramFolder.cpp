/*
 * Gives the folder set by SetProgramFolder, or the application's own directory while that is
 * empty, and adds the closing slash when reading.
 */
#include "common/ProgramFolder.h"

#include <QCoreApplication>

namespace {
QString& programFolderOverride() {
    static QString folder;
    return folder;
}
} // namespace

QString ProgramFolder() {
    QString folder = programFolderOverride();
    if (folder.isEmpty()) folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

void SetProgramFolder(const QString& folder) {
    programFolderOverride() = folder;
}
