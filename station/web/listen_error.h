// SPDX-License-Identifier: GPL-3.0-or-later
// What the station says when its web console cannot listen: the port, why,
// and both ways to choose another, as the remote control server's message does.
#pragma once

#include <QAbstractSocket>
#include <QString>

namespace web {

// error and errorString are the listening server's serverError() and
// errorString().
QString webListenError(quint16 port, QAbstractSocket::SocketError error,
                       const QString& errorString);

}  // namespace web
