// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/serial/serial_lock.h"

#include "platform/core/small_file_reader.h"
#include "platform/core/system_error_text.h"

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
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#endif

namespace platform {

namespace {

// The first line of a small file of the kernel's (/proc), which never blocks.
QString procLine(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLocal8Bit(file.readLine(256)).trimmed();
}

#ifdef Q_OS_UNIX
bool processExists(qint64 pid) {
    if (pid <= 0 || pid > INT_MAX)
        return false;
    // EPERM: it runs, under another account.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

// A live QLockFile keeps an flock on its file for as long as it holds it; a
// read-only descriptor is enough to ask, whoever owns the file.
bool lockIsHeld(int fd) {
    return ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
}

// Who holds the flock on the file (device, inode), as this process numbers
// it: the kernel's list of locks names the process that took each one, and
// leaves out those it cannot number here. 0 when none is seen.
qint64 flockHolder(const struct stat& info) {
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray where = QByteArray::number(major(info.st_dev), 16).rightJustified(2, '0') +
                             ':' +
                             QByteArray::number(minor(info.st_dev), 16).rightJustified(2, '0') +
                             ':' + QByteArray::number(qulonglong(info.st_ino));
    // "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF"; "->" marks a waiter.
    for (const QByteArray& line : locks.read(4 << 20).split('\n')) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f[1] == "->" || f[5] != where)
            continue;
        const qint64 pid = f[4].toLongLong();
        if (processExists(pid))
            return pid;
    }
    return 0;
}

// Whether this account may remove the entry at path: it may write the folder,
// and the folder's sticky bit (the lock folder has it) leaves only the
// entry's owner, the folder's and root.
bool mayRemove(const QString& path, const struct stat& entry) {
    const QByteArray folder = QFile::encodeName(QFileInfo(path).path());
    struct stat info {};
    if (::stat(folder.constData(), &info) != 0 || ::access(folder.constData(), W_OK | X_OK) != 0)
        return false;
    const uid_t self = ::geteuid();
    return self == 0 || !(info.st_mode & S_ISVTX) || entry.st_uid == self || info.st_uid == self;
}

LockKind lockKindOf(FileKind kind) {
    switch (kind) {
        case FileKind::Link:
            return LockKind::Link;
        case FileKind::Folder:
            return LockKind::Folder;
        case FileKind::CharacterDevice:
        case FileKind::BlockDevice:
            return LockKind::Device;
        case FileKind::Fifo:
            return LockKind::Fifo;
        case FileKind::Socket:
            return LockKind::Socket;
        default:
            return LockKind::Lock;
    }
}

// The file's executable as the kernel names it, without the mark of one
// replaced on disk while it runs (an upgrade).
QString executableName(qint64 pid) {
    char target[4096];
    const ssize_t n =
        ::readlink(QFile::encodeName(QStringLiteral("/proc/%1/exe").arg(pid)).constData(), target,
                   sizeof target - 1);
    if (n <= 0)
        return QString();
    QString exe = QFile::decodeName(QByteArray(target, int(n)));
    const QLatin1String deleted(" (deleted)");
    if (exe.endsWith(deleted))
        exe.chop(deleted.size());
    return QFileInfo(exe).fileName();
}

// What a lock's bytes say. QLockFile writes the process number, the
// program's name, the host, the machine and the boot, one a line; older
// programs the number alone, right-justified, or "number program user" on the
// first line.
struct LockText {
    qint64 pid = 0;
    bool named = false;  // a process number, and no NUL byte
    QString program;     // the second line, of a named lock
    QByteArray boot;     // the fifth line, trimmed
};

LockText readLockText(const QByteArray& bytes) {
    LockText text;
    const QList<QByteArray> lines = bytes.split('\n');
    bool ok = false;
    text.pid = lines.value(0).simplified().split(' ').value(0).toLongLong(&ok);
    text.named = ok && text.pid > 0 && text.pid <= INT_MAX && !bytes.contains('\0');
    if (text.named && lines.size() > 1)
        text.program = QString::fromLocal8Bit(lines[1].trimmed()).left(64);
    text.boot = lines.value(4).trimmed();
    return text;
}

// Someone holds the file's lock now, even while still writing it.
void judgeHeld(LockInspection* lock, const LockText& text, const struct stat& info) {
    LockHolder& holder = lock->holder;
    lock->kind = LockKind::Lock;
    holder.running = true;
    holder.pid = flockHolder(info);
    if (holder.pid == 0 && text.named) {
        holder.pid = text.pid;
        holder.unseen = !processExists(text.pid);
    }
    holder.named = holder.pid > 0;
    if (holder.named && !holder.unseen)
        holder.program = procLine(QStringLiteral("/proc/%1/comm").arg(holder.pid));
}

// Whether the process a lock nobody holds names still runs as its maker.
bool stillRuns(const LockText& text) {
    bool running = processExists(text.pid);
    if (running && !text.boot.isEmpty()) {
        // Made in another boot: the number now belongs to someone else.
        const QByteArray boot =
            procLine(QStringLiteral("/proc/sys/kernel/random/boot_id")).toLatin1().replace('-', "");
        const QByteArray made = QByteArray(text.boot).replace('-', "");
        if (!boot.isEmpty() && boot != made)
            running = false;
    }
    if (running && !text.program.isEmpty()) {
        // A number reused by another program, as far as this account can see.
        const QString exe = executableName(text.pid);
        if (!exe.isEmpty() && exe != QFileInfo(text.program).fileName())
            running = false;
    }
    return running;
}

// The holder a lock's bytes name, read from the open file fd. askTheLock:
// whether to ask the file's flock (not while holding it oneself).
void judge(LockInspection* lock, const QByteArray& bytes, int fd, const struct stat& info,
           bool askTheLock) {
    const LockText text = readLockText(bytes);
    LockHolder& holder = lock->holder;
    if (text.named)
        holder.lockProgram = text.program;
    if (askTheLock && lockIsHeld(fd))
        return judgeHeld(lock, text, info);
    if (info.st_size == 0) {
        lock->kind = LockKind::Empty;
        return;
    }
    if (!text.named || info.st_size > kLockReadLimit) {
        lock->kind = LockKind::Garbage;
        return;
    }
    lock->kind = LockKind::Lock;
    holder.named = true;
    holder.pid = text.pid;
    holder.running = stillRuns(text);
    if (holder.running)
        holder.program = procLine(QStringLiteral("/proc/%1/comm").arg(text.pid));
}

// At most one byte more than a lock can hold, so that a bigger file is known
// for one; a read that fails leaves what came before it.
QByteArray readBounded(SmallFileReader& file) {
    QByteArray bytes;
    file.read(kLockReadLimit, &bytes);
    return bytes;
}

// Where a link at the lock path points, never followed to be opened.
void readLink(const QByteArray& local, LockInspection* lock) {
    char target[4096];
    const ssize_t n = ::readlink(local.constData(), target, sizeof target - 1);
    if (n > 0)
        lock->linkTarget = QFile::decodeName(QByteArray(target, int(n)));
    struct stat pointed {};
    lock->targetExists = ::stat(local.constData(), &pointed) == 0;
}

// Opens a lock file that the look found regular; false when it is not one
// any more or cannot be read, and the lock then says why.
bool openRegular(SmallFileReader& file, LockInspection* lock) {
    if (file.open()) {
        lock->size = file.status().st_size;
        return true;
    }
    const int cause = file.error();
    if (cause == 0)
        lock->kind = lockKindOf(file.kind());  // replaced since the lstat
    else if (file.failed() == SmallFileReader::Step::Open && (cause == ENOENT || cause == ELOOP))
        lock->kind = cause == ENOENT ? LockKind::Absent : LockKind::Link;
    else
        lock->kind = LockKind::Unreadable;
    lock->error = lock->kind == LockKind::Unreadable ? cause : 0;
    return false;
}

// The entry at lockPath, never followed; a regular file is left open in file
// (and true returned).
bool look(const QString& lockPath, SmallFileReader& file, LockInspection* lock) {
    lock->path = lockPath;
    if (!file.look()) {
        if (file.error() != ENOENT) {
            lock->kind = LockKind::Unreadable;
            lock->error = file.error();
        }
        return false;
    }
    const struct stat& info = file.entry();
    lock->owner = info.st_uid;
    lock->size = info.st_size;
    lock->removable = mayRemove(lockPath, info);
    lock->kind = lockKindOf(file.kind());
    lock->blockDevice = S_ISBLK(info.st_mode);
    if (lock->kind == LockKind::Link)
        readLink(QFile::encodeName(lockPath), lock);
    return lock->kind == LockKind::Lock && openRegular(file, lock);
}

SmallFileReader lockReader(const QString& lockPath) {
    return SmallFileReader(AT_FDCWD, QFile::encodeName(lockPath),
                           SmallFileReader::Links::NotFollowed);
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
    QString name = systemPath.startsWith(QLatin1String("/dev/")) ? systemPath.mid(5) : systemPath;
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    name.prepend(QLatin1String("/LCK.."));
    for (const QString& folder : folders) {
        const QFileInfo info(folder);
        const QString path = folder + name;
        if (info.isReadable() && (QFile::exists(path) || info.isWritable()))
            return path;
    }
    return QString();
}

LockInspection inspectLock(const QString& lockPath) {
#ifdef Q_OS_UNIX
    SmallFileReader file = lockReader(lockPath);
    LockInspection lock;
    if (look(lockPath, file, &lock))
        judge(&lock, readBounded(file), file.descriptor(), file.status(), true);
    return lock;
#else
    LockInspection lock;
    lock.path = lockPath;
    return lock;
#endif
}

LockHolder readLockHolder(const QString& lockPath) {
    const LockInspection lock = inspectLock(lockPath);
    return lock.kind == LockKind::Lock ? lock.holder : LockHolder();
}

bool removeStaleLock(const QString& lockPath) {
#ifdef Q_OS_UNIX
    SmallFileReader file = lockReader(lockPath);
    LockInspection lock;
    if (!look(lockPath, file, &lock))
        return lock.kind == LockKind::Absent;
    // Holding the file's lock while removing it keeps a process that is taking
    // it at this moment from losing it; the path must still be this file.
    const int fd = file.descriptor();
    const struct stat& info = file.status();
    const QByteArray local = QFile::encodeName(lockPath);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    judge(&lock, readBounded(file), fd, info, false);
    struct stat now {};
    const bool same = ::lstat(local.constData(), &now) == 0 && now.st_dev == info.st_dev &&
                      now.st_ino == info.st_ino;
    if (same && lock.kind == LockKind::Lock && lock.holder.named && !lock.holder.running)
        return ::unlink(local.constData()) == 0 || errno == ENOENT;
    return false;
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
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

QString asRootCommand(const QString& command) {
    // su asks for root's own password and is there on every Debian; sudo
    // is not installed when root has a password.
    QString quoted = command;
    quoted.replace(QLatin1Char('\''), QLatin1String("'\\''"));
    return QStringLiteral("su -c '") + quoted + QLatin1Char('\'');
}

namespace {

QString ownerOf(const LockInspection& lock) {
#ifdef Q_OS_UNIX
    return accountName(lock.owner);
#else
    return QString::number(lock.owner);
#endif
}

// "bórrelo con la orden rm X" or, when this account may not, as root.
QString removalAdvice(const LockInspection& lock, const QString& pronoun) {
    const QString command =
        (lock.kind == LockKind::Folder ? QStringLiteral("rm -r ") : QStringLiteral("rm ")) +
        shellWord(lock.path);
    if (lock.removable)
        return QStringLiteral("bórre%1 con la orden %2").arg(pronoun, command);
    return QStringLiteral("bórre%1 como administrador (root), por ejemplo con la orden %2")
        .arg(pronoun, asRootCommand(command));
}

QString who(const LockHolder& holder) {
    const QString program = holder.program.isEmpty() ? holder.lockProgram : holder.program;
    return program.isEmpty() ? QStringLiteral("el proceso %1").arg(holder.pid)
                             : QStringLiteral("el proceso %1 (%2)").arg(holder.pid).arg(program);
}

}  // namespace

QString portInUseCause(const LockHolder& holder, const QString& lockPath) {
    if (!holder.named)
        return QStringLiteral(
                   "otro programa lo está usando: tiene tomado su archivo de bloqueo %1. Cierre "
                   "ese "
                   "programa. ")
            .arg(lockPath);
    if (holder.unseen)
        return QStringLiteral(
                   "otro programa lo está usando: un proceso en ejecución tiene tomado su archivo "
                   "de bloqueo %1, que lo nombra como proceso %2, un número que no se ve desde "
                   "aquí "
                   "(corre en otro contenedor o espacio de procesos). Cierre ese programa. ")
            .arg(lockPath)
            .arg(holder.pid);
    LockHolder shown = holder;
    shown.lockProgram.clear();  // only what the system says of a live one
    return QStringLiteral("otro programa lo está usando: %1. Cierre ese programa. ")
        .arg(who(shown));
}

QString staleLockCause(const LockInspection& lock) {
    const QString why = lock.removable ? QStringLiteral("este programa no ha podido borrarlo")
                                       : QStringLiteral("así que este programa no puede borrarlo");
    return QStringLiteral(
               "el archivo de bloqueo %1 lo dejó %2, que ya no está en ejecución, y pertenece a "
               "la cuenta %3, %4. Nadie usa el puerto: %5, y vuelva a iniciar el programa. ")
        .arg(lock.path, who(lock.holder), ownerOf(lock), why,
             removalAdvice(lock, QStringLiteral("lo")));
}

namespace {

// What stands at the lock path in place of a lock file; *pronoun is the
// one its removal advice takes.
QString notALock(const LockInspection& lock, const QString& owner, QString* pronoun) {
    switch (lock.kind) {
        case LockKind::Link:
            return QStringLiteral(
                       "en el lugar de su archivo de bloqueo hay un enlace simbólico, %1, de la "
                       "cuenta %2, que apunta a %3%4; un archivo de bloqueo nunca es un enlace, y "
                       "este programa no lo sigue. ")
                .arg(lock.path, owner, lock.linkTarget,
                     lock.targetExists ? QString() : QStringLiteral(", que no existe"));
        case LockKind::Device:
            return QStringLiteral(
                       "en el lugar de su archivo de bloqueo hay un dispositivo %1, %2, de la "
                       "cuenta %3; un archivo de bloqueo nunca es un dispositivo, y este programa "
                       "no lo abre. ")
                .arg(lock.blockDevice ? QStringLiteral("de bloques")
                                      : QStringLiteral("de caracteres"),
                     lock.path, owner);
        case LockKind::Fifo:
            *pronoun = QStringLiteral("la");
            return QStringLiteral(
                       "en el lugar de su archivo de bloqueo hay una tubería con nombre (FIFO), "
                       "%1, de la cuenta %2, no un archivo de bloqueo. ")
                .arg(lock.path, owner);
        case LockKind::Socket:
            return QStringLiteral(
                       "en el lugar de su archivo de bloqueo hay un socket, %1, de la cuenta %2, "
                       "no un archivo de bloqueo. ")
                .arg(lock.path, owner);
        case LockKind::Folder:
            *pronoun = QStringLiteral("la");
            return QStringLiteral(
                       "en el lugar de su archivo de bloqueo hay una carpeta, %1, de la cuenta "
                       "%2, no un archivo de bloqueo. ")
                .arg(lock.path, owner);
        default:
            return QString();
    }
}

// A lock file that names no holder: empty, too big, or not a lock's text.
QString unusableLock(const LockInspection& lock, const QString& owner) {
    if (lock.kind == LockKind::Empty)
        return QStringLiteral(
                   "su archivo de bloqueo, %1, de la cuenta %2, está vacío: no dice qué "
                   "programa usa el puerto, y ningún programa en ejecución lo tiene tomado. ")
            .arg(lock.path, owner);
    if (lock.size > kLockReadLimit)
        return QStringLiteral(
                   "su archivo de bloqueo, %1, de la cuenta %2, tiene %3 bytes, demasiados "
                   "para un archivo de bloqueo, y ningún programa en ejecución lo tiene "
                   "tomado. ")
            .arg(lock.path, owner)
            .arg(lock.size);
    return QStringLiteral(
               "su archivo de bloqueo, %1, de la cuenta %2, no contiene el número de "
               "un proceso (no es un archivo de bloqueo válido), y ningún programa en "
               "ejecución lo tiene tomado. ")
        .arg(lock.path, owner);
}

}  // namespace

QString strangeLockCause(const LockInspection& lock) {
    const QString owner = ownerOf(lock);
    QString pronoun = QStringLiteral("lo");
    QString what;
    switch (lock.kind) {
        case LockKind::Empty:
        case LockKind::Garbage:
            what = unusableLock(lock, owner);
            break;
        case LockKind::Unreadable:
            return QStringLiteral(
                       "existe su archivo de bloqueo, %1, de la cuenta %2, y esta cuenta no puede "
                       "leerlo (%3). Si ningún programa usa el puerto, %4, y vuelva a iniciar el "
                       "programa. ")
                .arg(lock.path, owner, systemErrorText(lock.error),
                     removalAdvice(lock, QStringLiteral("lo")));
        case LockKind::Absent:
        case LockKind::Lock:
            return QString();
        default:
            what = notALock(lock, owner, &pronoun);
            break;
    }
    QString advice = removalAdvice(lock, pronoun);
    advice[0] = advice[0].toUpper();
    return what + advice + QStringLiteral(", y vuelva a iniciar el programa. ");
}

QString exclusiveTerminalCause(const LockHolder& lastHolder) {
    const QString left =
        lastHolder.named
            ? QStringLiteral(", %1 según el archivo de bloqueo que dejó").arg(who(lastHolder))
            : QString();
    return QStringLiteral(
               "el puerto está marcado para uso exclusivo por un programa que terminó sin "
               "liberarlo%1: el sistema responde que está ocupado, y ningún programa en ejecución "
               "tiene su archivo de bloqueo. La marca se quita al desconectar y volver a conectar "
               "el adaptador USB, al reiniciar el programa que ofrece el pseudo-terminal (por "
               "ejemplo socat) o al reiniciar el ordenador. ")
        .arg(left);
}

}  // namespace platform
