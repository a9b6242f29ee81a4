#pragma once

#include "common/IniValues.h"

#include <QByteArray>
#include <QString>

// Writes `text` whole or not at all: a temporary file in the same folder is renamed over `path`
// only after everything reached the disk, so a crash or a full disk leaves the old file intact.
// On failure returns false and, when `error` is given, a readable reason.
bool SaveFileAtomically(const QString& path, const QByteArray& text, QString* error);

// INI text built key by key: a key of another section than the one before opens that section.
class TIniText {
public:
    void Add(const char* section, const char* name, const QByteArray& value);
    const QByteArray& Text() const { return text; }

private:
    QByteArray text;
    QByteArray section;
};
