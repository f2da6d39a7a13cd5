// SPDX-License-Identifier: GPL-3.0-or-later
#include "data/pictures/picture_list.h"

#include <QCoreApplication>
#include <QHash>

// The pictures live in this library beside this file; a static library's
// resources register only when something refers to them, and this does.
static void registerCropPictures() {
    static const bool registered = [] {
        Q_INIT_RESOURCE(cultivos);
        return true;
    }();
    (void)registered;
}

namespace platform {

namespace {

// Each picture decoded once per process: a confirmation sets up to eight, and
// decoding a JPEG costs far more than handing out a shared copy.
QHash<QString, QPixmap>& decodedPictures() {
    static QHash<QString, QPixmap> pictures;
    return pictures;
}

}  // namespace

QPixmap cropPicture(const QString& key) {
    // Exact keys only: a near miss must not reach another resource path.
    if (!cropPictureKeys().contains(key)) {
        return QPixmap();
    }
    QHash<QString, QPixmap>& pictures = decodedPictures();
    auto found = pictures.constFind(key);
    if (found == pictures.constEnd()) {
        // A pixmap must not outlive the application that made it.
        if (pictures.isEmpty())
            qAddPostRoutine([] { decodedPictures().clear(); });
        found = pictures.insert(key, QPixmap(cropPicturePath(key), "JPEG"));
    }
    return *found;
}

QString cropPicturePath(const QString& key) {
    return QStringLiteral(":/cultivos/") + key + QStringLiteral(".jpg");
}

QStringList cropPictureKeys() {
    registerCropPictures();
    static const QStringList keys = {
        QStringLiteral("cafe"),        QStringLiteral("CHILE ROJO"), QStringLiteral("CEBOLLA"),
        QStringLiteral("CHILE VERDE"), QStringLiteral("durazno"),    QStringLiteral("fresa"),
        QStringLiteral("GUAYABA"),     QStringLiteral("LECHUGA"),    QStringLiteral("GENERAL"),
        QStringLiteral("limon"),       QStringLiteral("manzana"),    QStringLiteral("MELON"),
        QStringLiteral("naranja"),     QStringLiteral("PERA"),       QStringLiteral("piña"),
        QStringLiteral("PLATANO"),     QStringLiteral("TRIGO"),      QStringLiteral("uva"),
    };
    return keys;
}

}  // namespace platform
