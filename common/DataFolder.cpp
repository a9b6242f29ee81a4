/*
 * Chooses between the program folder and the user's configuration folder, and builds the other
 * paths on that choice. The answer is kept for the last program folder seen, so repeated calls
 * make no new probe file.
 */
#include "common/DataFolder.h"

#include "common/ProgramFolder.h"

#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryFile>

bool TakesAFile(const QString& folder) {
    // Root may write where the permissions say otherwise, so only a real file tells.
    QTemporaryFile probe(folder + "XXXXXX.tmp");
    // The probe file is removed again when `probe` goes out of scope.
    return probe.open();
}

QString DataFolder() {
    static QString decidedFor;
    static bool portable = true;
    const QString program = ProgramFolder();
    // Tests can switch the program folder while running, which makes the kept answer stale.
    if (program != decidedFor) {
        // The system's own tree is the package manager's, also when root runs the program.
        portable = !(program.startsWith("/usr/") && !program.startsWith("/usr/local/")) &&
                   TakesAFile(program);
        decidedFor = program;
    }
    if (portable) return program;
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Zentavo/");
}

QString PresetsFolder() {
    return DataFolder() + QStringLiteral("Presets/");
}

// The part behind "Presets/" is kept, subfolders included. In a portable copy both prefixes are
// equal and the path comes back unchanged.
QString InPresetsFolder(const QString& path) {
    const QString shipped = ProgramFolder() + QStringLiteral("Presets/");
    if (!path.startsWith(shipped)) return path;
    return PresetsFolder() + path.mid(shipped.size());
}

QString ShippedPresetsFolder(int languageIndex) {
    return ProgramFolder() + (languageIndex == 0 ? QStringLiteral("DefaultPresets/de/")
                                                 : QStringLiteral("DefaultPresets/en/"));
}

// The fallback path is returned without checking that it exists.
QString UserOrProgramFile(const QString& name) {
    const QString own = DataFolder() + name;
    return QFileInfo::exists(own) ? own : ProgramFolder() + name;
}
