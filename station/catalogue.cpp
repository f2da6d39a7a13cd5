#include "catalogue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace {

QString shown(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString openFailure(const QString& path, const QString& cause) {
    return QStringLiteral("No se puede abrir el catálogo de cultivos \"%1\": %2")
        .arg(shown(path), cause);
}

// SQLite's result codes; the driver reports extended ones where SQLite has them.
constexpr int SQLITE_BUSY_CODE = 5;
constexpr int SQLITE_LOCKED_CODE = 6;
constexpr int SQLITE_READONLY_CODE = 8;
constexpr int SQLITE_CORRUPT_CODE = 11;
constexpr int SQLITE_FULL_CODE = 13;
constexpr int SQLITE_CANTOPEN_CODE = 14;
constexpr int SQLITE_CONSTRAINT_CODE = 19;
constexpr int SQLITE_NOTADB_CODE = 26;
constexpr int SQLITE_READONLY_DIRECTORY_CODE = SQLITE_READONLY_CODE | (6 << 8);

const char* const kReadOnly = "el archivo es de solo lectura o no hay permiso para escribir en él";

// An update writes a journal beside the file first.
const char* const kFolderNotWritable =
    "no se puede escribir junto al archivo (falta permiso de escritura en su carpeta)";

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

enum class Doing { Reading, Writing };

// The cause of a failed statement in the operator's words.
QString causeOf(const QSqlError& error, Doing doing) {
    bool known = false;
    const int extended = error.nativeErrorCode().toInt(&known);
    if (known && extended == SQLITE_READONLY_DIRECTORY_CODE) {
        return QString::fromUtf8(kFolderNotWritable);
    }
    switch (known ? extended & 0xff : -1) {
        case SQLITE_READONLY_CODE:
            return QString::fromUtf8(kReadOnly);
        case SQLITE_CANTOPEN_CODE:  // when writing: its journal, beside it
            return doing == Doing::Writing ? QString::fromUtf8(kFolderNotWritable)
                                           : QStringLiteral("no hay permiso para leer el archivo");
        case SQLITE_BUSY_CODE:
        case SQLITE_LOCKED_CODE:
            return QStringLiteral("otro programa tiene el archivo bloqueado");
        case SQLITE_NOTADB_CODE:
        case SQLITE_CORRUPT_CODE:
            return QStringLiteral("el archivo está dañado o no es un catálogo de cultivos");
        case SQLITE_FULL_CODE:
            return QStringLiteral("el disco está lleno");
        case SQLITE_CONSTRAINT_CODE:
            return QStringLiteral("el catálogo no admite ese valor");
        default:
            return error.text();
    }
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("sarvelo-catalogue-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

Catalogue::Catalogue(const QString& path, const QString& connection)
    : path_(path), connection_(connection) {}

Catalogue::~Catalogue() {
    {
        QSqlDatabase db = QSqlDatabase::database(connection_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connection_);
}

std::unique_ptr<Catalogue> Catalogue::open(const QString& path, QString* error) {
    auto fail = [&](const QString& cause) {
        if (error) {
            *error = openFailure(path, cause);
        }
        return std::unique_ptr<Catalogue>();
    };
    // The driver would create a missing file; check first, and open with
    // mode=rw below so that nothing is created even if it vanishes meanwhile.
    const QFileInfo info(path);
    if (!info.exists()) {
        return fail(QStringLiteral("el archivo no existe"));
    }
    if (!info.isFile()) {
        return fail(QStringLiteral("no es un archivo"));
    }
    if (!info.isReadable()) {
        return fail(QStringLiteral("no hay permiso para leer el archivo"));
    }

    const QString connection = nextConnectionName();
    std::unique_ptr<Catalogue> catalogue(new Catalogue(path, connection));
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
    db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=5000"));
    db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return fail(causeOf(db.lastError(), Doing::Reading));
    }

    // Opening is lazy: the first read tells whether this is an SQLite file.
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM pragma_table_info('cultivo')"))) {
        return fail(causeOf(query.lastError(), Doing::Reading));
    }
    QStringList fields;
    while (query.next()) {
        fields << query.value(0).toString().toLower();
    }
    if (fields.isEmpty()) {
        return fail(QStringLiteral("falta la tabla cultivo"));
    }
    for (const char* needed : {"nombre", "tiempo", "imagen"}) {
        if (!fields.contains(QLatin1String(needed))) {
            return fail(QStringLiteral("a la tabla cultivo le falta el campo %1")
                            .arg(QLatin1String(needed)));
        }
    }
#ifdef Q_OS_UNIX
    struct stat opened {};
    if (::stat(QFile::encodeName(path).constData(), &opened) != 0) {
        return fail(QStringLiteral("el archivo ya no existe"));
    }
    catalogue->device_ = opened.st_dev;
    catalogue->inode_ = opened.st_ino;
#endif
    return catalogue;
}

QString Catalogue::fileTrouble(bool writing) const {
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path_);
    struct stat now {};
    if (::stat(local.constData(), &now) != 0) {
        return errno == ENOENT ? QStringLiteral("el archivo ya no existe (fue borrado o movido)")
                               : QStringLiteral("no se puede consultar el archivo");
    }
    // Updates through the open handle would land in the old, unlinked file.
    if (quint64(now.st_dev) != device_ || quint64(now.st_ino) != inode_) {
        return QStringLiteral("el archivo fue reemplazado por otro mientras el programa lo usaba");
    }
    // The open handle may write whatever the file's mode says now, and root
    // passes any permission check: the write bits are the file's own word.
    if (writing && ((now.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                    ::faccessat(AT_FDCWD, local.constData(), W_OK, AT_EACCESS) != 0)) {
        return QString::fromUtf8(kReadOnly);
    }
#else
    const QFileInfo info(path_);
    if (!info.exists()) {
        return QStringLiteral("el archivo ya no existe (fue borrado o movido)");
    }
    if (writing && !info.isWritable()) {
        return QString::fromUtf8(kReadOnly);
    }
#endif
    return QString();
}

std::optional<Catalogue::Found> Catalogue::find(const QString& name, QString* error) {
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    auto failed = [&](const QSqlQuery& query) {
        if (error) {
            *error = QStringLiteral("No se puede leer el catálogo de cultivos \"%1\": %2")
                         .arg(shown(path_), causeOf(query.lastError(), Doing::Reading));
        }
        return std::optional<Found>();
    };
    const QString trouble = fileTrouble(false);
    if (!trouble.isEmpty()) {
        if (error) {
            *error = QStringLiteral("No se puede leer el catálogo de cultivos \"%1\": %2")
                         .arg(shown(path_), trouble);
        }
        return std::nullopt;
    }
    auto found = [](const QSqlQuery& query) {
        return Found{query.value(0).toString(),
                     CropRecord{query.value(1).toString(), query.value(2).toString()}};
    };

    // The index answers whenever ASCII folding is enough.
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre = ? COLLATE NOCASE"));
    query.addBindValue(wanted);
    if (!query.exec()) {
        return failed(query);
    }
    if (query.next()) {
        return found(query);
    }
    // Otherwise a letter beyond ASCII is involved on one side: fold them all.
    // An ASCII name can only equal a stored name that has such a letter.
    QSqlQuery scan(db);
    scan.setForwardOnly(true);
    const QString all = QStringLiteral("SELECT nombre, tiempo, imagen FROM cultivo");
    const QString nonAscii = all + QStringLiteral(" WHERE nombre GLOB '*[^ -~]*'");
    if (!scan.exec(isAscii(wanted) ? nonAscii : all)) {
        return failed(scan);
    }
    while (scan.next()) {
        const QString stored = scan.value(0).toString().normalized(QString::NormalizationForm_C);
        if (QString::compare(stored, wanted, Qt::CaseInsensitive) == 0) {
            return found(scan);
        }
    }
    return std::nullopt;
}

std::optional<CropRecord> Catalogue::lookup(const QString& name, QString* error) {
    if (error) {
        error->clear();
    }
    std::optional<Found> crop = find(name, error);
    if (!crop) {
        return std::nullopt;
    }
    return crop->record;
}

UpdateResult Catalogue::updateTime(const QString& name, const QString& hoursText, QString* error) {
    auto fail = [&](const QString& cause) {
        if (error) {
            *error =
                QStringLiteral("No se puede guardar el tiempo de riego en el catálogo \"%1\": %2")
                    .arg(shown(path_), cause);
        }
        return UpdateResult::Failed;
    };
    if (error) {
        error->clear();
    }
    bool isNumber = false;
    const int hours = hoursText.trimmed().toInt(&isNumber);
    if (!isNumber || hours < -32768 || hours > 32767) {
        return fail(QStringLiteral("\"%1\" no es un número entero de horas").arg(hoursText));
    }
    const QString trouble = fileTrouble(true);
    if (!trouble.isEmpty()) {
        return fail(trouble);
    }

    QString lookupError;
    const std::optional<Found> crop = find(name, &lookupError);
    if (!crop) {
        if (!lookupError.isEmpty()) {
            if (error) {
                *error = lookupError;
            }
            return UpdateResult::Failed;
        }
        return UpdateResult::NotFound;
    }
    // One statement in autocommit mode: SQLite's journal makes it all or
    // nothing, and it is in the file when exec() returns.
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    // The name as stored, compared as stored, picks the found record.
    query.prepare(QStringLiteral("UPDATE cultivo SET tiempo = ? WHERE nombre = ?"));
    query.addBindValue(hours);
    query.addBindValue(crop->storedName);
    if (!query.exec()) {
        return fail(causeOf(query.lastError(), Doing::Writing));
    }
    if (query.numRowsAffected() < 1) {
        return fail(QStringLiteral("el registro del cultivo desapareció"));
    }
    return UpdateResult::Updated;
}
