// The lock file QSerialPort keeps beside an open port (LCK..<port> in the
// system's lock folder), read by a program that could not open the port: who
// holds it, whether that process still runs, and what to tell the operator.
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
    QString program;  // from /proc/PID/comm, where it can be read
};

// The holder of an existing lock file. A process counts as running when it
// still holds the file's lock, or when its number is in use by the program
// that made the file in this boot of the machine.
LockHolder readLockHolder(const QString& lockPath);

// Removes a lock whose holder no longer runs, if this account may; false when
// it may not or someone holds it.
bool removeStaleLock(const QString& lockPath);

// The causes, as they follow "No se pudo abrir el puerto serie X: ".
QString portInUseCause(const LockHolder& holder);
QString staleLockCause(const QString& lockPath, qint64 pid);
QString unreadableLockCause(const QString& lockPath);

// A path as one shell word, for a command the operator copies.
QString shellWord(const QString& text);

}  // namespace platform
