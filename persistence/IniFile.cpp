/*
 * Saves text files through a temporary file and words any failure in German or English.
 * SaveFileAtomically keeps the error code of the failing call and hands it to WriteFailureText,
 * which lets failureReason combine that code with a look at the path. TIniText collects INI text
 * in memory first, so its finished bytes can be saved in one go. SetAsideUnreadable has to run
 * before a new file is saved to the same path.
 */
#include "persistence/IniFile.h"

#include "i18n/Sprachen.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <cerrno>

namespace {
// Why the write failed, in the program's language: the system's own texts are English only.
QString failureReason(const QString& path, int code) {
    const bool german = LanguageIndex == 0;
    const QFileInfo info(path);
    // A dangling link is written through to its target.
    const QString target = info.isSymLink() ? info.symLinkTarget() : info.absoluteFilePath();
    const QString folder = QDir::toNativeSeparators(QFileInfo(target).absolutePath());
    // The path is examined before the code, so this reason is found even when the code is 0 or
    // says something less specific.
    if (info.isDir())
        return german ? QStringLiteral("An ihrer Stelle steht ein Ordner.")
                      : QStringLiteral("A folder of that name is in the way.");
    if (code == ENOSPC || code == EDQUOT)
        return german ? QStringLiteral("Der Datenträger ist voll.")
                      : QStringLiteral("The disk is full.");
    if (code == EROFS)
        return german ? QStringLiteral("Der Datenträger ist schreibgeschützt.")
                      : QStringLiteral("The disk is read-only.");
    if (!QFileInfo(QFileInfo(target).absolutePath()).isDir())
        return german ? QStringLiteral("Der Ordner %1 existiert nicht.").arg(folder)
                      : QStringLiteral("The folder %1 does not exist.").arg(folder);
    if (code == EACCES || code == EPERM || (info.exists() && !info.isWritable()))
        return german
                   ? QStringLiteral("Keine Schreibberechtigung für die Datei oder den Ordner %1.")
                         .arg(folder)
                   : QStringLiteral("No permission to write the file or the folder %1.")
                         .arg(folder);
    return german ? QStringLiteral("Schreibfehler (%1).").arg(code)
                  : QStringLiteral("Write error (%1).").arg(code);
}
} // namespace

QString WriteFailureText(const QString& path, int code) {
    const QString file = QDir::toNativeSeparators(path);
    // The two-argument arg() fills both places in one pass, so a file name containing "%2" is not
    // itself replaced by the reason.
    return (LanguageIndex == 0 ? QStringLiteral("Die Datei %1 konnte nicht gespeichert werden. %2")
                               : QStringLiteral("The file %1 could not be saved. %2"))
        .arg(file, failureReason(path, code));
}

bool SaveFileAtomically(const QString& path, const QByteArray& text, QString* error) {
    QSaveFile file(path);
    // Cleared so that a failure which sets no errno reports 0, not a code left by some earlier
    // call.
    errno = 0;
    auto fail = [&] {
        // Read before cancelWriting, whose own system calls could overwrite errno.
        const int code = errno;
        file.cancelWriting();
        if (error) *error = WriteFailureText(path, code);
        return false;
    };
    // Unbuffered, and flushed before the commit: QSaveFile's commit does not notice a short write
    // that happens while it flushes its own buffer (a full disk), and would rename a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail();
    if (file.write(text) != text.size() || !file.flush()) return fail();
    if (!file.commit()) return fail();
    return true;
}

QString SetAsideUnreadable(const QString& path) {
    CSimpleIniA ini;
    if (LoadIniFile(path, ini) != TIniFileState::Unreadable) return {};
    const QString first = path + QStringLiteral(".unreadable");
    // An older one that is kept already stays too.
    for (int n = 1; n < 100; ++n) {
        const QString aside = n == 1 ? first : first + QStringLiteral(".%1").arg(n);
        // exists() follows links and is false for a dangling one, so links are tested separately
        // to keep such a name from being taken as free.
        if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink()) continue;
        // Only the first free name is tried: a failed rename ends the search with an empty result
        // and the file stays where it was.
        return QFile::rename(path, aside) ? aside : QString();
    }
    return {};
}

void TIniText::Add(const char* sectionName, const char* name, const QByteArray& value) {
    // Keys of one section must come in a row; returning to an earlier section writes its header
    // again. Adding x and y to "A", then z to "B", gives [A], x, y, a blank line, [B], z.
    if (section != sectionName) {
        if (!section.isEmpty()) text += '\n';
        section = sectionName;
        text += '[' + section + "]\n";
    }
    text += name;
    text += '=' + value + '\n';
}
