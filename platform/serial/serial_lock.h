// SPDX-License-Identifier: GPL-3.0-or-later
// The lock file QSerialPort keeps beside an open port (LCK..<port> in the
// system's lock folder), looked at before the port is opened: who holds it,
// whether that process still runs, and what to tell the operator. The lock
// folder is writable by every account, so whatever stands at the lock's path
// is looked at without following a link, without opening anything but a
// regular file and without reading more than a lock can hold.
#pragma once

#include <QString>

namespace platform {

// Where QSerialPort puts the lock of the port at systemPath: named after the
// path as given (a link's own name, not its target), in the first of its lock
// folders that can be read and either holds that file or can be written. Empty
// when there is none.
QString serialLockPath(const QString& systemPath);

struct LockHolder {
    bool named = false;  // the file could be read and gives a process number
    qint64 pid = 0;
    bool running = false;
    QString program;      // from /proc/PID/comm, where it can be read
    QString lockProgram;  // the program the file names, if it names one
    // The process number in the file is not one seen here (another pid
    // namespace), but a live process holds the file's lock.
    bool unseen = false;
};

// What stands at a lock path.
enum class LockKind {
    Absent,
    Lock,  // a regular file naming a process: see holder
    Link,
    Device,
    Fifo,
    Socket,
    Folder,
    Empty,
    Garbage,     // a regular file that names no process, or too big for a lock
    Unreadable,  // a regular file this account may not read
};

struct LockInspection {
    LockKind kind = LockKind::Absent;
    QString path;
    unsigned owner = 0;  // the account of the entry itself (a link's own)
    QString linkTarget;  // for Link, as stored in the link
    bool targetExists = false;
    bool blockDevice = false;
    qint64 size = 0;
    int error = 0;  // errno for Unreadable
    LockHolder holder;
    // This account may remove the entry (the folder's write and sticky bits).
    bool removable = false;
};

// Never more than this is read from a lock: QLockFile's five lines (process
// number, program, host name, machine and boot) take well under it.
constexpr qint64 kLockReadLimit = 256;

// Looks at lockPath: lstat, then only a regular file is opened (O_NOFOLLOW,
// O_NONBLOCK) and at most kLockReadLimit bytes read. Never blocks.
LockInspection inspectLock(const QString& lockPath);

// The holder of an existing lock file; not named when the path holds no lock.
// A process counts as running when something still holds the file's lock,
// or when its number is in use by the program that made the file in this
// boot of the machine.
LockHolder readLockHolder(const QString& lockPath);

// Removes a lock whose holder no longer runs, if this account may; false when
// it may not, the path holds something else, or someone holds it.
bool removeStaleLock(const QString& lockPath);

// The causes, as they follow "No se pudo abrir el puerto serie X: ".
QString portInUseCause(const LockHolder& holder, const QString& lockPath);
// A lock left by a process that has ended, which this account cannot remove.
QString staleLockCause(const LockInspection& lock);
// Anything else at the lock path: a link, a device, a FIFO, a folder, an empty
// or garbled file, or one this account may not read.
QString strangeLockCause(const LockInspection& lock);
// The terminal answers "busy" (its exclusive-use mark) while no running
// process holds its lock; lastHolder names who left the lock, if anyone did.
QString exclusiveTerminalCause(const LockHolder& lastHolder);

// A path as one shell word, for a command the operator copies.
QString shellWord(const QString& text);
// A command to run as the system's administrator, without assuming sudo.
QString asRootCommand(const QString& command);

}  // namespace platform
