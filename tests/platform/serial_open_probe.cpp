// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a serial port as platform::openSerialLine does and prints the outcome:
// "abierto" or the Spanish message. Run by the tests as a process of its own:
// under another account, or to be killed while it holds the port (--hold
// keeps it open until the process ends).
#include "platform/serial/serial_line.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <unistd.h>

#include <cstdio>
#include <cstring>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const bool hold = argc == 3 && std::strcmp(argv[1], "--hold") == 0;
    if (argc != 2 && !hold) {
        std::fprintf(stderr, "usage: %s [--hold] PORT\n", argv[0]);
        return 2;
    }
    QSerialPort port;
    QString error;
    const bool opened =
        platform::openSerialLine(port, QString::fromLocal8Bit(argv[argc - 1]), &error);
    std::printf("%s\n", opened ? "abierto" : error.toUtf8().constData());
    std::fflush(stdout);
    if (opened && hold)
        ::pause();
    return opened ? 0 : 1;
}
