#include "catalogue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStringList>
#include <QUrl>
#include <QVariant>

#include <sqlite3.h>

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

const char* const kInUse = "otro programa está usando el catálogo en este momento";

bool isBusy(const QSqlError& error) {
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff;
    return known && (code == SQLITE_BUSY_CODE || code == SQLITE_LOCKED_CODE);
}

// A name as lookups compare it: composed, every letter folded.
QString foldName(const QString& name) {
    return name.normalized(QString::NormalizationForm_C)
        .toCaseFolded()
        .normalized(QString::NormalizationForm_C);
}

// "#" ends a crop and "@" a frame on the serial line.
bool breaksFrames(const QString& name) {
    return name.contains(QLatin1Char('#')) || name.contains(QLatin1Char('@'));
}

// sarvelo_pliega(nombre): foldName for SQL, so the station can fill the
// folded names in one statement.
void foldFunction(sqlite3_context* context, int, sqlite3_value** values) {
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    const QByteArray folded =
        foldName(QString::fromUtf8(text, sqlite3_value_bytes(values[0]))).toUtf8();
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

bool registerFold(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return false;
    }
    sqlite3* sqlite = *static_cast<sqlite3* const*>(handle.constData());
    return sqlite &&
           sqlite3_create_function(sqlite, "sarvelo_pliega", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &foldFunction, nullptr, nullptr) == SQLITE_OK;
}

// What a catalogue of an older form gets so that its lookups are seeks and
// its names are checked as in a new one. The table may have no rowid.
const char* const kUpgrade[] = {
    "ALTER TABLE cultivo ADD COLUMN plegado TEXT",
    "CREATE INDEX IF NOT EXISTS tkPlegado ON cultivo (plegado)",
    "CREATE TRIGGER IF NOT EXISTS cultivo_plegado_renombrado AFTER UPDATE OF nombre ON cultivo "
    "WHEN NEW.nombre IS NOT OLD.nombre BEGIN "
    "UPDATE cultivo SET plegado = NULL WHERE nombre = NEW.nombre; END",
    "CREATE TRIGGER IF NOT EXISTS cultivo_nombre_nuevo BEFORE INSERT ON cultivo "
    "WHEN NEW.nombre GLOB '*[#@]*' BEGIN "
    "SELECT RAISE(ABORT, 'un nombre de cultivo no puede llevar # ni @'); END",
    "CREATE TRIGGER IF NOT EXISTS cultivo_nombre_cambiado BEFORE UPDATE OF nombre ON cultivo "
    "WHEN NEW.nombre GLOB '*[#@]*' BEGIN "
    "SELECT RAISE(ABORT, 'un nombre de cultivo no puede llevar # ni @'); END",
};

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
            return QString::fromUtf8(kInUse);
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

struct Catalogue::Found {
    QString storedName;
    CropRecord record;
    enum class Key { Folded, NotYetFolded, Name } key = Key::Name;
    QString folded;
};

// Why a read failed, or nothing (cause empty). Busy means another program
// holds the file for now.
struct Catalogue::Trouble {
    QString cause;
    bool busy = false;
    bool any() const { return !cause.isEmpty(); }
};

Catalogue::Catalogue(const QString& path, const QString& connection)
    : path_(path), connection_(connection) {}

Catalogue::~Catalogue() {
    close();
    QSqlDatabase::removeDatabase(connection_);
}

void Catalogue::close() {
    if (!open_) {
        return;
    }
    open_ = false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
}

void Catalogue::closeLost() {
    close();
    // The write-ahead log of a file that is gone would be taken for the log
    // of whatever file is put at this path next, and damage it: what it
    // holds belonged to the lost file only.
    QFile::remove(path_ + QStringLiteral("-wal"));
    QFile::remove(path_ + QStringLiteral("-shm"));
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
        // Bytes that are no UTF-8 reach the program as U+FFFD and no longer
        // name the file.
        if (path.contains(QChar::ReplacementCharacter)) {
            return fail(
                QStringLiteral("la ruta contiene bytes que no son texto UTF-8 válido y el "
                               "programa no puede nombrar ese archivo; dé al archivo y "
                               "a sus carpetas nombres en UTF-8"));
        }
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
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return fail(causeOf(db.lastError(), Doing::Reading));
    }
    catalogue->open_ = true;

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
    catalogue->folded_ = fields.contains(QLatin1String("plegado"));
    query.finish();
#ifdef Q_OS_UNIX
    struct stat opened {};
    if (::stat(QFile::encodeName(path).constData(), &opened) != 0) {
        return fail(QStringLiteral("el archivo ya no existe"));
    }
    catalogue->device_ = opened.st_dev;
    catalogue->inode_ = opened.st_ino;
#endif
    catalogue->prepareFile();

    // Written before the schema refused them; reported, never looked up.
    QSqlQuery refused(db);
    if (!refused.exec(QStringLiteral("SELECT nombre FROM cultivo WHERE nombre GLOB '*[#@]*'"))) {
        return fail(causeOf(refused.lastError(), Doing::Reading));
    }
    while (refused.next()) {
        catalogue->namesRefused_ << refused.value(0).toString();
    }
    return catalogue;
}

// Write-ahead mode and the folded names, on a file the station may change.
// Each step is skipped when it cannot be done now (another program holds the
// file, a folder that takes no new files): the catalogue works without, only
// less well, and the next opening tries again.
void Catalogue::prepareFile() {
    if (!fileTrouble(true).isEmpty()) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
        return;
    }
    query.finish();
    if (!folded_) {
        bool ok = db.transaction();
        for (const char* sql : kUpgrade) {
            ok = ok && query.exec(QString::fromUtf8(sql));
        }
        if (ok && db.commit()) {
            folded_ = true;
        } else {
            db.rollback();
            return;
        }
    }
    // Rows added by hand since the last opening. A name that breaks frames
    // is never looked up, and is not folded (its row may fail the checks).
    if (registerFold(db)) {
        query.exec(
            QStringLiteral("UPDATE cultivo SET plegado = sarvelo_pliega(nombre) "
                           "WHERE plegado IS NULL AND nombre NOT GLOB '*[#@]*'"));
    }
}

QString Catalogue::namesRefusedReport() const {
    if (namesRefused_.isEmpty()) {
        return QString();
    }
    QStringList quoted;
    for (const QString& name : namesRefused_) {
        quoted << QStringLiteral("\"%1\"").arg(name);
    }
    return QStringLiteral(
               "El catálogo de cultivos \"%1\" tiene cultivos cuyo nombre lleva \"#\" "
               "o \"@\", que la línea de estado no puede enviar: %2. Esos cultivos no "
               "se pueden elegir; corrija sus nombres en el catálogo.")
        .arg(shown(path_), quoted.join(QStringLiteral(", ")));
}

QString Catalogue::fileTrouble(bool writing) {
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path_);
    struct stat now {};
    if (::stat(local.constData(), &now) != 0) {
        if (errno != ENOENT) {
            return QStringLiteral("no se puede consultar el archivo");
        }
        closeLost();
        return QStringLiteral("el archivo ya no existe (fue borrado o movido)");
    }
    // Updates through the open handle would land in the old, unlinked file.
    if (quint64(now.st_dev) != device_ || quint64(now.st_ino) != inode_) {
        closeLost();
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
    if (!open_) {
        return QStringLiteral("el archivo ya no está abierto");
    }
    // In write-ahead mode SQLite trusts its cached pages while no other
    // program commits, so bytes written over the file would go unseen.
    QFile file(path_);
    if (!file.open(QIODevice::ReadOnly) || file.read(16) != QByteArray("SQLite format 3", 16)) {
        return QStringLiteral("el archivo está dañado o no es un catálogo de cultivos");
    }
    return QString();
}

Catalogue::Trouble Catalogue::find(const QString& name, Found* out, bool* hit) {
    *hit = false;
    const QString trouble = fileTrouble(false);
    if (!trouble.isEmpty()) {
        return Trouble{trouble, false};
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    auto failed = [&](const QSqlQuery& query) {
        return Trouble{causeOf(query.lastError(), Doing::Reading), isBusy(query.lastError())};
    };
    auto take = [&](const QSqlQuery& query, Found::Key key, const QString& folded) {
        *out = Found{query.value(0).toString(),
                     CropRecord{query.value(1).toString(), query.value(2).toString()}, key, folded};
        *hit = true;
        return Trouble{};
    };

    if (folded_) {
        // One seek on the folded names; rows not folded yet (added by hand
        // while the station runs, or a file it may not change) sit together
        // at the NULL end of the same index and are folded here.
        const QString folded = foldName(name);
        QSqlQuery query(db);
        query.setForwardOnly(true);
        query.prepare(
            QStringLiteral("SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado = ? LIMIT 1"));
        query.addBindValue(folded);
        if (!query.exec()) {
            return failed(query);
        }
        if (query.next()) {
            return take(query, Found::Key::Folded, folded);
        }
        QSqlQuery rest(db);
        rest.setForwardOnly(true);
        if (!rest.exec(QStringLiteral(
                "SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado IS NULL"))) {
            return failed(rest);
        }
        while (rest.next()) {
            if (foldName(rest.value(0).toString()) == folded) {
                return take(rest, Found::Key::NotYetFolded, folded);
            }
        }
        return Trouble{};
    }

    // A catalogue of an older form that the station may not change: the
    // case-blind index answers whenever ASCII folding is enough.
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    QSqlQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre = ? COLLATE NOCASE"));
    query.addBindValue(wanted);
    if (!query.exec()) {
        return failed(query);
    }
    if (query.next()) {
        return take(query, Found::Key::Name, QString());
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
            return take(scan, Found::Key::Name, QString());
        }
    }
    return Trouble{};
}

namespace {

const QString kNameRefused = QStringLiteral(
    "El nombre de un cultivo no puede llevar \"#\" ni \"@\": la línea de estado "
    "los usa para separar los cultivos");

QString passingNote(bool busy, const char* note) {
    return busy ? QStringLiteral(". %1").arg(QString::fromUtf8(note)) : QString();
}

}  // namespace

LookupResult Catalogue::lookup(const QString& name) {
    if (breaksFrames(name)) {
        return LookupResult::failed(kNameRefused, false);
    }
    Found crop;
    bool hit = false;
    const Trouble trouble = find(name, &crop, &hit);
    if (trouble.any()) {
        return LookupResult::failed(
            QStringLiteral("No se puede leer el catálogo de cultivos \"%1\": %2%3")
                .arg(shown(path_), trouble.cause,
                     passingNote(trouble.busy,
                                 "Inténtelo de nuevo en un momento; el programa "
                                 "sigue funcionando")),
            !trouble.busy);
    }
    return hit ? LookupResult::found(crop.record) : LookupResult::notFound();
}

UpdateResult Catalogue::updateTime(const QString& name, const QString& hoursText, QString* error) {
    auto fail = [&](const QString& cause, bool busy = false) {
        if (error) {
            *error =
                QStringLiteral("No se puede guardar el tiempo de riego en el catálogo \"%1\": %2%3")
                    .arg(shown(path_), cause,
                         passingNote(busy,
                                     "El nuevo tiempo queda en pantalla, pero no se "
                                     "guardó; el riego sigue"));
        }
        return busy ? UpdateResult::Busy : UpdateResult::Failed;
    };
    if (error) {
        error->clear();
    }
    bool isNumber = false;
    const int hours = hoursText.trimmed().toInt(&isNumber);
    if (!isNumber || hours < -32768 || hours > 32767) {
        return fail(QStringLiteral("\"%1\" no es un número entero de horas").arg(hoursText));
    }
    if (breaksFrames(name)) {
        return UpdateResult::NotFound;
    }
    const QString trouble = fileTrouble(true);
    if (!trouble.isEmpty()) {
        return fail(trouble);
    }

    Found crop;
    bool hit = false;
    const Trouble lookupTrouble = find(name, &crop, &hit);
    if (lookupTrouble.any()) {
        return fail(lookupTrouble.cause, lookupTrouble.busy);
    }
    if (!hit) {
        return UpdateResult::NotFound;
    }
    // One statement in autocommit mode: SQLite's journal makes it all or
    // nothing, and it is in the file when exec() returns. The name as stored,
    // compared as stored, picks the found record; the folded name lets the
    // index find it.
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    switch (crop.key) {
        case Found::Key::Folded:
            query.prepare(
                QStringLiteral("UPDATE cultivo SET tiempo = ? WHERE plegado = ? AND nombre = ?"));
            query.addBindValue(hours);
            query.addBindValue(crop.folded);
            break;
        case Found::Key::NotYetFolded:
            query.prepare(QStringLiteral(
                "UPDATE cultivo SET tiempo = ? WHERE plegado IS NULL AND nombre = ?"));
            query.addBindValue(hours);
            break;
        case Found::Key::Name:
            query.prepare(QStringLiteral("UPDATE cultivo SET tiempo = ? WHERE nombre = ?"));
            query.addBindValue(hours);
            break;
    }
    query.addBindValue(crop.storedName);
    if (!query.exec()) {
        return fail(causeOf(query.lastError(), Doing::Writing), isBusy(query.lastError()));
    }
    if (query.numRowsAffected() < 1 && crop.key != Found::Key::Name) {
        // Folded meanwhile by another station opening the file.
        query.prepare(QStringLiteral("UPDATE cultivo SET tiempo = ? WHERE nombre = ?"));
        query.addBindValue(hours);
        query.addBindValue(crop.storedName);
        if (!query.exec()) {
            return fail(causeOf(query.lastError(), Doing::Writing), isBusy(query.lastError()));
        }
    }
    if (query.numRowsAffected() < 1) {
        return fail(QStringLiteral("el registro del cultivo desapareció"));
    }
    return UpdateResult::Updated;
}
