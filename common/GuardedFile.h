#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The whole content of a regular file of at most `maxSize` bytes. Anything else (missing,
// unreadable, too large, a folder, a pipe or device that would block or never end) gives none,
// at once.
std::optional<QByteArray> ReadGuardedFile(const QString& path, qint64 maxSize);
