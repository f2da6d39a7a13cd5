#include "serial_line.h"

#include "cp1252_codec.h"

#include <QSerialPort>

namespace platform {

bool openSerialLine(QSerialPort& port, const QString& name, QString* error) {
    port.setPortName(name);
    if (!port.open(QIODevice::ReadWrite)) {
        if (error)
            *error = port.errorString();
        return false;
    }
    return true;
}

void writeText(QSerialPort& port, const QString& text) {
    port.write(encodeCp1252(text));
}

QString readAllText(QSerialPort& port) {
    return decodeCp1252(port.readAll());
}

}  // namespace platform
