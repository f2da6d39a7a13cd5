// SPDX-License-Identifier: GPL-3.0-or-later
// How a phone finds and pairs with the web console: the page's address with
// the key after "#", one per address of the machine (its QR code: qr.h).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace web {

// http://ADDRESS:PORT/#KEY for each address of the machine: the farm's
// network first, the machine's own loopback last.
QStringList pageAddresses(quint16 port, const QByteArray& key);

}  // namespace web
