#pragma once

#include "common/IniValues.h"

#include <QByteArray>
#include <QString>

// Writes `text` whole or not at all: a temporary file in the same folder is renamed over `path`
// only after everything reached the disk, so a crash or a full disk leaves the old file intact.
// On failure returns false and, when `error` is given, a readable reason.
bool SaveFileAtomically(const QString& path, const QByteArray& text, QString* error);

// "The file <path> could not be saved." with the reason, in the program's language; `code` is the
// errno of the failed call (0 when unknown).
QString WriteFailureText(const QString& path, int code);

// A file that is there but cannot be read (too large, no permission) is renamed to
// "<path>.unreadable" ("<path>.unreadable.2" ... when that is taken), so that the new one written
// later does not replace it. Returns the new path, or an empty one when nothing was set aside.
QString SetAsideUnreadable(const QString& path);

// INI text built key by key: a key of another section than the one before opens that section.
class TIniText {
public:
    void Add(const char* section, const char* name, const QByteArray& value);
    const QByteArray& Text() const { return text; }

private:
    QByteArray text;
    QByteArray section;
};
