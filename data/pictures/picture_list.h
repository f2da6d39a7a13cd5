// SPDX-License-Identifier: GPL-3.0-or-later
// The crop pictures, compiled in as Qt resources under their exact keys.
#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace platform {

// The picture stored under the key ("cafe", "CHILE ROJO", "piña", ...), matched
// exactly; a null pixmap for an unknown key.
QPixmap cropPicture(const QString& key);
// Resource path of a key, ":/cultivos/<key>.jpg".
QString cropPicturePath(const QString& key);
// The eighteen keys, in list order.
QStringList cropPictureKeys();

}  // namespace platform
