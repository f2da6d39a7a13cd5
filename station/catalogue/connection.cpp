// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/connection.h"

#include "station/catalogue/statement.h"

#include "platform/core/system_error_text.h"

#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace catalogue {

namespace {

// Why path cannot be a catalogue before SQLite is asked, or empty.
QString fileRefused(const QFileInfo& info) {
    if (!info.exists()) {
        // Bytes that are no UTF-8 reach the program as U+FFFD and no longer
        // name the file.
        if (info.filePath().contains(QChar::ReplacementCharacter)) {
            return QStringLiteral(
                "la ruta contiene bytes que no son texto UTF-8 válido y el "
                "programa no puede nombrar ese archivo; dé al archivo y "
                "a sus carpetas nombres en UTF-8");
        }
        return QStringLiteral("el archivo no existe");
    }
    if (!info.isFile()) {
        return QStringLiteral("no es un archivo");
    }
    if (!info.isReadable()) {
        return QStringLiteral("no hay permiso para leer el archivo");
    }
    return QString();
}

// File systems on which SQLite's write-ahead mode cannot work: it needs
// shared memory that every program using the file sees, which a network or
// FUSE file system does not give.
bool isNetworkFileSystem(long type) {
    switch (static_cast<unsigned long>(type) & 0xffffffffUL) {
        case 0x6969UL:      // NFS
        case 0x517bUL:      // SMB
        case 0xff534d42UL:  // CIFS
        case 0xfe534d42UL:  // SMB2
        case 0x65735546UL:  // FUSE (sshfs, ...)
        case 0x73757245UL:  // Coda
        case 0x5346414fUL:  // AFS
        case 0x6b414653UL:  // kAFS
        case 0x01021997UL:  // 9P
        case 0x00c36400UL:  // Ceph
        case 0x564cUL:      // NCP
        case 0x0bd00bd0UL:  // Lustre
        case 0x47504653UL:  // GPFS
        case 0x7461636fUL:  // OCFS2
        case 0x01161970UL:  // GFS2
            return true;
        default:
            return false;
    }
}

#ifdef Q_OS_UNIX
qint64 nanoseconds(const struct timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
#endif

}  // namespace

Connection::Connection(const QString& path) : path_(path) {}

Connection::~Connection() {
    close();
}

Trouble Connection::open() {
    const QFileInfo info(path_);
    const QString refused = fileRefused(info);
    if (!refused.isEmpty()) {
        return Trouble{refused};
    }
    return database_.open(info.absoluteFilePath(), kBusyWaitMs);
}

void Connection::close() {
    ++fileChanges_;
    database_.close();
}

void Connection::closeLost() {
    // The log and index beside the path may now belong to the file that took
    // its place: closing as usual would write this file's log into ours and
    // delete theirs. Closed without that, nothing at the path is touched.
    ++fileChanges_;
    database_.closeWithoutCheckpoint();
}

#ifdef Q_OS_UNIX

namespace {

template <typename Stamp>
Stamp stampOf(const struct stat& status) {
    return Stamp{quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
                 nanoseconds(status.st_mtim), nanoseconds(status.st_ctim)};
}

}  // namespace

Trouble Connection::noteIdentity() {
    struct stat opened {};
    if (::stat(QFile::encodeName(path_).constData(), &opened) != 0) {
        return Trouble{QStringLiteral("el archivo ya no existe")};
    }
    stamp_ = stampOf<Stamp>(opened);
    return Trouble{};
}

bool Connection::onNetworkFileSystem(const CatalogueOptions& options) const {
    long type = 0;
    if (options.fileSystemType) {
        type = *options.fileSystemType;
    } else if (struct statfs fs{}; ::statfs(QFile::encodeName(path_).constData(), &fs) == 0) {
        type = long(fs.f_type);
    }
    return isNetworkFileSystem(type);
}

Trouble Connection::check(bool writing) {
    const QByteArray local = QFile::encodeName(path_);
    struct stat now {};
    if (::stat(local.constData(), &now) != 0) {
        const int cause = errno;
        if (cause != ENOENT) {
            return Trouble{QStringLiteral("no se puede consultar el archivo (%1)")
                               .arg(platform::systemErrorText(cause))};
        }
        closeLost();
        return Trouble{QStringLiteral("el archivo ya no existe (fue borrado o movido)")};
    }
    const Stamp seen = stampOf<Stamp>(now);
    // Updates through the open handle would land in the old, unlinked file.
    if (seen.device != stamp_.device || seen.inode != stamp_.inode) {
        closeLost();
        return Trouble{
            QStringLiteral("el archivo fue reemplazado por otro mientras el programa lo usaba")};
    }
    // The open handle may write whatever the file's mode says now, and root
    // passes any permission check: the write bits are the file's own word.
    if (writing && ((now.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                    ::faccessat(AT_FDCWD, local.constData(), W_OK, AT_EACCESS) != 0)) {
        return Trouble{readOnlyCause()};
    }
    return checkStamp(seen);
}

// Changed since the last look. In write-ahead mode SQLite trusts the pages it
// holds while no other program commits, so bytes written over the file by
// something that is no SQLite would go unseen: it lets go of them, and the
// statements that follow read the file again.
Trouble Connection::checkStamp(const Stamp& seen) {
    if (!database_.isOpen()) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    if (!(seen == stamp_)) {
        stamp_ = seen;
        ++fileChanges_;
        database_.releaseMemory();
    }
    return Trouble{};
}

#else

Trouble Connection::noteIdentity() {
    return Trouble{};
}

bool Connection::onNetworkFileSystem(const CatalogueOptions&) const {
    return false;
}

Trouble Connection::check(bool writing) {
    const QFileInfo info(path_);
    if (!info.exists()) {
        return Trouble{QStringLiteral("el archivo ya no existe (fue borrado o movido)")};
    }
    if (writing && !info.isWritable()) {
        return Trouble{readOnlyCause()};
    }
    if (!database_.isOpen()) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    return Trouble{};
}

#endif

}  // namespace catalogue
