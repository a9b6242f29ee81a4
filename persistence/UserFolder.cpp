#include "persistence/UserFolder.h"

#include "common/DataFolder.h"
#include "common/ProgramFolder.h"
#include "persistence/IniFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {
// Settings and presets are a few hundred bytes; anything this large is not one of them.
constexpr qint64 kMaxCopiedSize = 1 << 20;

// Only a regular file of bounded size: a pipe would block the start.
bool copyFile(const QString& from, const QString& to) {
    const QFileInfo info(from);
    if (!info.isFile() || info.size() > kMaxCopiedSize) return false;
    QFile file(from);
    if (!file.open(QIODevice::ReadOnly)) return false;
    return SaveFileAtomically(to, file.read(kMaxCopiedSize), nullptr);
}

void createPresets(const QString& folder, const QString& shipped) {
    const QDir source(shipped);
    if (!source.exists() || QFileInfo::exists(QDir::cleanPath(folder))) return;
    // Filled beside and renamed into place, so that a start cut short leaves no half set that
    // would then count as the user's own.
    QTemporaryDir fill(QFileInfo(QDir::cleanPath(folder)).path() + "/.Presets-XXXXXX");
    if (!fill.isValid()) return;
    for (const QString& name : source.entryList({"*.pst"}, QDir::Files))
        if (!copyFile(source.filePath(name), fill.filePath(name))) return;
    QFile::setPermissions(fill.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                           QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                           QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                           QFileDevice::ExeOther);
    if (QDir().rename(fill.path(), QDir::cleanPath(folder))) fill.setAutoRemove(false);
}
} // namespace

void SeedDataFolder(int languageIndex) {
    const QString data = DataFolder();
    const QString program = ProgramFolder();
    if (data != program) {
        if (!QDir().mkpath(data)) return;
        for (const char* name : {"Zentavo.ini", "SPRACHE.INI"})
            if (!QFileInfo::exists(data + name)) copyFile(program + name, data + name);
    }
    createPresets(PresetsFolder(), ShippedPresetsFolder(languageIndex));
}
