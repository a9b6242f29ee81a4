#include "persistence/IniFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
// Our files are a few hundred bytes; anything this large is not one of them.
constexpr qint64 kMaxIniFileSize = 1 << 20;
} // namespace

void LoadIniFile(const QString& path, CSimpleIniA& ini) {
    ini.Reset();
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxIniFileSize) return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return;
    const QByteArray data = file.read(kMaxIniFileSize);
    if (ini.LoadData(data.constData(), static_cast<size_t>(data.size())) < 0) ini.Reset();
}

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
