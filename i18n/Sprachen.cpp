#include "i18n/Sprachen.h"

#include "i18n/IniValues.h"

#include <QCoreApplication>
#include <SimpleIni.h>

uint8_t LanguageIndex = 0;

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

uint8_t ReadLanguage() {
    CSimpleIniA ini; // names without regard to case
    const QByteArray path = (ProgramFolder() + "SPRACHE.INI").toLocal8Bit();
    if (ini.LoadFile(path.constData()) < 0) return 0;
    const int32_t value = IniIntegerOr(ini.GetValue("Sprache", "Sprache", nullptr), 0);
    return static_cast<uint8_t>(value & 0xFF);
}
