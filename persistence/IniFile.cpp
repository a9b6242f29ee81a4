#include "persistence/IniFile.h"

#include <QSaveFile>

bool SaveFileAtomically(const QString& path, const QByteArray& text, QString* error) {
    QSaveFile file(path);
    auto fail = [&] {
        if (error) *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        file.cancelWriting();
        return false;
    };
    // Unbuffered, and flushed before the commit: QSaveFile's commit does not notice a short write
    // that happens while it flushes its own buffer (a full disk), and would rename a cut file.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return fail();
    if (file.write(text) != text.size() || !file.flush()) return fail();
    if (!file.commit()) return fail();
    return true;
}

void TIniText::Add(const char* sectionName, const char* name, const QByteArray& value) {
    if (section != sectionName) {
        if (!section.isEmpty()) text += '\n';
        section = sectionName;
        text += '[' + section + "]\n";
    }
    text += name;
    text += '=' + value + '\n';
}
