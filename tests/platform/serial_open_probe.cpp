// Opens a serial port as platform::openSerialLine does and prints the outcome:
// "abierto" or the Spanish message. Run by the tests under another account.
#include "serial_line.h"

#include <QCoreApplication>
#include <QSerialPort>

#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PORT\n", argv[0]);
        return 2;
    }
    QSerialPort port;
    QString error;
    const bool opened = platform::openSerialLine(port, QString::fromLocal8Bit(argv[1]), &error);
    std::printf("%s\n", opened ? "abierto" : error.toUtf8().constData());
    return opened ? 0 : 1;
}
