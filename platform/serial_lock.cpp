/*
 * Finds the lock file of a serial port, works out from its lines, /proc and flock whether the
 * process named in it still runs, deletes it when stale, and words the result in Spanish for the
 * operator. serialLockPath gives the path the other functions take; readLockHolder and
 * removeStaleLock share holderOf and differ in whether it may ask flock. Nothing is kept between
 * calls. Outside Unix running stays false and removal is refused.
 */
#include "serial_lock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QStringList>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace platform {

namespace {

QString firstLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readLine()).trimmed();
}

#ifdef Q_OS_UNIX
// A live QLockFile keeps an flock on its file for as long as it holds it; a
// read-only descriptor is enough to ask, whoever owns the file.
bool lockIsHeld(const QString& lockPath) {
    const int fd = ::open(QFile::encodeName(lockPath).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A shared lock is refused while another descriptor holds an exclusive one, and LOCK_NB turns
    // the wait into EWOULDBLOCK. Any other failure counts as not held. The close below gives back
    // a granted lock.
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

bool processExists(qint64 pid) {
    // kill takes zero and negative numbers as process groups, so they must not reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and just checks the number; EPERM means the process exists under
    // another account.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
#endif

}  // namespace

QString serialLockPath(const QString& systemPath) {
    // The same folders in the same order as QSerialPort on Unix.
    const QStringList folders{QStringLiteral("/var/lock"),
                              QStringLiteral("/etc/locks"),
                              QStringLiteral("/var/spool/locks"),
                              QStringLiteral("/var/spool/uucp"),
                              QStringLiteral("/tmp"),
                              QStringLiteral("/var/tmp"),
                              QStringLiteral("/var/lock/lockdev"),
                              QStringLiteral("/run/lock"),
                              QStandardPaths::writableLocation(QStandardPaths::TempLocation)};
    // /dev/ttyUSB0 gives /LCK..ttyUSB0 and /dev/serial/by-id/x gives /LCK..serial_by-id_x; a slash
    // left in would point into a subfolder.
    QString name = systemPath.startsWith(QLatin1String("/dev/")) ? systemPath.mid(5) : systemPath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        const QString path = folder + name;
        // A folder this account can read but not write counts only if the file is already there;
        // otherwise the search goes on.
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

namespace {

LockHolder holderOf(const QString& lockPath, bool askTheLock) {
    LockHolder holder;
    QFile file(lockPath);
    if (!file.open(QIODevice::ReadOnly))
        return holder;
    // QLockFile writes the process number, the program's name, the host, the
    // machine and the boot, one a line; older programs the number alone.
    const QList<QByteArray> lines = file.read(4096).split('\n');
    bool ok = false;
    // Some write "number program user" on the first line.
    holder.pid = lines.value(0).simplified().split(' ').value(0).toLongLong(&ok);
    holder.named = ok && holder.pid > 0;
    if (!holder.named)
        return holder;
#ifdef Q_OS_UNIX
    const QString proc = QStringLiteral("/proc/%1/").arg(holder.pid);
    bool running = processExists(holder.pid);
    if (running && lines.size() > 4 && !lines[4].trimmed().isEmpty()) {
        // Made in another boot: the number now belongs to someone else.
        const QByteArray boot = firstLine(QStringLiteral("/proc/sys/kernel/random/boot_id"))
                                    .toLatin1()
                                    .replace('-', "");
        // Dashes are dropped on both sides so that either spelling compares equal. An unreadable
        // boot_id proves nothing and leaves running as it was.
        const QByteArray made = lines[4].trimmed().replace('-', "");
        if (!boot.isEmpty() && boot != made)
            running = false;
    }
    if (running && lines.size() > 1 && !lines[1].trimmed().isEmpty()) {
        // A number reused by another program, as far as this account can see.
        char target[4096];
        // readlink adds no ending NUL, so n sets the length. If the link cannot be read, exe stays
        // empty and running is unchanged.
        const ssize_t n = ::readlink(QFile::encodeName(proc + QStringLiteral("exe")).constData(),
                                     target, sizeof target - 1);
        const QString exe = n > 0 ? QFile::decodeName(QByteArray(target, int(n))) : QString();
        const QString made = QFileInfo(QString::fromLocal8Bit(lines[1].trimmed())).fileName();
        if (!exe.isEmpty() && QFileInfo(exe).fileName() != made)
            running = false;
    }
    // A held flock outweighs the checks above, even when the number, boot or program name does not
    // fit.
    holder.running = running || (askTheLock && lockIsHeld(lockPath));
    if (holder.running)
        holder.program = firstLine(proc + QStringLiteral("comm"));
#else
    Q_UNUSED(askTheLock);
#endif
    return holder;
}

}  // namespace

LockHolder readLockHolder(const QString& lockPath) {
    return holderOf(lockPath, true);
}

bool removeStaleLock(const QString& lockPath) {
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(lockPath);
    const int fd = ::open(local.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    // Holding the file's lock while removing it keeps a process that is taking
    // it at this moment from losing it.
    bool removed = false;
    const auto stale = [&] {
        // This must not ask flock: fd already holds the exclusive lock, and lockIsHeld, opening
        // the file anew, would find it taken and report the holder as running.
        const LockHolder holder = holderOf(lockPath, false);
        return holder.named && !holder.running;
    };
    // stale() runs only once the lock is granted, so a file locked by another process is left
    // alone.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && stale())
        removed = ::unlink(local.constData()) == 0 || errno == ENOENT;
    ::close(fd);
    return removed;
#else
    Q_UNUSED(lockPath);
    return false;
#endif
}

QString shellWord(const QString& text) {
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_./,:+@%=-]+$"));
    if (plain.match(text).hasMatch())
        return text;
    QString quoted = text;
    // Inside single quotes a quote cannot be escaped, so each one closes the word, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. Empty text becomes ''.
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString portInUseCause(const LockHolder& holder) {
    const QString who =
        holder.program.isEmpty()
            ? QStringLiteral("el proceso %1").arg(holder.pid)
            : QStringLiteral("el proceso %1 (%2)").arg(holder.pid).arg(holder.program);
    return QStringLiteral("otro programa lo está usando: %1. Cierre ese programa. ").arg(who);
}

QString staleLockCause(const QString& lockPath, qint64 pid) {
    return QStringLiteral(
               "el archivo de bloqueo %1 lo dejó el proceso %2, que ya no está en ejecución, y "
               "pertenece a otra cuenta, así que este programa no puede borrarlo. Nadie usa el "
               "puerto: bórrelo con la orden sudo rm %3 y vuelva a iniciar el programa. ")
        .arg(lockPath)
        .arg(pid)
        .arg(shellWord(lockPath));
}

QString unreadableLockCause(const QString& lockPath) {
    return QStringLiteral(
               "existe el archivo de bloqueo %1, que no se puede leer ni borrar desde esta cuenta. "
               "Si ningún programa usa el puerto, bórrelo con la orden sudo rm %2 y vuelva a "
               "iniciar el programa. ")
        .arg(lockPath, shellWord(lockPath));
}

}  // namespace platform
