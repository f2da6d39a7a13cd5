// SPDX-License-Identifier: GPL-3.0-or-later
// The QR code of the page's address (address.h), for the terminal and for
// the "Consola web" window: part of the web module, with libqrencode.
#pragma once

#include <QImage>
#include <QString>

namespace web {

// The QR code of text as the terminal shows it: two rows of modules a line,
// with its quiet margin of four modules; when ansi, every module drawn in
// black or white by colour codes, whatever the terminal's own colours.
QString qrTerminalText(const QString& text, bool ansi);
// The QR code as a picture, scale pixels a module, margin included; a null
// picture if the text cannot be encoded.
QImage qrImage(const QString& text, int scale);

}  // namespace web
