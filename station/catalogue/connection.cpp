// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue/connection.h"

#include "station/catalogue/statement.h"

#include "platform/core/system_error_text.h"

#include <QAtomicInteger>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace catalogue {

namespace {

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("sarvelo-catalogue-%1").arg(counter.fetchAndAddRelaxed(1));
}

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

// The connection's own SQLite handle, for what QtSql does not offer.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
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

Connection::Connection(const QString& path) : path_(path), name_(nextConnectionName()) {}

Connection::~Connection() {
    close();
    QSqlDatabase::removeDatabase(name_);
}

QSqlDatabase Connection::database() const {
    return QSqlDatabase::database(name_, false);
}

Trouble Connection::open() {
    const QFileInfo info(path_);
    const QString refused = fileRefused(info);
    if (!refused.isEmpty()) {
        return Trouble{refused};
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    // mode=rw: the driver would create a file that vanished meanwhile.
    db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return troubleOf(db.lastError(), Doing::Reading);
    }
    open_ = true;
    sqlite_ = sqliteHandle(db);
    return Trouble{};
}

bool Connection::prepareStatements() {
    if (!sqlite_) {
        return false;
    }
    statements_ = std::make_unique<Statements>(sqlite_);
    return true;
}

void Connection::close() {
    ++fileChanges_;
    statements_.reset();
    sqlite_ = nullptr;
    if (!open_) {
        return;
    }
    open_ = false;
    QSqlDatabase db = database();
    db.close();
}

void Connection::closeLost() {
    // The log and index beside the path may now belong to the file that took
    // its place: closing as usual would write this file's log into ours and
    // delete theirs. Closed without that, nothing at the path is touched.
    if (open_ && sqlite_) {
        sqlite3_db_config(sqlite_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    }
    close();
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
    if (!open_) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    if (!(seen == stamp_)) {
        stamp_ = seen;
        ++fileChanges_;
        if (sqlite_) {
            sqlite3_db_release_memory(sqlite_);
        }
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
    if (!open_) {
        return Trouble{QStringLiteral("el archivo ya no está abierto")};
    }
    return Trouble{};
}

#endif

}  // namespace catalogue
