// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/serial_line.h"

#include "platform/core/cp1252_codec.h"
#include "platform/core/system_error_text.h"
#include "platform/program/program_end.h"
#include "platform/program/settings_file.h"
#include "platform/serial/serial_lock.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSerialPort>

#ifdef Q_OS_UNIX
#include <fcntl.h>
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

// A program started from the desktop menu takes no option: its settings file
// is named too. The example is another port than the one refused.
QString optionHint(const QString& refused) {
    QString example;
    for (const char* name : {"ttyUSB0", "ttyS0", "ttyACM0"}) {
        example = QLatin1String(name);
        if (systemPath(example) != refused)
            break;
    }
    return QStringLiteral(
               "Para usar otro puerto, indíquelo con la opción --serial-port NOMBRE (por ejemplo "
               "--serial-port %1) o con la línea serial-port = NOMBRE en %2.")
        .arg(example, settingsFilePath(QCoreApplication::applicationName()));
}

#ifdef Q_OS_UNIX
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
                   "no tiene permiso para usarlo. Agregue su usuario al grupo %1 como "
                   "administrador (root), por ejemplo con la orden %2, y vuelva a iniciar la "
                   "sesión. ")
            .arg(g, asRootCommand(QStringLiteral("adduser %1 %2")
                                      .arg(shellWord(accountName(::geteuid())), shellWord(g))));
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

QString headOf(const QString& path) {
    return QStringLiteral("No se pudo abrir el puerto serie %1: ").arg(path);
}

#ifdef Q_OS_UNIX
// A lock taken, or put there, since it was looked at.
QString lockCause(const QString& lockPath) {
    const LockInspection lock = inspectLock(lockPath);
    if (lock.kind == LockKind::Lock && lock.holder.running)
        return portInUseCause(lock.holder, lockPath);
    if (lock.kind == LockKind::Lock && !lock.removable)
        return staleLockCause(lock);
    return strangeLockCause(lock);
}

// What the port's own file says: not this account's to use, or not a device.
QString portFileCause(const QByteArray& local) {
    struct stat info {};
    if (::access(local.constData(), R_OK | W_OK) != 0 && errno == EACCES &&
        ::stat(local.constData(), &info) == 0)
        return noAccessCause(info);
    if (::stat(local.constData(), &info) == 0 && !S_ISCHR(info.st_mode))
        return notALineCause();
    return QString();
}

// What the terminal itself says: a known terminal device (checked before
// the open), opened without waiting for a carrier and closed at once.
QString terminalCause(const QByteArray& local, const LockHolder& lastHolder) {
    const int fd = ::open(local.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const int deviceErrno = fd < 0 ? errno : 0;
    if (fd >= 0)
        ::close(fd);
    if (deviceErrno == EBUSY)
        return exclusiveTerminalCause(lastHolder);
    if (deviceErrno != 0)
        return QStringLiteral("el sistema no deja abrirlo (%1). ")
            .arg(systemErrorText(deviceErrno));
    return QString();
}

// The terminal opens: what failed is the lock Qt takes beside it.
QString lockCreationCause(const QString& lockPath, int openErrno) {
    if (lockPath.isEmpty())
        return QStringLiteral(
            "no se pudo crear su archivo de bloqueo: esta cuenta no puede escribir en "
            "ninguna de las carpetas de bloqueo del sistema (/var/lock, /run/lock). ");
    return QStringLiteral("no se pudo crear su archivo de bloqueo %1 (%2). ")
        .arg(lockPath, openErrno != 0 ? systemErrorText(openErrno) : systemErrorText(EACCES));
}
#endif

// What Qt itself reports, where the system said nothing more.
QString qtCause(const QSerialPort& port, int openErrno) {
    switch (port.error()) {
        case QSerialPort::DeviceNotFoundError:
            return QStringLiteral("el puerto no existe. ");
        case QSerialPort::UnsupportedOperationError:
            return notALineCause();
        default:
            return QStringLiteral("error del sistema (%1). ")
                .arg(openErrno != 0 ? systemErrorText(openErrno) : port.errorString());
    }
}

// Qt reports "missing", "in use" and "no permission" with overlapping codes, so
// the cause is asked of the lock file and of the port's file itself.
// lastHolder: who left the lock removed before the open, if one was.
QString openFailure(const QSerialPort& port, const QString& path, int openErrno,
                    const LockHolder& lastHolder) {
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path);
    if (::access(local.constData(), F_OK) != 0)
        return headOf(path) + QStringLiteral("el puerto no existe. ") + optionHint(path);
    const QString lockPath = serialLockPath(path);
    QString cause = lockPath.isEmpty() ? QString() : lockCause(lockPath);
    if (cause.isEmpty())
        cause = portFileCause(local);
    if (cause.isEmpty())
        cause = terminalCause(local, lastHolder);
    if (cause.isEmpty() && port.error() == QSerialPort::PermissionError)
        cause = lockCreationCause(lockPath, openErrno);
    if (!cause.isEmpty())
        return headOf(path) + cause + optionHint(path);
#else
    Q_UNUSED(lastHolder);
#endif
    return headOf(path) + qtCause(port, openErrno) + optionHint(path);
}

// 9600 baud, no parity, 8 data bits, 1 stop bit, no flow control: NUL bytes
// pass like any other.
void setUp(QSerialPort& port, const QString& path) {
    port.setPortName(path);
    // A read takes everything waiting: readAllText. Arrivals are reported as
    // readyRead, an emptied transmit buffer as bytesWritten.
    port.setReadBufferSize(1024);
    port.setBaudRate(QSerialPort::Baud9600);
    port.setParity(QSerialPort::NoParity);
    port.setDataBits(QSerialPort::Data8);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
}

// Refused before it is opened: opening some devices does something.
QString notATerminalCause(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) == 0 && !isTerminalDevice(info))
        return notALineCause();
#else
    Q_UNUSED(path);
#endif
    return QString();
}

// The lock is judged here first: what stands at its path may be anything
// another account put there, which Qt would follow and read to its end
// (a link to /dev/zero) or wait on (a FIFO). Qt would also take a lock in
// the old form (the number alone) of a running program for a stale one,
// and it takes over a stale one only when it may remove it without help
// (not, for one, when a killed program left Qt's own removal lock beside
// it). *lastHolder: who left a lock this removed.
QString lockRefusal(const QString& path, LockHolder* lastHolder) {
    const QString lockPath = serialLockPath(path);
    if (lockPath.isEmpty())
        return QString();
    const LockInspection lock = inspectLock(lockPath);
    QString refusal = strangeLockCause(lock);
    if (lock.kind == LockKind::Lock && lock.holder.running) {
        refusal = portInUseCause(lock.holder, lockPath);
    } else if (lock.kind == LockKind::Lock && !removeStaleLock(lockPath)) {
        // Another account's, or taken or replaced meanwhile.
        const LockInspection now = inspectLock(lockPath);
        if (now.kind == LockKind::Lock)
            refusal =
                now.holder.running ? portInUseCause(now.holder, lockPath) : staleLockCause(now);
        else
            refusal = strangeLockCause(now);
    }
    if (refusal.isEmpty())
        *lastHolder = lock.holder;
    return refusal;
}

// DTR can only be set on an open port. Pseudo-terminals have no modem lines;
// the port itself works.
bool lowerDtr(QSerialPort& port, const QString& path, QString* error) {
    if (port.setDataTerminalReady(false) || port.error() == QSerialPort::UnsupportedOperationError)
        return true;
#ifdef Q_OS_UNIX
    // The same request again, for the system's own reason.
    int line = TIOCM_DTR;
    const int why = ::ioctl(int(port.handle()), TIOCMBIC, &line) != 0 ? errno : EIO;
    const QString cause = systemErrorText(why);
#else
    const QString cause = port.errorString();
#endif
    if (error)
        *error = QStringLiteral("No se pudo bajar la línea DTR del puerto serie %1: %2. ")
                     .arg(path, cause) +
                 optionHint(path);
    port.close();
    return false;
}

bool refuse(const QString& path, const QString& cause, QString* error) {
    if (error)
        *error = headOf(path) + cause + optionHint(path);
    return false;
}

}  // namespace

bool openSerialLine(QSerialPort& port, const QString& name, QString* error,
                    QIODevice::OpenMode mode) {
    const QString path = systemPath(name);
    setUp(port, path);
    if (const QString cause = notATerminalCause(path); !cause.isEmpty())
        return refuse(path, cause, error);
    LockHolder lastHolder;
    if (const QString refusal = lockRefusal(path, &lastHolder); !refusal.isEmpty())
        return refuse(path, refusal, error);
    if (!port.open(mode)) {
        const int openErrno = errno;
        if (error)
            *error = openFailure(port, path, openErrno, lastHolder);
        return false;
    }
#ifdef Q_OS_UNIX
    if (!isTerminal(int(port.handle()))) {
        port.close();
        return refuse(path, notALineCause(), error);
    }
#endif
    if (!lowerDtr(port, path, error))
        return false;
    port.clearError();
    // Closed, and its lock file removed, however the program ends.
    closeAtEnd(&port);
    return true;
}

void writeText(QSerialPort& port, const QString& text) {
    writeBytes(port, encodeCp1252(text));
}

void writeBytes(QSerialPort& port, const QByteArray& bytes) {
    qsizetype from = 0;
#ifdef Q_OS_UNIX
    // Left to the port, the bytes would leave only on a later turn of the event
    // loop, after the window has repainted. With nothing queued before them they
    // go to the line at once, as far as it takes them without blocking (the
    // port's descriptor is non-blocking); the rest is queued in order.
    if (port.bytesToWrite() == 0 && port.handle() >= 0) {
        const ssize_t written = ::write(port.handle(), bytes.constData(), size_t(bytes.size()));
        if (written > 0)
            from = qsizetype(written);
        else if (written < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            return;  // the line has gone: the frame is lost, as with no reader
    }
    if (from == bytes.size())
        return;
#endif
    port.write(bytes.constData() + from, bytes.size() - from);
}

QString readAllText(QSerialPort& port) {
    return decodeCp1252(port.readAll());
}

}  // namespace platform
