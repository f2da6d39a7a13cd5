// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/web/listen_error.h"

#include "platform/program/settings_file.h"

#include <QCoreApplication>

namespace web {

QString webListenError(quint16 port, QAbstractSocket::SocketError error,
                       const QString& errorString) {
    // A station started from the desktop menu takes no option: its settings
    // file is named too.
    const QString hint =
        QStringLiteral("Elija otro con la opción --web-port N o con la línea web-port = N en %1.")
            .arg(platform::settingsFilePath(QCoreApplication::applicationName()));
    const QString why = error == QAbstractSocket::AddressInUseError
                            ? QStringLiteral("ya está en uso")
                            : errorString;
    return QStringLiteral("No se puede servir la consola web en el puerto TCP %1: %2. %3")
        .arg(QString::number(port), why, hint);
}

}  // namespace web
