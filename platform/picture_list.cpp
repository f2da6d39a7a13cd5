/*
 * Turns a crop key into its Qt resource path, unchanged: "trigo" gives ":/cultivos/trigo.jpg".
 */
#include "picture_list.h"

namespace platform {

QPixmap cropPicture(const QString&) {
    return QPixmap();
}
QString cropPicturePath(const QString& key) {
    return QStringLiteral(":/cultivos/") + key + QStringLiteral(".jpg");
}
QStringList cropPictureKeys() {
    return QStringList();
}

}  // namespace platform
