// SPDX-License-Identifier: GPL-3.0-or-later
// How a phone finds and pairs with the web console: the page's address with
// the key after "#", one per address of the machine, and its QR code.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>

namespace web {

// http://ADDRESS:PORT/#KEY for each address of the machine: the farm's
// network first, the machine's own loopback last.
QStringList pageAddresses(quint16 port, const QByteArray& key);

// The QR code of text as the terminal shows it: two rows of modules a line,
// with its quiet margin; dark on light by colour codes when ansi.
QString qrTerminalText(const QString& text, bool ansi);
// The QR code as a picture, scale pixels a module, margin included; a null
// picture if the text cannot be encoded.
QImage qrImage(const QString& text, int scale);

}  // namespace web
