// SPDX-License-Identifier: GPL-3.0-or-later
// One byte per character on both links, in the Windows-1252 code page.
#pragma once

#include <QByteArray>
#include <QString>

namespace platform {

// Every byte value maps to one character; the five bytes the code page leaves
// undefined (81 8D 8F 90 9D) map to the code points of the same number, so any
// byte survives a round trip.
QString decodeCp1252(const QByteArray& bytes);

// A character outside the code page becomes "?".
QByteArray encodeCp1252(const QString& text);

}  // namespace platform
