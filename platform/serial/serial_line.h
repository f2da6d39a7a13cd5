// SPDX-License-Identifier: GPL-3.0-or-later
// The serial port as both programs set it up: 9600,n,8,1, no flow control,
// DTR low, 1024-byte read buffer, text as Windows-1252 bytes.
#pragma once

#include <QIODevice>
#include <QString>

class QSerialPort;

namespace platform {

// Applies the property list in its order, then opens the port for reading and
// writing. A name without a folder is looked up under /dev (ttyS0, ttyUSB0); a
// pseudo-terminal is named by its full path. The refused DTR ioctl of a
// pseudo-terminal is not a failure. On failure returns false and sets *error to
// a Spanish message naming the port, the cause (missing, in use, no permission
// with the dialout group) and the --serial-port option. A port that only
// writes is opened WriteOnly: it is then never polled for reading, so a line
// whose other end has gone cannot keep waking the program.
bool openSerialLine(QSerialPort& port, const QString& name, QString* error,
                    QIODevice::OpenMode mode = QIODevice::ReadWrite);

// The whole text, as one write.
void writeText(QSerialPort& port, const QString& text);
// The same with the text already in Windows-1252.
void writeBytes(QSerialPort& port, const QByteArray& bytes);
// Everything waiting, as text; empty when nothing waits.
QString readAllText(QSerialPort& port);

}  // namespace platform
