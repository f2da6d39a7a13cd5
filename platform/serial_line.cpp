#include "serial_line.h"

#include "cp1252_codec.h"

#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

namespace {

QString systemPath(const QString& name) {
#ifdef Q_OS_UNIX
    if (!name.contains(QLatin1Char('/')))
        return QStringLiteral("/dev/") + name;
#endif
    return name;
}

QString optionHint() {
    return QStringLiteral(
        "Indique otro puerto con la opción --serial-port NOMBRE "
        "(por ejemplo --serial-port ttyUSB0).");
}

// Qt reports "missing", "in use" and "no permission" with overlapping codes, so
// the cause is asked of the file itself.
QString openFailure(const QSerialPort& port, const QString& path) {
    const QString head = QStringLiteral("No se pudo abrir el puerto serie %1: ").arg(path);
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path);
    if (::access(local.constData(), F_OK) != 0)
        return head + QStringLiteral("el puerto no existe. ") + optionHint();
    if (::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES)
        return head +
               QStringLiteral(
                   "no tiene permiso para usarlo. Agregue su usuario al grupo "
                   "dialout (sudo adduser $USER dialout) y vuelva a iniciar la "
                   "sesión. ") +
               optionHint();
    struct stat info {};
    if (::stat(local.constData(), &info) == 0 && !S_ISCHR(info.st_mode))
        return head + QStringLiteral("no es un puerto serie. ") + optionHint();
#endif
    switch (port.error()) {
        case QSerialPort::DeviceNotFoundError:
            return head + QStringLiteral("el puerto no existe. ") + optionHint();
        case QSerialPort::PermissionError:
            return head + QStringLiteral("otro programa lo está usando. Cierre ese programa. ") +
                   optionHint();
        case QSerialPort::UnsupportedOperationError:
            return head + QStringLiteral("no es un puerto serie. ") + optionHint();
        default:
            return head + QStringLiteral("error del sistema (") + port.errorString() +
                   QStringLiteral("). ") + optionHint();
    }
}

}  // namespace

bool openSerialLine(QSerialPort& port, const QString& name, QString* error,
                    QIODevice::OpenMode mode) {
    const QString path = systemPath(name);
    port.setPortName(path);
    port.setReadBufferSize(1024);
    // A read takes everything waiting: readAllText.
    port.setBaudRate(QSerialPort::Baud9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    // Arrivals are reported as readyRead, an emptied transmit buffer as bytesWritten.
    port.setFlowControl(QSerialPort::NoFlowControl);
    // DTR can only be set on an open port, so it follows the open below. NUL
    // bytes pass like any other.
    if (!port.open(mode)) {
        if (error)
            *error = openFailure(port, path);
        return false;
    }
    if (!port.setDataTerminalReady(false)) {
        // Pseudo-terminals have no modem lines; the port itself works.
        if (port.error() != QSerialPort::UnsupportedOperationError) {
            if (error)
                *error = QStringLiteral("No se pudo bajar la línea DTR del puerto serie %1: %2. ")
                             .arg(path, port.errorString()) +
                         optionHint();
            port.close();
            return false;
        }
    }
    port.clearError();
    return true;
}

void writeText(QSerialPort& port, const QString& text) {
    QByteArray bytes = encodeCp1252(text);
#ifdef Q_OS_UNIX
    // Left to the port, the bytes would leave only on a later turn of the event
    // loop, after the window has repainted. With nothing queued before them they
    // go to the line at once, as far as it takes them without blocking (the
    // port's descriptor is non-blocking); the rest is queued in order.
    if (port.bytesToWrite() == 0 && port.handle() >= 0) {
        const ssize_t written = ::write(port.handle(), bytes.constData(), size_t(bytes.size()));
        if (written > 0)
            bytes.remove(0, qsizetype(written));
        else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;  // the line has gone: the frame is lost, as with no reader
    }
    if (bytes.isEmpty())
        return;
#endif
    port.write(bytes);
}

QString readAllText(QSerialPort& port) {
    return decodeCp1252(port.readAll());
}

}  // namespace platform
