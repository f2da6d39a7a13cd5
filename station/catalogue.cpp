// SPDX-License-Identifier: GPL-3.0-or-later
#include "station/catalogue.h"

#include <QAtomicInteger>
#include <QDir>
#include <QElapsedTimer>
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

#include "platform/core/system_error_text.h"

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statfs.h>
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

const char* const kReadOnly = "el archivo es de solo lectura o no hay permiso para escribir en él";

// An update writes a journal beside the file first.
const char* const kFolderNotWritable =
    "no se puede escribir junto al archivo (falta permiso de escritura en su carpeta)";

const char* const kInUse = "otro programa está usando el catálogo en este momento";

// A failed statement: SQLite's extended result code (-1 unknown) and text.
struct SqlFailure {
    int code = -1;
    QString text;
};

SqlFailure failureOf(const QSqlError& error) {
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known);
    return {known ? code : -1, error.text()};
}

bool isBusy(const SqlFailure& failure) {
    const int code = failure.code & 0xff;
    return failure.code >= 0 && (code == SQLITE_BUSY || code == SQLITE_LOCKED);
}

bool isAscii(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() >= 0x80) {
            return false;
        }
    }
    return true;
}

// A name as lookups compare it: composed, every letter folded.
QString foldName(const QString& name) {
    if (isAscii(name)) {  // already composed; folding is lower case there
        return name.toLower();
    }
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

// The connection's own SQLite handle, for what QtSql does not offer.
sqlite3* sqliteHandle(const QSqlDatabase& db) {
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0) {
        return nullptr;
    }
    return *static_cast<sqlite3* const*>(handle.constData());
}

bool registerFold(const QSqlDatabase& db) {
    sqlite3* sqlite = sqliteHandle(db);
    return sqlite &&
           sqlite3_create_function(sqlite, "sarvelo_pliega", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                   nullptr, &foldFunction, nullptr, nullptr) == SQLITE_OK;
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

enum class Doing { Reading, Writing };

// The cause of a failed statement in the operator's words.
QString causeOf(const SqlFailure& failure, Doing doing) {
    if (failure.code == SQLITE_READONLY_DIRECTORY) {
        return QString::fromUtf8(kFolderNotWritable);
    }
    switch (failure.code >= 0 ? failure.code & 0xff : -1) {
        case SQLITE_READONLY:
            return QString::fromUtf8(kReadOnly);
        case SQLITE_CANTOPEN:  // when writing: its journal, beside it
            return doing == Doing::Writing ? QString::fromUtf8(kFolderNotWritable)
                                           : QStringLiteral("no hay permiso para leer el archivo");
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return QString::fromUtf8(kInUse);
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return QStringLiteral("el archivo está dañado o no es un catálogo de cultivos");
        case SQLITE_FULL:
            return QStringLiteral("el disco está lleno");
        case SQLITE_CONSTRAINT:
            return QStringLiteral("el catálogo no admite ese valor");
        default:
            return failure.text;
    }
}

QString causeOf(const QSqlError& error, Doing doing) {
    return causeOf(failureOf(error), doing);
}

QString nextConnectionName() {
    static QAtomicInteger<quint64> counter;
    return QStringLiteral("sarvelo-catalogue-%1").arg(counter.fetchAndAddRelaxed(1));
}

}  // namespace

struct Catalogue::Found {
    bool hit = false;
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

namespace {

// A statement prepared on first use and kept for the connection's life, in
// SQLite's own form: a lookup then only binds, steps and reads, without
// QtSql describing the result's columns again at every run. Each use ends
// with done(), so that no read stays open between the station's handlers.
class Prepared {
  public:
    Prepared(sqlite3* db, const char* sql) : db_(db), sql_(sql) {}
    ~Prepared() { sqlite3_finalize(statement_); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;

    // Binds the values in order and takes the first step: true on a row or
    // the end, false with failure() set.
    bool run(std::initializer_list<QVariant> values) {
        if (!statement_ && sqlite3_prepare_v3(db_, sql_, -1, SQLITE_PREPARE_PERSISTENT, &statement_,
                                              nullptr) != SQLITE_OK) {
            statement_ = nullptr;
            return false;
        }
        int i = 1;
        for (const QVariant& value : values) {
            if (value.typeId() == QMetaType::Int) {
                sqlite3_bind_int(statement_, i++, value.toInt());
            } else {
                const QString text = value.toString();
                sqlite3_bind_text16(statement_, i++, text.utf16(), int(text.size()) * 2,
                                    SQLITE_TRANSIENT);
            }
        }
        step_ = sqlite3_step(statement_);
        return step_ == SQLITE_ROW || step_ == SQLITE_DONE;
    }
    // Whether it stands on a row; next() moves to the following one.
    bool onRow() const { return step_ == SQLITE_ROW; }
    bool next() {
        step_ = sqlite3_step(statement_);
        return step_ == SQLITE_ROW;
    }
    // A column of the row as QtSql would give it as text.
    QString text(int column) const {
        switch (sqlite3_column_type(statement_, column)) {
            case SQLITE_INTEGER:
                return QString::number(sqlite3_column_int64(statement_, column));
            case SQLITE_FLOAT:
                return QString::number(sqlite3_column_double(statement_, column), 'g',
                                       QLocale::FloatingPointShortest);
            case SQLITE_NULL:
                return QString();
            default:
                return QString::fromUtf8(
                    reinterpret_cast<const char*>(sqlite3_column_text(statement_, column)),
                    sqlite3_column_bytes(statement_, column));
        }
    }
    SqlFailure failure() const {
        return {sqlite3_extended_errcode(db_), QString::fromUtf8(sqlite3_errmsg(db_))};
    }
    int changes() const { return sqlite3_changes(db_); }
    void done() {
        if (statement_) {
            sqlite3_reset(statement_);
            sqlite3_clear_bindings(statement_);
        }
        step_ = SQLITE_DONE;
    }

  private:
    sqlite3* db_;
    const char* sql_;
    sqlite3_stmt* statement_ = nullptr;
    int step_ = SQLITE_DONE;
};

}  // namespace

struct Catalogue::Statements {
    explicit Statements(sqlite3* db)
        : seek(db, "SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado = ? LIMIT 1"),
          notFolded(db, "SELECT nombre, tiempo, imagen FROM cultivo WHERE plegado IS NULL"),
          byName(db, "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre = ? COLLATE NOCASE"),
          all(db, "SELECT nombre, tiempo, imagen FROM cultivo"),
          beyondAscii(db,
                      "SELECT nombre, tiempo, imagen FROM cultivo WHERE nombre GLOB '*[^ -~]*'"),
          begin(db, "BEGIN IMMEDIATE"),
          commit(db, "COMMIT"),
          rollback(db, "ROLLBACK"),
          updateFolded(db, "UPDATE cultivo SET tiempo = ? WHERE plegado = ? AND nombre = ?"),
          updateNotFolded(db, "UPDATE cultivo SET tiempo = ? WHERE plegado IS NULL AND nombre = ?"),
          updateByName(db, "UPDATE cultivo SET tiempo = ? WHERE nombre = ?") {}
    Prepared seek, notFolded, byName, all, beyondAscii;
    Prepared begin, commit, rollback;
    Prepared updateFolded, updateNotFolded, updateByName;
};

Catalogue::Catalogue(const QString& path, const QString& connection)
    : path_(path), connection_(connection) {}

Catalogue::~Catalogue() {
    close();
    QSqlDatabase::removeDatabase(connection_);
}

void Catalogue::close() {
    statements_.reset();
    if (!open_) {
        return;
    }
    open_ = false;
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    db.close();
}

void Catalogue::closeLost() {
    // The log and index beside the path may now belong to the file that took
    // its place: closing as usual would write this file's log into ours and
    // delete theirs. Closed without that, nothing at the path is touched.
    if (open_) {
        if (sqlite3* sqlite = sqliteHandle(QSqlDatabase::database(connection_, false))) {
            sqlite3_db_config(sqlite, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        }
    }
    close();
}

std::unique_ptr<Catalogue> Catalogue::open(const QString& path, QString* error,
                                           const CatalogueOptions& options) {
    const QString connection = nextConnectionName();
    std::unique_ptr<Catalogue> catalogue(new Catalogue(path, connection));
    const QString cause = catalogue->openedFile(options);
    if (!cause.isEmpty()) {
        if (error) {
            *error = openFailure(path, cause);
        }
        return nullptr;
    }
    return catalogue;
}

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

// The table's columns, lower-cased; empty with *cause set on failure.
QStringList tableFields(const QSqlDatabase& db, QString* cause) {
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("SELECT name FROM pragma_table_info('cultivo')"))) {
        *cause = causeOf(query.lastError(), Doing::Reading);
        return {};
    }
    QStringList fields;
    while (query.next()) {
        fields << query.value(0).toString().toLower();
    }
    if (fields.isEmpty()) {
        *cause = QStringLiteral("falta la tabla cultivo");
    }
    for (const char* needed : {"nombre", "tiempo", "imagen"}) {
        if (cause->isEmpty() && !fields.contains(QLatin1String(needed))) {
            *cause = QStringLiteral("a la tabla cultivo le falta el campo %1")
                         .arg(QLatin1String(needed));
        }
    }
    return cause->isEmpty() ? fields : QStringList();
}

#ifdef Q_OS_UNIX
qint64 nanoseconds(const struct timespec& t) {
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}
#endif

}  // namespace

// Opens the connection and checks the table; the cause of a failure, or empty.
QString Catalogue::openedFile(const CatalogueOptions& options) {
    const QFileInfo info(path_);
    QString cause = fileRefused(info);
    if (!cause.isEmpty()) {
        return cause;
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection_);
    db.setConnectOptions(
        QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyWaitMs));
    // mode=rw: the driver would create a file that vanished meanwhile.
    db.setDatabaseName(QUrl::fromLocalFile(info.absoluteFilePath()).toString(QUrl::FullyEncoded) +
                       QStringLiteral("?mode=rw"));
    if (!db.open()) {
        return causeOf(db.lastError(), Doing::Reading);
    }
    open_ = true;
    // Opening is lazy: the first read tells whether this is an SQLite file.
    const QStringList fields = tableFields(db, &cause);
    if (!cause.isEmpty()) {
        return cause;
    }
    folded_ = fields.contains(QLatin1String("plegado"));
#ifdef Q_OS_UNIX
    struct stat opened {};
    if (::stat(QFile::encodeName(path_).constData(), &opened) != 0) {
        return QStringLiteral("el archivo ya no existe");
    }
    stamp_ = Stamp{quint64(opened.st_dev), quint64(opened.st_ino), qint64(opened.st_size),
                   nanoseconds(opened.st_mtim), nanoseconds(opened.st_ctim)};
    long type = 0;
    if (options.fileSystemType) {
        type = *options.fileSystemType;
    } else if (struct statfs fs{}; ::statfs(QFile::encodeName(path_).constData(), &fs) == 0) {
        type = long(fs.f_type);
    }
    prepareFile(isNetworkFileSystem(type));
#else
    Q_UNUSED(options);
    prepareFile(false);
#endif
    sqlite3* sqlite = sqliteHandle(db);
    if (!sqlite) {
        return QStringLiteral("el controlador de SQLite de Qt no da acceso a la conexión");
    }
    statements_ = std::make_unique<Statements>(sqlite);

    // Written before the schema refused them; reported, never looked up.
    QSqlQuery refused(db);
    if (!refused.exec(QStringLiteral("SELECT nombre FROM cultivo WHERE nombre GLOB '*[#@]*'"))) {
        return causeOf(refused.lastError(), Doing::Reading);
    }
    while (refused.next()) {
        namesRefused_ << refused.value(0).toString();
    }
    return QString();
}

QString Catalogue::journalMode() {
    QSqlQuery query(QSqlDatabase::database(connection_, false));
    return query.exec(QStringLiteral("PRAGMA journal_mode")) && query.next()
               ? query.value(0).toString().toLower()
               : QString();
}

// Write-ahead mode (not on a network file system) and the folded names, on a
// file the station may change. Each step is skipped when it cannot be done
// now (another program holds the file, a folder that takes no new files):
// the catalogue works without, only less well, and the next opening tries
// again.
void Catalogue::prepareFile(bool rollbackOnly) {
    if (!fileTrouble(true).isEmpty()) {
        return;
    }
    QSqlDatabase db = QSqlDatabase::database(connection_, false);
    QSqlQuery query(db);
    if (!rollbackOnly && !query.exec(QStringLiteral("PRAGMA journal_mode = WAL"))) {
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

// Only the file's status, read by path: opening the file here would drop the
// locks SQLite holds on it (closing any descriptor of a file drops them all).
QString Catalogue::fileTrouble(bool writing) {
#ifdef Q_OS_UNIX
    const QByteArray local = QFile::encodeName(path_);
    struct stat now {};
    if (::stat(local.constData(), &now) != 0) {
        const int cause = errno;
        if (cause != ENOENT) {
            return QStringLiteral("no se puede consultar el archivo (%1)")
                .arg(platform::systemErrorText(cause));
        }
        closeLost();
        return QStringLiteral("el archivo ya no existe (fue borrado o movido)");
    }
    const Stamp seen{quint64(now.st_dev), quint64(now.st_ino), qint64(now.st_size),
                     nanoseconds(now.st_mtim), nanoseconds(now.st_ctim)};
    // Updates through the open handle would land in the old, unlinked file.
    if (seen.device != stamp_.device || seen.inode != stamp_.inode) {
        closeLost();
        return QStringLiteral("el archivo fue reemplazado por otro mientras el programa lo usaba");
    }
    // The open handle may write whatever the file's mode says now, and root
    // passes any permission check: the write bits are the file's own word.
    if (writing && ((now.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
                    ::faccessat(AT_FDCWD, local.constData(), W_OK, AT_EACCESS) != 0)) {
        return QString::fromUtf8(kReadOnly);
    }
    if (!open_) {
        return QStringLiteral("el archivo ya no está abierto");
    }
    // Changed since the last look. In write-ahead mode SQLite trusts the
    // pages it holds while no other program commits, so bytes written over
    // the file by something that is no SQLite would go unseen: it lets go of
    // them, and the statements that follow read the file again.
    if (!(seen == stamp_)) {
        stamp_ = seen;
        if (sqlite3* sqlite = sqliteHandle(QSqlDatabase::database(connection_, false))) {
            sqlite3_db_release_memory(sqlite);
        }
    }
#else
    const QFileInfo info(path_);
    if (!info.exists()) {
        return QStringLiteral("el archivo ya no existe (fue borrado o movido)");
    }
    if (writing && !info.isWritable()) {
        return QString::fromUtf8(kReadOnly);
    }
    if (!open_) {
        return QStringLiteral("el archivo ya no está abierto");
    }
#endif
    return QString();
}

Catalogue::Trouble Catalogue::find(const QString& name, Found* out) {
    *out = Found{};
    const Trouble trouble = folded_ ? findFolded(name, out) : findByName(name, out);
    for (Prepared* used : {&statements_->seek, &statements_->notFolded, &statements_->byName,
                           &statements_->all, &statements_->beyondAscii}) {
        used->done();
    }
    return trouble;
}

namespace {

// Why the statement failed, as a read's trouble.
template <typename Trouble>
Trouble troubleOf(const Prepared& failed) {
    const SqlFailure failure = failed.failure();
    return Trouble{causeOf(failure, Doing::Reading), isBusy(failure)};
}

// The row the statement stands on, as found.
template <typename Found>
void take(const Prepared& row, typename Found::Key key, const QString& folded, Found* out) {
    *out = Found{true, row.text(0), CropRecord{row.text(1), row.text(2)}, key, folded};
}

}  // namespace

// One seek on the folded names; rows not folded yet (added by hand while the
// station runs, or a file it may not change) sit together at the NULL end of
// the same index and are folded here.
Catalogue::Trouble Catalogue::findFolded(const QString& name, Found* out) {
    const QString folded = foldName(name);
    Prepared& seek = statements_->seek;
    if (!seek.run({folded})) {
        return troubleOf<Trouble>(seek);
    }
    if (seek.onRow()) {
        take(seek, Found::Key::Folded, folded, out);
        return Trouble{};
    }
    Prepared& rest = statements_->notFolded;
    if (!rest.run({})) {
        return troubleOf<Trouble>(rest);
    }
    for (bool row = rest.onRow(); row; row = rest.next()) {
        if (foldName(rest.text(0)) == folded) {
            take(rest, Found::Key::NotYetFolded, folded, out);
            break;
        }
    }
    return Trouble{};
}

// A catalogue of an older form that the station may not change: the
// case-blind index answers whenever ASCII folding is enough.
Catalogue::Trouble Catalogue::findByName(const QString& name, Found* out) {
    const QString wanted = name.normalized(QString::NormalizationForm_C);
    Prepared& exact = statements_->byName;
    if (!exact.run({wanted})) {
        return troubleOf<Trouble>(exact);
    }
    if (exact.onRow()) {
        take(exact, Found::Key::Name, QString(), out);
        return Trouble{};
    }
    // Otherwise a letter beyond ASCII is involved on one side: fold them all.
    // An ASCII name can only equal a stored name that has such a letter.
    Prepared& scan = isAscii(wanted) ? statements_->beyondAscii : statements_->all;
    if (!scan.run({})) {
        return troubleOf<Trouble>(scan);
    }
    for (bool row = scan.onRow(); row; row = scan.next()) {
        const QString stored = scan.text(0).normalized(QString::NormalizationForm_C);
        if (QString::compare(stored, wanted, Qt::CaseInsensitive) == 0) {
            take(scan, Found::Key::Name, QString(), out);
            break;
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

QString readFailure(const QString& path, const QString& cause, bool busy) {
    return QStringLiteral("No se puede leer el catálogo de cultivos \"%1\": %2%3")
        .arg(shown(path), cause,
             passingNote(busy,
                         "Inténtelo de nuevo en un momento; el programa "
                         "sigue funcionando"));
}

}  // namespace

LookupResult Catalogue::lookup(const QString& name) {
    if (breaksFrames(name)) {
        return LookupResult::failed(kNameRefused, false);
    }
    const QString trouble = fileTrouble(false);
    if (!trouble.isEmpty()) {
        return LookupResult::failed(readFailure(path_, trouble, false), true);
    }
    return lookupChecked(name);
}

LookupResult Catalogue::lookupChecked(const QString& name) {
    if (breaksFrames(name)) {
        return LookupResult::failed(kNameRefused, false);
    }
    Found crop;
    const Trouble trouble = find(name, &crop);
    if (trouble.any()) {
        return LookupResult::failed(readFailure(path_, trouble.cause, trouble.busy), !trouble.busy);
    }
    return crop.hit ? LookupResult::found(crop.record) : LookupResult::notFound();
}

std::vector<LookupResult> Catalogue::lookupList(const QStringList& names) {
    std::vector<LookupResult> results;
    if (names.isEmpty()) {
        return results;
    }
    const QString trouble = fileTrouble(false);
    if (!trouble.isEmpty()) {
        results.push_back(LookupResult::failed(readFailure(path_, trouble, false), true));
        return results;
    }
    for (const QString& name : names) {
        results.push_back(lookupChecked(name));
        if (results.back().isFailed()) {
            break;
        }
    }
    return results;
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
    // Begun as a write: in write-ahead mode a transaction that starts as a
    // read and then writes gets "busy" at once when another program writes,
    // without the wait. The wait is one second in all, the commit's included.
    QElapsedTimer waited;
    waited.start();
    Prepared& begin = statements_->begin;
    if (!begin.run({})) {
        const SqlFailure cause = begin.failure();
        begin.done();
        return fail(causeOf(cause, Doing::Writing), isBusy(cause));
    }
    Found crop;
    const Trouble lookupTrouble = find(name, &crop);
    QString cause = lookupTrouble.cause;
    UpdateResult result = lookupTrouble.any()
                              ? (lookupTrouble.busy ? UpdateResult::Busy : UpdateResult::Failed)
                          : crop.hit ? store(crop, hours, &cause)
                                     : UpdateResult::NotFound;
    if (result == UpdateResult::Updated) {
        sqlite3* sqlite = sqliteHandle(QSqlDatabase::database(connection_, false));
        const int left = int(qMax<qint64>(0, kBusyWaitMs - waited.elapsed()));
        if (sqlite) {
            sqlite3_busy_timeout(sqlite, left);
        }
        Prepared& commit = statements_->commit;
        if (!commit.run({})) {
            const SqlFailure failed = commit.failure();
            cause = causeOf(failed, Doing::Writing);
            result = isBusy(failed) ? UpdateResult::Busy : UpdateResult::Failed;
        }
        if (sqlite) {
            sqlite3_busy_timeout(sqlite, kBusyWaitMs);
        }
    }
    if (result != UpdateResult::Updated) {
        statements_->rollback.run({});
    }
    for (Prepared* used : {&statements_->begin, &statements_->commit, &statements_->rollback}) {
        used->done();
    }
    if (result == UpdateResult::Busy || result == UpdateResult::Failed) {
        return fail(cause, result == UpdateResult::Busy);
    }
    return result;
}

// The found record's new hours, inside the update's transaction. The name as
// stored, compared as stored, picks the found record; the folded name lets
// the index find it.
UpdateResult Catalogue::store(const Found& crop, int hours, QString* cause) {
    Prepared* update = nullptr;
    bool ran = false;
    switch (crop.key) {
        case Found::Key::Folded:
            update = &statements_->updateFolded;
            ran = update->run({hours, crop.folded, crop.storedName});
            break;
        case Found::Key::NotYetFolded:
            update = &statements_->updateNotFolded;
            ran = update->run({hours, crop.storedName});
            break;
        case Found::Key::Name:
            update = &statements_->updateByName;
            ran = update->run({hours, crop.storedName});
            break;
    }
    const int changed = ran ? update->changes() : 0;
    const SqlFailure error = ran ? SqlFailure{} : update->failure();
    update->done();
    if (!ran) {
        *cause = causeOf(error, Doing::Writing);
        return isBusy(error) ? UpdateResult::Busy : UpdateResult::Failed;
    }
    if (changed < 1) {
        *cause = QStringLiteral("el registro del cultivo desapareció");
        return UpdateResult::Failed;
    }
    return UpdateResult::Updated;
}
