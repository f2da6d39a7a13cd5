#include "serial_line.h"

#include "cp1252_codec.h"
#include "program_end.h"
#include "serial_lock.h"

#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <grp.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>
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

#ifdef Q_OS_UNIX
QString accountName(uid_t uid) {
    const passwd* entry = ::getpwuid(uid);
    return entry ? QString::fromLocal8Bit(entry->pw_name) : QString::number(uid);
}

QString groupName(gid_t gid) {
    const group* entry = ::getgrgid(gid);
    return entry ? QString::fromLocal8Bit(entry->gr_name) : QString::number(gid);
}

bool inGroup(gid_t gid) {
    if (::getegid() == gid)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(size_t(count), 0);
    const int got = ::getgroups(count, groups.data());
    return std::find(groups.begin(), groups.begin() + std::max(got, 0), gid) !=
           groups.begin() + std::max(got, 0);
}

// Joining the port's group helps only when the group may read and write it;
// a pseudo-terminal belongs to the account that made it, and its group (tty)
// may only write.
QString noAccessCause(const struct stat& info) {
    const bool groupMay = (info.st_mode & (S_IRGRP | S_IWGRP)) == (S_IRGRP | S_IWGRP);
    if (groupMay && !inGroup(info.st_gid)) {
        const QString g = groupName(info.st_gid);
        return QStringLiteral(
                   "no tiene permiso para usarlo. Agregue su usuario al grupo %1 (sudo adduser "
                   "$USER %1) y vuelva a iniciar la sesión. ")
            .arg(g);
    }
    return QStringLiteral(
               "no tiene permiso para usarlo: pertenece a la cuenta %1 y ni su grupo (%2) ni las "
               "demás cuentas pueden leerlo y escribirlo, así que unirse a un grupo no sirve. Use "
               "un puerto de su propia cuenta o inicie el programa desde la cuenta %1. ")
        .arg(accountName(info.st_uid), groupName(info.st_gid));
}

// A character device of one of the system's terminal drivers, serial ports
// and pseudo-terminal slaves included; not the pseudo-terminal multiplexer
// /dev/ptmx, which makes a new terminal on every open, nor a master side.
bool isTerminalDevice(const struct stat& info) {
    if (!S_ISCHR(info.st_mode))
        return false;
    QFile drivers(QStringLiteral("/proc/tty/drivers"));
    if (!drivers.open(QIODevice::ReadOnly | QIODevice::Text))
        return true;  // asked of the open port instead
    const unsigned devMajor = major(info.st_rdev);
    const unsigned devMinor = minor(info.st_rdev);
    for (const QByteArray& line : drivers.readAll().split('\n')) {
        // name, node, major, minor or minor range, type
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 5 || f[2].toUInt() != devMajor)
            continue;
        const QList<QByteArray> range = f[3].split('-');
        const unsigned low = range[0].toUInt();
        const unsigned high = range.size() > 1 ? range[1].toUInt() : low;
        if (devMinor < low || devMinor > high)
            continue;
        return f[4] != "pty:master" && f[1] != "/dev/ptmx";
    }
    return false;
}

// The same, of the opened descriptor.
bool isTerminal(int fd) {
    unsigned number = 0;
    return ::isatty(fd) == 1 && ::ioctl(fd, TIOCGPTN, &number) != 0;
}
#endif

QString notALineCause() {
    return QStringLiteral("no es un puerto serie ni un terminal. ");
}

// Qt reports "missing", "in use" and "no permission" with overlapping codes, so
// the cause is asked of the lock file and of the port's file itself.
QString openFailure(const QSerialPort& port, const QString& path) {
    const QString head = QStringLiteral("No se pudo abrir el puerto serie %1: ").arg(path);
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path);
    if (::access(local.constData(), F_OK) != 0)
        return head + QStringLiteral("el puerto no existe. ") + optionHint();
    if (port.error() == QSerialPort::PermissionError) {
        const QString lock = serialLockPath(path);
        if (!lock.isEmpty() && QFileInfo::exists(lock)) {
            const LockHolder holder = readLockHolder(lock);
            if (!holder.named)
                return head + unreadableLockCause(lock) + optionHint();
            if (!holder.running)
                return head + staleLockCause(lock, holder.pid) + optionHint();
            return head + portInUseCause(holder) + optionHint();
        }
    }
    struct stat info {};
    if (::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES &&
        ::stat(local.constData(), &info) == 0)
        return head + noAccessCause(info) + optionHint();
    if (::stat(local.constData(), &info) == 0 && !S_ISCHR(info.st_mode))
        return head + notALineCause() + optionHint();
#endif
    switch (port.error()) {
        case QSerialPort::DeviceNotFoundError:
            return head + QStringLiteral("el puerto no existe. ") + optionHint();
        case QSerialPort::PermissionError:
            // Opened by another program for its sole use, without a lock file.
            return head + QStringLiteral("otro programa lo está usando. Cierre ese programa. ") +
                   optionHint();
        case QSerialPort::UnsupportedOperationError:
            return head + notALineCause() + optionHint();
        default:
            return head + QStringLiteral("error del sistema (") + port.errorString() +
                   QStringLiteral("). ") + optionHint();
    }
}

}  // namespace

bool openSerialLine(QSerialPort& port, const QString& name, QString* error,
                    QIODevice::OpenMode mode) {
    const QString path = systemPath(name);
    const QString head = QStringLiteral("No se pudo abrir el puerto serie %1: ").arg(path);
    port.setPortName(path);
    port.setReadBufferSize(1024);
    // A read takes everything waiting: readAllText.
    port.setBaudRate(QSerialPort::Baud9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    // Arrivals are reported as readyRead, an emptied transmit buffer as bytesWritten.
    port.setFlowControl(QSerialPort::NoFlowControl);
#ifdef Q_OS_UNIX
    // Refused before it is opened: opening some devices does something.
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !isTerminalDevice(info)) {
        if (error)
            *error = head + notALineCause() + optionHint();
        return false;
    }
#endif
    // DTR can only be set on an open port, so it follows the open below. NUL
    // bytes pass like any other.
    // The lock is judged here first: Qt would take a lock in the old form
    // (the number alone) of a running program for a stale one, and it takes
    // over a stale one only when it may remove it without help (not, for one,
    // when a killed program left Qt's own removal lock beside it).
    const QString lock = serialLockPath(path);
    if (!lock.isEmpty() && QFileInfo::exists(lock)) {
        const LockHolder holder = readLockHolder(lock);
        if (holder.named && holder.running) {
            if (error)
                *error = head + portInUseCause(holder) + optionHint();
            return false;
        }
        if (holder.named)
            removeStaleLock(lock);
    }
    if (!port.open(mode)) {
        if (error)
            *error = openFailure(port, path);
        return false;
    }
#ifdef Q_OS_UNIX
    if (!isTerminal(int(port.handle()))) {
        port.close();
        if (error)
            *error = head + notALineCause() + optionHint();
        return false;
    }
#endif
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
    // Closed, and its lock file removed, however the program ends.
    closeAtEnd(&port);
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
