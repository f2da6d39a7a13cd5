// SPDX-License-Identifier: GPL-3.0-or-later
// The crop catalogue against real SQLite files in temporary folders.

#include "data/pictures/picture_list.h"
#include "station/catalogue/catalogue.h"
#include "tests/support/sql_file.h"
#include "tests/support/temp_catalogue.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Exercises a crop catalogue by opening it on a throwaway database file, looking crops up or
// storing hours through it, and then checking the outcome from outside. The outside check goes
// through a separate SQLite connection or compares the file's raw bytes, so an answer held only in
// the catalogue's memory cannot pass for a stored one. Functions ending in _data supply the rows
// that QtTest feeds one by one to the test of the same name. The tests tell three outcomes apart:
// found, not found, and failed with a message. Where a test compares bytes, the catalogue has to
// be closed first, since recent writes may still sit in the write-ahead log.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs a few SQL statements on a file through a connection of its own.
bool runSql(const QString& path, const QStringList& statements,
            QList<QVariantList>* rows = nullptr) {
    SqlFile db(path);
    bool ok = db.isOpen();
    for (const QString& sql : statements) {
        // Testing ok first stops the sequence at the first failure: later statements are not run,
        // and the result stays false. The same rows list is handed to each statement run, which
        // builtCatalogue counts on when it reads crops and index names from one list.
        ok = ok && db.exec(sql, {}, rows);
    }
    return ok;
}

// Reads the hours past the catalogue, straight from the file. The name is pasted into the SQL
// text, so it must hold no single quote.
QVariant storedTime(const QString& path, const QString& name) {
    QList<QVariantList> rows;
    // A failed statement, no row, or more than one row all give an invalid QVariant, which equals
    // no number, so the caller's comparison fails instead of accepting a doubtful value.
    if (!runSql(path, {QStringLiteral("SELECT tiempo FROM cultivo WHERE nombre = '%1'").arg(name)},
                &rows) ||
        rows.size() != 1) {
        return QVariant();
    }
    return rows.first().first();
}

// Permission bits bind root only through another effective user: as root the
// test acts as nobody while the guard lives.
class AsOrdinaryUser {
  public:
    // Changes only the effective user, which is what file access is judged by; the process can
    // therefore become root again in the destructor. For a user other than root nothing is changed
    // and the guard is valid at once.
    AsOrdinaryUser() {
        if (::geteuid() == 0) {
            switched_ = ::seteuid(65534) == 0;
            ok_ = switched_;
        }
    }
    // Runs on early exits too: a failed QVERIFY returns from the test function, and the guard's
    // scope ends with it.
    ~AsOrdinaryUser() {
        if (switched_ && ::seteuid(0) != 0) {
            // Going on as the wrong user would make later tests fail over permissions that have
            // nothing to do with them, so the whole run is aborted.
            qFatal("cannot return to root");
        }
    }
    // False only when the process was root and the switch was refused. Tests check it before
    // relying on permission bits, which would not hold root back.
    bool isValid() const { return ok_; }

  private:
    // Set only after a successful change, so the destructor never tries to become root in a
    // process that did not start as root.
    bool switched_ = false;
    bool ok_ = true;
};

// QVERIFY returns from the function it stands in, so a failure here is recorded against the
// running test, but the test itself carries on after the call.
void setMode(const QString& path, QFile::Permissions permissions) {
    QVERIFY(QFile::setPermissions(path, permissions));
}

// Meant for folders: with the execute bits a folder can be entered and listed, but without write
// permission no file can be created or deleted in it.
const QFile::Permissions kReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther |
                                     QFile::ExeOwner | QFile::ExeGroup | QFile::ExeOther;
// Write permission goes to the owner alone, while everyone may enter and read. Temporary folders
// start out open to their owner only, which would keep out the user nobody that a root run
// switches to.
const QFile::Permissions kFolderOpen = kReadOnly | QFile::WriteOwner;
const QFile::Permissions kFileReadOnly = QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther;
// Writable by everyone, because a root run acts as another user than the file's owner. The file
// then raises no obstacle of its own when a test wants the folder to be the only one.
const QFile::Permissions kFileWritable =
    kFileReadOnly | QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther;

// What lies at the catalogue's path.
enum class BadFile { Missing, Folder, Garbage, Empty, OtherTables, FieldMissing, Unreadable };

}  // namespace

// Lets the enum travel inside a QVariant, which is how QFETCH hands over a row's values. The macro
// has to stand at global scope, hence after the unnamed namespace is closed.
Q_DECLARE_METATYPE(BadFile)

class TestCatalogue : public QObject {
    Q_OBJECT

  private slots:
    // QtTest runs this before the other tests and skips them if it fails, so a catalogue that was
    // not built shows up as one message with its path rather than as a failure in every test that
    // copies it.
    void initTestCase() {
        QVERIFY2(QFile::exists(TempCatalogue::builtPath()), qPrintable(TempCatalogue::builtPath()));
    }

    void lookup_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("tiempo");
        QTest::addColumn<QString>("imagen");
        QTest::newRow("lower") << "manzana" << true << "6"
                               << "manzana";
        QTest::newRow("mixed") << "Manzana" << true << "6"
                               << "manzana";
        QTest::newRow("upper") << "MANZANA" << true << "6"
                               << "manzana";
        QTest::newRow("ñ lower") << "piña" << true << "8"
                                 << "piña";
        QTest::newRow("Ñ upper") << "PIÑA" << true << "8"
                                 << "piña";
        // Here Ñ is written as two code points, N and a combining tilde. It must match the stored
        // single-character form, while the plain N of "PINA" further down must not.
        QTest::newRow("Ñ decomposed") << "PIN\u0303A" << true << "8"
                                      << "piña";
        // The picture key comes back exactly as stored, capitals and space included: folding
        // applies to the name that is looked up, not to the fields returned.
        QTest::newRow("two words") << "chile rojo" << true << "3"
                                   << "CHILE ROJO";
        QTest::newRow("unknown") << "MANGO" << false << ""
                                 << "";
        QTest::newRow("n is not ñ") << "PINA" << false << ""
                                    << "";
        // Names are not trimmed: one leading space makes it a different, unknown crop.
        QTest::newRow("spaces count") << " MANZANA" << false << ""
                                      << "";
        QTest::newRow("empty") << "" << false << ""
                               << "";
        // A single quote in the name must be treated as part of the name. If it ended a string
        // inside the SQL, the lookup would fail with an error instead of answering that there is
        // no such crop.
        QTest::newRow("quote") << "MAN'ZANA" << false << ""
                               << "";
    }
    void lookup() {
        QFETCH(QString, name);
        QFETCH(bool, found);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString error;
        auto catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));
        const LookupResult record = catalogue->lookup(name);
        QCOMPARE(record.isFound(), found);
        // An unknown crop is an answer, not a failure. Together with the check above, rows with
        // found set to false therefore require the plain "not found" outcome.
        QVERIFY2(!record.isFailed(), qPrintable(record.message()));
        // The record's fields are read only when there is a record to point to.
        if (found) {
            QTEST(record->tiempo, "tiempo");
            QTEST(record->imagen, "imagen");
        }
    }

    // Each update is in the file at once, and the catalogue stays usable.
    void updatesInARowReachTheFile() {
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString error;
        auto catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));

        QCOMPARE(catalogue->updateTime(QStringLiteral("MANZANA"), QStringLiteral("9")).outcome(),
                 UpdateResult::Updated);
        // The hours go in as text but are compared as a number: QVariant compares numeric types by
        // value, so the integer width the database layer returns does not matter.
        QCOMPARE(storedTime(copy.path(), QStringLiteral("MANZANA")), QVariant(9));
        QCOMPARE(catalogue->updateTime(QStringLiteral("manzana"), QStringLiteral("11")).outcome(),
                 UpdateResult::Updated);
        // A negative number of hours is accepted and stored as given; the limits that do apply are
        // in refusedUpdate_data.
        QCOMPARE(catalogue->updateTime(QStringLiteral("piña"), QStringLiteral("-2")).outcome(),
                 UpdateResult::Updated);
        // Read through a second connection while the first is still open.
        QCOMPARE(storedTime(copy.path(), QStringLiteral("MANZANA")), QVariant(11));
        QCOMPARE(storedTime(copy.path(), QStringLiteral("PIÑA")), QVariant(-2));

        QCOMPARE(catalogue->lookup(QStringLiteral("MANZANA"))->tiempo, QStringLiteral("11"));
        QCOMPARE(catalogue->lookup(QStringLiteral("UVA"))->tiempo, QStringLiteral("4"));
        // Closes the first catalogue before the second opens, so the 11 and the -2 read next can
        // only come from the file.
        catalogue.reset();
        auto reopened = Catalogue::open(copy.path(), &error);
        QVERIFY2(reopened, qPrintable(error));
        QCOMPARE(reopened->lookup(QStringLiteral("Manzana"))->tiempo, QStringLiteral("11"));
        QCOMPARE(reopened->lookup(QStringLiteral("PIÑA"))->tiempo, QStringLiteral("-2"));
    }

    // Catalogues made by other hands: other field order and types, lower-case
    // names, no rowid. Lookup and update work on each.
    void otherCatalogueForms_data() {
        QTest::addColumn<QString>("schema");
        // Hours kept as text, and the fields in another order with one more in front: reading
        // fields by position, or expecting an integer, would break on this row.
        QTest::newRow("text tiempo, extra field")
            << "CREATE TABLE cultivo (id INTEGER PRIMARY KEY, imagen TEXT, tiempo TEXT, "
               "nombre TEXT)";
        // Such a table has no rowid column, so a statement that addressed its row by rowid would
        // be an error here.
        QTest::newRow("without rowid")
            << "CREATE TABLE cultivo (nombre TEXT PRIMARY KEY, tiempo INTEGER, imagen TEXT) "
               "WITHOUT ROWID";
    }
    void otherCatalogueForms() {
        QFETCH(QString, schema);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("otro.mdb"));
        // The fields are named in the INSERT because the two schemas order them differently. The
        // quoted '7' stays text in the TEXT field and is converted to a number in the INTEGER one,
        // yet the lookup must return "7" from both.
        QVERIFY(runSql(
            path, {schema, QStringLiteral("INSERT INTO cultivo (nombre, tiempo, imagen) VALUES "
                                          "('piña', '7', 'piña'), ('uva', '4', 'uva')")}));
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        QCOMPARE(catalogue->lookup(QStringLiteral("PIÑA"))->tiempo, QStringLiteral("7"));
        // The stored name is 'piña' and the one given is "PIÑA". SQLite's built-in case folding
        // covers ASCII only and would not match Ñ with ñ, so the update depends on the catalogue's
        // own folding.
        QCOMPARE(catalogue->updateTime(QStringLiteral("PIÑA"), QStringLiteral("12")).outcome(),
                 UpdateResult::Updated);
        QCOMPARE(catalogue->lookup(QStringLiteral("Piña"))->tiempo, QStringLiteral("12"));
        QCOMPARE(catalogue->lookup(QStringLiteral("UVA"))->tiempo, QStringLiteral("4"));
    }

    // A catalogue of the older form (no folded names) that the station may
    // not change, so not upgraded: names beyond ASCII are still found by
    // folding, as typed and decomposed.
    void olderFormMayNotChange_data() {
        QTest::addColumn<QString>("typed");
        QTest::newRow("lower case") << "piña";
        QTest::newRow("decomposed") << "pin\u0303a";
        QTest::newRow("upper, decomposed") << "PIN\u0303A";
    }
    void olderFormMayNotChange() {
        QFETCH(QString, typed);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("viejo.mdb"));
        QVERIFY(
            runSql(path, {"CREATE TABLE cultivo (nombre TEXT, tiempo INTEGER, imagen TEXT)",
                          "INSERT INTO cultivo VALUES ('UVA', 4, 'uva'), ('PIÑA', 8, 'piña')"}));
        // Comes after the table is filled, since from here on the file may not be written.
        setMode(path, kFileReadOnly);
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        const LookupResult found = catalogue->lookup(typed);
        QVERIFY2(found.isFound(), qPrintable(found.message()));
        QCOMPARE(found->tiempo, QStringLiteral("8"));
        // The list holds a found name, the name as typed and an unknown one. The answer must have
        // one result for each name asked, in the same order, with the unknown crop keeping its
        // place at index 2.
        const std::vector<LookupResult> list =
            catalogue->lookupList({QStringLiteral("uva"), typed, QStringLiteral("MANGO")});
        QCOMPARE(list.size(), size_t(3));
        QCOMPARE(list[1]->tiempo, QStringLiteral("8"));
        QVERIFY(list[2].isNotFound());
        QList<QVariantList> fields;
        QVERIFY(runSql(path, {"SELECT count(*) FROM pragma_table_info('cultivo')"}, &fields));
        // Three fields are nombre, tiempo and imagen, as created above. An upgrade would have
        // added the field for folded names, plegado, and the count would be higher.
        QCOMPARE(fields.first().first().toInt(), 3);  // not upgraded
    }

    // Write-ahead mode needs memory shared by every program using the file,
    // which a network file system does not give: there the catalogue keeps
    // its rollback journal, unless another program already switched it.
    void journalModeByFileSystem_data() {
        QTest::addColumn<long>("type");
        QTest::addColumn<bool>("alreadyWal");
        QTest::addColumn<QString>("mode");
        QTest::newRow("ext4") << 0xef53L << false << "wal";
        QTest::newRow("tmpfs") << 0x01021994L << false << "wal";
        QTest::newRow("NFS") << 0x6969L << false << "delete";
        // The value has its top bit of 32 set, so it is written as an unsigned literal and then
        // converted to long, the type of the column.
        QTest::newRow("CIFS") << long(0xff534d42UL) << false << "delete";
        QTest::newRow("FUSE") << 0x65735546L << false << "delete";
        // The mode is recorded in the database file itself, so a file that another program already
        // switched is expected to stay in "wal" even on a file system for which the catalogue
        // would not choose it.
        QTest::newRow("NFS, switched by another program") << 0x6969L << true << "wal";
    }
    void journalModeByFileSystem() {
        QFETCH(long, type);
        QFETCH(bool, alreadyWal);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        // Fixes the starting mode before the catalogue sees the file. WAL mode outlasts the
        // connection that set it, so the opening below meets it even though this connection is
        // already closed.
        QVERIFY(runSql(copy.path(), {alreadyWal ? QStringLiteral("PRAGMA journal_mode = WAL")
                                                : QStringLiteral("PRAGMA journal_mode = DELETE")}));
        QString error;
        CatalogueOptions options;
        // Gives the file system type by hand in place of the real one, so the network cases can be
        // tried on a local disk.
        options.fileSystemType = type;
        auto catalogue = Catalogue::open(copy.path(), &error, options);
        QVERIFY2(catalogue, qPrintable(error));
        QTEST(catalogue->journalMode(), "mode");
        QCOMPARE(catalogue->updateTime(QStringLiteral("UVA"), QStringLiteral("9")).outcome(),
                 UpdateResult::Updated);
        QCOMPARE(storedTime(copy.path(), QStringLiteral("UVA")), QVariant(9));
        QCOMPARE(catalogue->lookup(QStringLiteral("piña"))->tiempo, QStringLiteral("8"));
    }

    // The file is opened through a URI: characters that mean something there
    // must still name the same file, and no other file may appear.
    void pathWithUriCharacters() {
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        // In a URI "%" begins an escape, "?" the query and "#" the fragment. Left unescaped, this
        // path would be cut at "#" and name something called "riego 50% " instead of the file
        // inside the folder.
        const QString folder = copy.folder() + QStringLiteral("/riego 50% #1 ?ñ");
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/cultivos.mdb");
        QVERIFY(QFile::copy(copy.path(), path));
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        QCOMPARE(catalogue->updateTime(QStringLiteral("FRESA"), QStringLiteral("6")).outcome(),
                 UpdateResult::Updated);
        QCOMPARE(storedTime(path, QStringLiteral("FRESA")), QVariant(6));
        // The write-ahead log and its index, under the same name.
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{"cultivos.mdb", "cultivos.mdb-shm", "cultivos.mdb-wal"}));
        // When the last connection closes, SQLite moves the log's contents into the main file and
        // deletes the log and its index, which leaves a single file.
        catalogue.reset();
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{QStringLiteral("cultivos.mdb")});
        // The two entries are the first copy of the catalogue and the folder made above. A third
        // would be a file created under a misread path.
        QCOMPARE(QDir(copy.folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).size(), 2);
    }

    // Refused updates write nothing.
    void refusedUpdate_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("hours");
        QTest::addColumn<UpdateResult::Outcome>("result");
        QTest::newRow("unknown crop") << "MANGO"
                                      << "5" << UpdateResult::NotFound;
        QTest::newRow("not a number") << "UVA"
                                      << "cinco" << UpdateResult::Failed;
        QTest::newRow("fraction") << "UVA"
                                  << "2.5" << UpdateResult::Failed;
        // One more than 32767, the largest signed 16-bit number, so this row sits right at the
        // limit.
        QTest::newRow("beyond 16 bits") << "UVA"
                                        << "32768" << UpdateResult::Failed;
        QTest::newRow("empty") << "UVA"
                               << "" << UpdateResult::Failed;
    }
    void refusedUpdate() {
        QFETCH(QString, name);
        QFETCH(QString, hours);
        QFETCH(UpdateResult::Outcome, result);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString error;
        // The first opening puts the file in write-ahead mode with folded
        // names; from then on only updates change it.
        QVERIFY2(Catalogue::open(copy.path(), &error), qPrintable(error));
        const QByteArray before = contents(copy.path());
        auto catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));
        const UpdateResult stored = catalogue->updateTime(name, hours);
        QCOMPARE(stored.outcome(), result);
        error = stored.message();
        // An unknown crop carries no message; a refused value must carry one, and the check after
        // this wants the file's path in it.
        QCOMPARE(error.isEmpty(), result == UpdateResult::NotFound);
        if (!error.isEmpty()) {
            QVERIFY2(error.contains(QDir::toNativeSeparators(copy.path())), qPrintable(error));
        }
        // Closing folds any write-ahead log back into the main file. Compared while still open, a
        // wrongly stored value could sit in the log and go unseen.
        catalogue.reset();
        QCOMPARE(contents(copy.path()), before);
    }

    void openFailure_data() {
        QTest::addColumn<BadFile>("kind");
        QTest::addColumn<QString>("cause");
        QTest::newRow("missing") << BadFile::Missing << "no existe";
        QTest::newRow("folder") << BadFile::Folder << "no es un archivo";
        QTest::newRow("garbage") << BadFile::Garbage << "dañado";
        // SQLite takes a file of zero bytes for a valid database without tables, so the expected
        // cause is the missing table and not damage.
        QTest::newRow("empty file") << BadFile::Empty << "falta la tabla cultivo";
        QTest::newRow("other tables") << BadFile::OtherTables << "falta la tabla cultivo";
        QTest::newRow("field missing") << BadFile::FieldMissing << "falta el campo imagen";
        QTest::newRow("unreadable") << BadFile::Unreadable << "permiso";
    }
    void openFailure() {
        QFETCH(BadFile, kind);
        QFETCH(QString, cause);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Without this, a run as root would be refused at the folder itself once it acts as
        // nobody, and the row would not test the file's own state.
        setMode(dir.path(), kFolderOpen);
        const QString path = dir.filePath(QStringLiteral("cultivos.mdb"));
        switch (kind) {
            case BadFile::Missing:
                break;
            case BadFile::Folder:
                QVERIFY(QDir().mkdir(path));
                break;
            case BadFile::Garbage:
            case BadFile::Empty:
            case BadFile::Unreadable: {
                QFile file(path);
                QVERIFY(file.open(QIODevice::WriteOnly));
                // The text is 36 bytes long and repeated 200 times, 7200 bytes in all. That is
                // well beyond SQLite's 100-byte header, so the file is refused for what it holds
                // and not for being too short.
                if (kind != BadFile::Empty)
                    file.write(QByteArray("Esto no es un catalogo de cultivos.\n").repeated(200));
                break;
            }
            case BadFile::OtherTables:
                QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE pozo (numero INTEGER)")}));
                break;
            case BadFile::FieldMissing:
                QVERIFY(runSql(path, {QStringLiteral("CREATE TABLE cultivo (nombre TEXT, tiempo "
                                                     "INTEGER)")}));
                break;
        }
        if (kind == BadFile::Unreadable) {
            // Leaves write permission for the owner and no read permission for anyone. It is done
            // after the file has been written, so that the refusal comes from the permissions.
            setMode(path, QFile::WriteOwner);
        }
        const QByteArray before = contents(path);

        QString error;
        // Declared outside the block so that it outlives the guard: only the opening runs as the
        // ordinary user, and the checks that follow run as the user who started the test.
        std::unique_ptr<Catalogue> catalogue;
        {
            AsOrdinaryUser user;
            QVERIFY(user.isValid());
            catalogue = Catalogue::open(path, &error);
        }
        QVERIFY(!catalogue);
        QVERIFY2(error.contains(QDir::toNativeSeparators(path)), qPrintable(error));
        QVERIFY2(error.contains(cause), qPrintable(error));
        if (kind == BadFile::Missing) {
            QVERIFY(!QFile::exists(path));  // never an empty catalogue in its place
        } else if (kind != BadFile::Folder) {
            QCOMPARE(contents(path), before);
        }
    }

    // A file the station may read but not change: the update fails with the
    // cause, the file keeps its bytes and the catalogue can still be read.
    void updateOfProtectedFile_data() {
        QTest::addColumn<bool>("fileReadOnly");
        QTest::addColumn<QString>("cause");
        QTest::newRow("read-only file") << true << "solo lectura";
        // The file itself can be written in this row, but SQLite also has to create its journal
        // beside it. The message must therefore blame the folder.
        QTest::newRow("read-only folder") << false << "carpeta";
    }
    void updateOfProtectedFile() {
        QFETCH(bool, fileReadOnly);
        QFETCH(QString, cause);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        setMode(copy.path(), fileReadOnly ? kFileReadOnly : kFileWritable);
        // Exactly one of the two is made read-only in each row: a protected file in a folder its
        // owner can write to, or a writable file in a folder where nothing can be created.
        setMode(copy.folder(), fileReadOnly ? kFolderOpen : kReadOnly);
        const QByteArray before = contents(copy.path());
        {
            AsOrdinaryUser user;
            QVERIFY(user.isValid());
            QString error;
            auto catalogue = Catalogue::open(copy.path(), &error);
            QVERIFY2(catalogue, qPrintable(error));
            const UpdateResult stored =
                catalogue->updateTime(QStringLiteral("UVA"), QStringLiteral("12"));
            QCOMPARE(stored.outcome(), UpdateResult::Failed);
            error = stored.message();
            QVERIFY2(error.contains(QDir::toNativeSeparators(copy.path())), qPrintable(error));
            QVERIFY2(error.contains(cause), qPrintable(error));
            QCOMPARE(catalogue->lookup(QStringLiteral("UVA"))->tiempo, QStringLiteral("4"));
        }
        // Deleting a file takes write permission on its folder, so this must be given back before
        // the copy can be removed.
        setMode(copy.folder(), kFolderOpen);
        QCOMPARE(contents(copy.path()), before);
    }

    // "#" ends a crop and "@" a frame on the line: no name may hold them, in a
    // new catalogue (its CHECK) or one of the older form the station upgraded
    // (its triggers), whether inserted or renamed by hand.
    void namesThatBreakFrames_data() {
        QTest::addColumn<bool>("olderForm");
        QTest::addColumn<QString>("name");
        // Four names for each of the two forms, eight rows in all, with the form put in front of
        // the row's name so that a failure tells which one broke.
        for (bool older : {false, true}) {
            const char* form = older ? "older form, " : "";
            QTest::addRow("%shash inside", form) << older << "MAN#GO";
            QTest::addRow("%sat sign alone", form) << older << "@";
            QTest::addRow("%sboth at the end", form) << older << "UVA#@";
            QTest::addRow("%sÑ and hash", form) << older << "PIÑA#";
        }
    }
    void namesThatBreakFrames() {
        QFETCH(bool, olderForm);
        QFETCH(QString, name);
        QTemporaryDir dir;
        TempCatalogue copy;
        QVERIFY(copy.isValid() && dir.isValid());
        QString path = copy.path();
        if (olderForm) {
            path = dir.filePath(QStringLiteral("viejo.mdb"));
            QVERIFY(runSql(path, {"CREATE TABLE cultivo (nombre TEXT, tiempo INTEGER, imagen "
                                  "TEXT)",
                                  "INSERT INTO cultivo VALUES ('UVA', 4, 'uva')"}));
        }
        QString error;
        // For the older form this opening has to come before the statements below: the table was
        // created without any check, and only the upgrade adds the triggers that refuse such
        // names.
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        QVERIFY(catalogue->namesRefused().isEmpty());
        QVERIFY(!runSql(path, {QStringLiteral("INSERT INTO cultivo (nombre, tiempo, imagen) "
                                              "VALUES ('%1', 1, 'uva')")
                                   .arg(name)}));
        // UVA exists in both forms, so the statement does reach a row. An UPDATE that matched none
        // would succeed and would show nothing about the refusal.
        QVERIFY(!runSql(path, {QStringLiteral("UPDATE cultivo SET nombre = '%1' WHERE nombre = "
                                              "'UVA'")
                                   .arg(name)}));
        const LookupResult typed = catalogue->lookup(name);
        // A name that can never be sent is reported as a failure with an explanation, not as an
        // unknown crop.
        QVERIFY(typed.isFailed());
        QVERIFY(!typed.lasting());
        QVERIFY2(typed.message().contains(QStringLiteral("\"#\" ni \"@\"")),
                 qPrintable(typed.message()));
        QCOMPARE(catalogue->lookup(QStringLiteral("uva"))->tiempo, QStringLiteral("4"));
    }

    // Written before anything refused them: reported at opening by name,
    // never looked up; the other crops work.
    void catalogueHoldingSuchNames() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("viejo.mdb"));
        QVERIFY(runSql(path, {"CREATE TABLE cultivo (nombre TEXT, tiempo INTEGER, imagen TEXT)",
                              "INSERT INTO cultivo VALUES ('MAN#GO', 4, 'uva'), ('UVA', 4, "
                              "'uva'), ('KIWI@', 2, 'uva')"}));
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        // Only the two names with a reserved character are listed, without UVA, which stands
        // between them in the file.
        QCOMPARE(catalogue->namesRefused(), (QStringList{"MAN#GO", "KIWI@"}));
        const QString report = catalogue->namesRefusedReport();
        QVERIFY2(report.contains(QStringLiteral("\"MAN#GO\", \"KIWI@\"")), qPrintable(report));
        QVERIFY(report.contains(QDir::toNativeSeparators(path)));
        QVERIFY(catalogue->lookup(QStringLiteral("man#go")).isFailed());
        // The row does exist, but an update treats the name as no crop at all and answers
        // NotFound, where the lookup just above answers with a failure.
        QCOMPARE(catalogue->updateTime(QStringLiteral("MAN#GO"), QStringLiteral("5")).outcome(),
                 UpdateResult::NotFound);
        QCOMPARE(catalogue->lookup(QStringLiteral("uva"))->tiempo, QStringLiteral("4"));
    }

    // The opening tells from an index SQLite keeps whether any name breaks
    // frames: a name that another program slipped past the checks after the
    // first opening is reported at the next one, and no more once removed.
    // Files of the older form and files made before that index get it.
    void namesThatBreakFramesWrittenLater_data() {
        QTest::addColumn<QString>("form");
        QTest::addColumn<QString>("pastTheChecks");  // what the other program does first
        // This setting belongs to the connection and is not stored in the file, so it has to run
        // in the same runSql call as the INSERT it is meant to let through.
        QTest::newRow("new form") << "new"
                                  << "PRAGMA ignore_check_constraints = ON";
        QTest::newRow("made before the index") << "no index"
                                               << "PRAGMA ignore_check_constraints = ON";
        QTest::newRow("older form, upgraded") << "older"
                                              << "DROP TRIGGER cultivo_nombre_nuevo";
    }
    void namesThatBreakFramesWrittenLater() {
        QFETCH(QString, form);
        QFETCH(QString, pastTheChecks);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString path = copy.path();
        if (form == QLatin1String("older")) {
            path = copy.folder() + QStringLiteral("/viejo.mdb");
            QVERIFY(runSql(path, {"CREATE TABLE cultivo (nombre TEXT, tiempo INTEGER, imagen TEXT)",
                                  "INSERT INTO cultivo VALUES ('UVA', 4, 'uva')"}));
        } else if (form == QLatin1String("no index")) {
            // Turns the shipped catalogue into one made before the index existed. If there were no
            // such index to drop, the statement would fail and the test would stop here.
            QVERIFY(runSql(path, {"DROP INDEX cultivo_nombre_partido"}));
        }
        QString error;
        // Opens and closes at once: the result is a temporary. This is the opening that upgrades
        // the older form and adds a missing index, and the count below must be 1 for all three
        // forms.
        QVERIFY2(Catalogue::open(path, &error), qPrintable(error));
        QList<QVariantList> index;
        QVERIFY(runSql(path,
                       {"SELECT count(*) FROM sqlite_master WHERE name = 'cultivo_nombre_partido'"},
                       &index));
        QCOMPARE(index, QList<QVariantList>{QVariantList{1}});

        QVERIFY(runSql(path, {pastTheChecks,
                              "INSERT INTO cultivo (nombre, tiempo, imagen) VALUES "
                              "('MAN#GO', 3, 'uva')"}));
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        QCOMPARE(catalogue->namesRefused(), QStringList{QStringLiteral("MAN#GO")});
        QCOMPARE(catalogue->lookup(QStringLiteral("uva"))->tiempo, QStringLiteral("4"));

        QVERIFY(runSql(path, {"DELETE FROM cultivo WHERE nombre = 'MAN#GO'"}));
        // The new catalogue is opened first and only then replaces the old one, so for a moment
        // both hold the same file open.
        catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        QVERIFY(catalogue->namesRefused().isEmpty());
        QVERIFY(catalogue->namesRefusedReport().isEmpty());
    }

    // A folded name given by hand is not trusted in an upgraded file either:
    // the crop is found by its name.
    void foldedNameGivenByHandInAnUpgradedFile() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("viejo.mdb"));
        QVERIFY(runSql(path, {"CREATE TABLE cultivo (nombre TEXT, tiempo INTEGER, imagen TEXT)",
                              "INSERT INTO cultivo VALUES ('UVA', 4, 'uva')"}));
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        QVERIFY2(catalogue, qPrintable(error));
        // Claims the folded name 'otro' for the crop ÑAME. If that value were believed, looking up
        // "ñame" would miss the row and looking up "otro" would return its 7 hours.
        QVERIFY(runSql(path, {"INSERT INTO cultivo (nombre, tiempo, imagen, plegado) VALUES "
                              "('ÑAME', 7, 'uva', 'otro')"}));
        QCOMPARE(catalogue->lookup(QStringLiteral("ñame"))->tiempo, QStringLiteral("7"));
        QVERIFY(catalogue->lookup(QStringLiteral("otro")).isNotFound());
    }

    // An opening that takes longer than it should says so while it goes on,
    // and one that does not stays quiet.
    void slowOpeningIsToldWhileItLasts() {
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QStringList rows;
        // These rows are written past the catalogue and so have no folded names yet; the next
        // opening has 5000 of them to work through.
        for (int i = 0; i < 5000; ++i) {
            rows << QStringLiteral("('CULTIVO %1', 1, 'uva')").arg(i);
        }
        QVERIFY(runSql(copy.path(), {"INSERT INTO cultivo (nombre, tiempo, imagen) VALUES " +
                                     rows.join(QLatin1Char(','))}));
        int told = 0;
        CatalogueOptions options;
        // Holds a reference to told, so the counter has to outlive the openings that use these
        // options.
        options.whileSlow = [&told] { ++told; };
        options.slowAfterMs = 0;  // the folding of the new rows is "slow"
        QString error;
        QVERIFY2(Catalogue::open(copy.path(), &error, options), qPrintable(error));
        QVERIFY(told > 0);
        told = 0;
        // One hour in milliseconds, a limit the opening will not reach. The counter is set back to
        // zero first, so that the reports of the slow opening are not counted again.
        options.slowAfterMs = 3600 * 1000;
        QVERIFY2(Catalogue::open(copy.path(), &error, options), qPrintable(error));
        QCOMPARE(told, 0);
    }

    // Rows added by hand while the station runs are found at once; the next
    // opening folds them, so the lookup is a seek again.
    void cropsAddedByHand_data() {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("typed");
        QTest::newRow("ascii") << "MANGO"
                               << "mango";
        QTest::newRow("ñ") << "ÑAME"
                           << "ñame";
        // Stored with É as one character and typed as e with a combining acute accent, so both
        // case and composition have to be evened out before the names match.
        QTest::newRow("accented, decomposed typed") << "AGUACATÉ"
                                                    << "aguacate\u0301";
    }
    void cropsAddedByHand() {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString error;
        auto catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));
        QVERIFY(runSql(copy.path(), {QStringLiteral("INSERT INTO cultivo (nombre, tiempo, imagen) "
                                                    "VALUES ('%1', 7, 'uva')")
                                         .arg(stored)}));
        // The catalogue was opened before the row existed, so it must find a crop whose folded
        // name has not been filled in.
        QCOMPARE(catalogue->lookup(typed)->tiempo, QStringLiteral("7"));
        QCOMPARE(catalogue->updateTime(typed, QStringLiteral("8")).outcome(),
                 UpdateResult::Updated);
        catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));
        QList<QVariantList> rows;
        QVERIFY(runSql(copy.path(), {"SELECT count(*) FROM cultivo WHERE plegado IS NULL"}, &rows));
        // A count of zero shows that the second opening filled in the folded name of the added
        // row, not only that the crop can be found.
        QCOMPARE(rows, QList<QVariantList>{QVariantList{0}});
        QCOMPARE(catalogue->lookup(typed)->tiempo, QStringLiteral("8"));
        // Renamed by hand: the old name is gone, the new one found.
        QVERIFY(runSql(copy.path(), {QStringLiteral("UPDATE cultivo SET nombre = 'KIWI' WHERE "
                                                    "nombre = '%1'")
                                         .arg(stored)}));
        QVERIFY(catalogue->lookup(typed).isNotFound());
        QCOMPARE(catalogue->lookup(QStringLiteral("kiwi"))->tiempo, QStringLiteral("8"));
    }

    // A list looked up again after a change, by this catalogue or another
    // connection, answers as the file now holds, never as it held.
    void listAfterAChange_data() {
        QTest::addColumn<QString>("change");  // SQL, or empty: the change stored here
        QTest::addColumn<QString>("crop");
        QTest::addColumn<QString>("hours");  // empty: not found
        QTest::newRow("hours by another connection")
            << "UPDATE cultivo SET tiempo = 12 WHERE nombre = 'UVA'"
            << "UVA"
            << "12";
        // An empty change makes the test store the hours through the same catalogue. That covers a
        // write of its own, which a check for other connections' changes alone would miss.
        QTest::newRow("hours stored here") << QString() << "UVA"
                                           << "13";
        QTest::newRow("crop added by hand")
            << "INSERT INTO cultivo (nombre, tiempo, imagen) VALUES ('KIWI', 6, 'uva')"
            << "KIWI"
            << "6";
        QTest::newRow("crop deleted by hand") << "DELETE FROM cultivo WHERE nombre = 'UVA'"
                                              << "UVA" << QString();
    }
    void listAfterAChange() {
        QFETCH(QString, change);
        QFETCH(QString, crop);
        QFETCH(QString, hours);
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QString error;
        auto catalogue = Catalogue::open(copy.path(), &error);
        QVERIFY2(catalogue, qPrintable(error));
        const QStringList list{QStringLiteral("MANZANA"), crop};
        // The first lookup matters although only its size is checked: it gives the catalogue the
        // chance to keep an answer, which the second lookup must not return once it is out of
        // date.
        QCOMPARE(catalogue->lookupList(list).size(), size_t(2));
        if (change.isEmpty()) {
            QCOMPARE(catalogue->updateTime(crop, hours).outcome(), UpdateResult::Updated);
        } else {
            QVERIFY(runSql(copy.path(), {change}));
        }
        const std::vector<LookupResult> after = catalogue->lookupList(list);
        QCOMPARE(after.size(), size_t(2));
        // MANZANA is not touched by any of the changes, so it must still be found whatever
        // happened to the other crop.
        QVERIFY(after[0].isFound());
        if (hours.isEmpty()) {
            QVERIFY(after[1].isNotFound());
        } else {
            QVERIFY(after[1].isFound());
            QCOMPARE(after[1]->tiempo, hours);
        }
    }

    // A path holding bytes that are no UTF-8 is opened, or refused for that
    // reason, never as a file that does not exist.
    void pathNotUtf8() {
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        // The bytes 0xff and 0xfe occur nowhere in valid UTF-8. The path is built as raw bytes and
        // handed to the system calls directly, because a QString could not be relied on to carry
        // them.
        const QByteArray folder = QFile::encodeName(copy.folder()) + "/riego\xff\xfe";
        QVERIFY(::mkdir(folder.constData(), 0700) == 0);
        // Qt cannot name this folder, so it would not remove it either.
        auto removeFolder = qScopeGuard([&] {
            // rmdir removes only an empty folder, so the database and the files SQLite may leave
            // beside it go first. Those that do not exist make unlink fail, which is harmless
            // here.
            for (const char* beside : {"", "-wal", "-shm", "-journal"})
                ::unlink((folder + "/cultivos.mdb" + beside).constData());
            ::rmdir(folder.constData());
        });
        // A hard link gives the same catalogue a second name inside the odd folder, with no need
        // for Qt to open or copy anything under that path.
        QVERIFY(::link(QFile::encodeName(copy.path()).constData(),
                       (folder + "/cultivos.mdb").constData()) == 0);
        const QString path = QFile::decodeName(folder) + QStringLiteral("/cultivos.mdb");
        QString error;
        auto catalogue = Catalogue::open(path, &error);
        if (catalogue) {
            QCOMPARE(catalogue->lookup(QStringLiteral("UVA"))->tiempo, QStringLiteral("4"));
        } else {
            QVERIFY2(error.contains(QStringLiteral("UTF-8")), qPrintable(error));
            QVERIFY2(!error.contains(QStringLiteral("no existe")), qPrintable(error));
        }
    }

    // The catalogue the build ships: every fixed crop, every picture key known.
    void builtCatalogue() {
        QList<QVariantList> rows;
        TempCatalogue copy;
        QVERIFY(copy.isValid());
        QVERIFY(runSql(copy.path(),
                       {QStringLiteral("SELECT nombre, tiempo, imagen FROM cultivo"),
                        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                       "AND tbl_name = 'cultivo'")},
                       &rows));
        // Index names come back as rows with a single field, in the same list as the crops.
        QVERIFY(rows.contains(QVariantList{QStringLiteral("tkCultivo")}));
        const QStringList keys = platform::cropPictureKeys();
        QCOMPARE(keys.size(), 18);
        for (const QVariantList& row : rows) {
            // Passes over the index names, so that only rows with name, hours and picture key are
            // checked.
            if (row.size() != 3) {
                continue;
            }
            QVERIFY2(keys.contains(row[2].toString()), qPrintable(row[0].toString()));
            // Checks the type as stored: hours written as text would still convert to a number in
            // the range check below, and only this line would notice.
            QVERIFY(row[1].userType() == QMetaType::LongLong ||
                    row[1].userType() == QMetaType::Int);
            // The shipped hours must lie between 0 and 32767. That is narrower than what an update
            // accepts, since -2 can be stored.
            QVERIFY(row[1].toInt() >= 0 && row[1].toInt() <= 32767);
        }

        // Passing no place for the message must be allowed; the result alone tells whether the
        // opening worked.
        auto catalogue = Catalogue::open(copy.path(), nullptr);
        QVERIFY(catalogue);
        for (const char* crop :
             {"MANZANA", "NARANJA", "UVA", "FRESA", "PIÑA", "DURAZNO", "LIMON", "CAFE"}) {
            const auto record = catalogue->lookup(QString::fromUtf8(crop));
            QVERIFY2(record, crop);
            // For these eight crops the picture key is the name in lower case, as "PIÑA" gives
            // "piña". CHILE ROJO is not in the list because its key is kept in capitals.
            QCOMPARE(record->imagen, QString::fromUtf8(crop).toLower());
        }
    }
};

// Runs the tests with a QCoreApplication, so no display is needed. The moc include that follows is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestCatalogue)
#include "test_catalogue.moc"
