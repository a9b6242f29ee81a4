#pragma once

#include <QImage>
#include <QString>

// A picture file read through the guarded reader (only a regular file of bounded size); a null
// image when it cannot be read or decoded.
QImage ReadPicture(const QString& path);
