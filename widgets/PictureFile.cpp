#include "widgets/PictureFile.h"

#include "common/GuardedFile.h"

#include <QFileInfo>

namespace {
// A photograph chosen as background is a few megabytes; a bitmap the size of a large screen
// about 30.
constexpr qint64 kMaxPictureFileSize = 64 << 20;
} // namespace

QImage ReadPicture(const QString& path) {
    const std::optional<QByteArray> data = ReadGuardedFile(path, kMaxPictureFileSize);
    if (!data) return {};
    // The content names the format; the suffix is for what it cannot tell.
    QImage picture = QImage::fromData(*data);
    if (picture.isNull()) picture = QImage::fromData(*data, QFileInfo(path).suffix().toLatin1());
    return picture;
}
