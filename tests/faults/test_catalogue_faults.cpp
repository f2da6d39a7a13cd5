// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue file taken away from under a running station: made read-only,
// overwritten or replaced by garbage, or deleted. The next time change or
// search fails with a Spanish message naming the file and the cause and ends
// the program, and the file is left as the fault left it. Another program
// reading or holding the file only delays the station briefly: the operator is
// told and the run goes on.
#include "tests/support/station_fixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The file's bytes as a digest, read by another process: opening it here
// would drop the locks the station's SQLite connection holds on it.
QByteArray digestOf(const QString& path) {
    QProcess sum;
    sum.start(QStringLiteral("sha256sum"), {QStringLiteral("--"), path});
    if (!sum.waitForFinished(10000) || sum.exitCode() != 0)
        return QByteArray();
    return sum.readAllStandardOutput().split(' ').value(0);
}

QByteArray digestOfBytes(const QByteArray& bytes) {
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

// Bytes that are no SQLite file, the same at every run.
QByteArray garbage() {
    QByteArray out(16 * 1024, '\0');
    quint32 x = 2463534242u;
    for (char& c : out) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = char(x);
    }
    return out;
}

bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

// Bytes written over the file in place by a program that is no SQLite, in a
// process of its own, as it would be.
bool overwriteFromOutside(const QString& path, const QByteArray& bytes) {
    QTemporaryDir scratch;
    const QString source = scratch.filePath(QStringLiteral("bytes"));
    if (!scratch.isValid() || !writeFile(source, bytes))
        return false;
    QProcess copy;
    copy.start(QStringLiteral("cp"), {QStringLiteral("--"), source, path});
    return copy.waitForFinished(10000) && copy.exitCode() == 0;
}

const QString kCatalogueName = QStringLiteral("cultivos.mdb");
const QStringList kOpenCatalogueFiles{kCatalogueName, kCatalogueName + QStringLiteral("-shm"),
                                      kCatalogueName + QStringLiteral("-wal")};

// Another program's connection to the catalogue, holding whatever its
// statements leave open (a read transaction, a write lock) until it goes.
class OtherProgram {
  public:
    OtherProgram(const QString& path, const QStringList& statements) : db_(path) {
        ok_ = db_.isOpen();
        for (const QString& sql : statements) {
            QList<QVariantList> rows;
            ok_ = ok_ && db_.exec(sql, {}, &rows);
            if (!rows.isEmpty()) {
                first_ = rows.last().value(0);
            }
        }
    }
    ~OtherProgram() { db_.exec(QStringLiteral("ROLLBACK")); }
    bool ok() const { return ok_; }
    // What the last statement's first row held when it ran.
    QVariant first() const { return first_; }
    QVariant read(const QString& sql) { return db_.first(sql); }

  private:
    SqlFile db_;
    bool ok_ = false;
    QVariant first_;
};

int messageCount(const platform::ScriptedDialogs& dialogs) {
    int n = 0;
    for (const auto& box : dialogs.boxes())
        n += box.kind == platform::ScriptedDialogs::Kind::Message ? 1 : 0;
    return n;
}

// What happens to the catalogue file during a run, and what the operator does next.
enum class FileFault { ReadOnly, Overwritten, Replaced, Deleted };
enum class NextAction { TimeChange, Search };

// The journal mode the station opens the catalogue in: "wal" as it sets it, or
// "delete" when it could not switch it (another program was reading it then).
// Another program holding it through statements: its exclusive lock keeps the
// station from reading a rollback-mode catalogue; on a write-ahead one it cannot
// get that lock while the station has the file open.
const QString kHoldExclusive = QStringLiteral("BEGIN EXCLUSIVE");
const QString kHoldLockingMode = QStringLiteral("PRAGMA locking_mode = EXCLUSIVE");
const QString kHoldWrite =
    QStringLiteral("UPDATE cultivo SET tiempo = tiempo WHERE nombre = 'UVA'");
// The other program gives up at once where it cannot get its lock.
const QString kNoWait = QStringLiteral("PRAGMA busy_timeout = 0");

QString journalMode(const QString& path) {
    QVariant mode;
    execOnCatalogue(path, QStringLiteral("PRAGMA journal_mode"), {}, &mode);
    return mode.toString();
}

}  // namespace

Q_DECLARE_METATYPE(FileFault)
Q_DECLARE_METATYPE(NextAction)

class TestCatalogueFaults : public QObject {
    Q_OBJECT
  private slots:
    void faultWhileRunning_data();
    void faultWhileRunning();
    void readerNeverHoldsUpTheStation();
    void writerHoldingTheFileDuringATimeChange();
    void searchWhileAnotherProgramHoldsTheFile_data() { heldByAnotherProgram_data(); }
    void searchWhileAnotherProgramHoldsTheFile();
    void remoteStartWhileAnotherProgramHoldsTheFile_data() { heldByAnotherProgram_data(); }
    void remoteStartWhileAnotherProgramHoldsTheFile();

  private:
    static void heldByAnotherProgram_data();
    static void loadIn(StationFixture& f, const QString& journal);
};

// fault: what happens to the file; action: what the operator does next;
// cause: a piece of the expected message, empty when the action succeeds.
void TestCatalogueFaults::faultWhileRunning_data() {
    QTest::addColumn<FileFault>("fault");
    QTest::addColumn<NextAction>("action");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only, time change")
        << FileFault::ReadOnly << NextAction::TimeChange << "solo lectura";
    QTest::newRow("read-only, search still reads")
        << FileFault::ReadOnly << NextAction::Search << "";
    QTest::newRow("garbage written over it, time change")
        << FileFault::Overwritten << NextAction::TimeChange << "dañado";
    QTest::newRow("garbage written over it, search")
        << FileFault::Overwritten << NextAction::Search << "dañado";
    QTest::newRow("garbage moved into its place, time change")
        << FileFault::Replaced << NextAction::TimeChange << "reemplazado";
    QTest::newRow("garbage moved into its place, search")
        << FileFault::Replaced << NextAction::Search << "reemplazado";
    QTest::newRow("deleted, time change")
        << FileFault::Deleted << NextAction::TimeChange << "ya no existe";
    QTest::newRow("deleted, search") << FileFault::Deleted << NextAction::Search << "ya no existe";
}

void TestCatalogueFaults::faultWhileRunning() {
    QFETCH(FileFault, fault);
    QFETCH(NextAction, action);
    QFETCH(QString, cause);
    StationFixture f;
    QVERIFY(f.loaded);
    QVERIFY(f.setTiempo("UVA", 3));
    f.choose("UVA");
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#Pozo 1#@"));

    const QString path = f.catalogue.path();
    QByteArray expected = digestOf(path);
    switch (fault) {
        case FileFault::ReadOnly:
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            break;
        case FileFault::Overwritten:
            QVERIFY(overwriteFromOutside(path, garbage()));
            expected = digestOfBytes(garbage());
            break;
        case FileFault::Replaced: {
            const QString next = f.catalogue.folder() + QStringLiteral("/nuevo");
            QVERIFY(writeFile(next, garbage()));
            QVERIFY(::rename(QFile::encodeName(next).constData(),
                             QFile::encodeName(path).constData()) == 0);
            expected = digestOfBytes(garbage());
            break;
        }
        case FileFault::Deleted:
            QVERIFY(QFile::remove(path));
            break;
    }

    const size_t boxesBefore = f.dialogs.boxes().size();
    switch (action) {
        case NextAction::TimeChange:
            f.dialogs.answer(QStringLiteral("1"));
            f.dialogs.answer(QStringLiteral("5"));
            f.w().cmdModifica_Click();
            QCOMPARE(f.hours(0), QStringLiteral("5"));
            break;
        case NextAction::Search:
            f.w().cmdDetener_Click();
            f.search(QStringLiteral("uva"));
            break;
    }

    const auto& boxes = f.dialogs.boxes();
    if (cause.isEmpty()) {
        QCOMPARE(boxes.size(), boxesBefore);
        QVERIFY(f.endCodes.empty());
        QCOMPARE(f.list(), (QStringList{"UVA", "UVA"}));
    } else {
        QVERIFY(boxes.size() > boxesBefore);
        const auto& last = boxes.back();
        QCOMPARE(last.style, 16);
        QVERIFY2(last.text.contains(QDir::toNativeSeparators(path)), qPrintable(last.text));
        QVERIFY2(last.text.contains(cause), qPrintable(last.text));
        QCOMPARE(f.endCodes, std::vector<int>{1});
    }

    // Nothing half-written: the file is as the fault left it, and no journal
    // or other file is left beside it but for the write-ahead log and its
    // index. Those of a lost file stay where they are: the station cannot
    // tell them from a log that came with the file put in its place.
    const QStringList beside = QDir(f.catalogue.folder()).entryList(QDir::Files | QDir::Hidden);
    if (fault == FileFault::Deleted) {
        QVERIFY(!QFile::exists(path));
        QCOMPARE(beside, kOpenCatalogueFiles.mid(1));
        return;
    }
    QCOMPARE(digestOf(path), expected);
    QCOMPARE(beside, kOpenCatalogueFiles);
    if (fault == FileFault::ReadOnly)
        QCOMPARE(f.tiempo("UVA"), 3);
}

// A viewer or backup inside a read transaction: every time change is stored
// at once and a console's "inicio" is obeyed, the run never ends.
void TestCatalogueFaults::readerNeverHoldsUpTheStation() {
    StationFixture f;
    QVERIFY(f.loaded);
    f.chooseAll({"UVA", "FRESA"});
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#FRESA#Pozo 1#@"));
    OtherProgram reader(f.catalogue.path(),
                        {"BEGIN", "SELECT tiempo FROM cultivo WHERE nombre = 'UVA'"});
    QVERIFY(reader.ok());
    const QVariant seen = reader.first();

    for (int i = 0; i < 10; ++i) {
        const int slot = i % 2;
        f.dialogs.answer(QString::number(slot + 1));
        f.dialogs.answer(QString::number(20 + i));
        f.w().cmdModifica_Click();
        QCOMPARE(f.tiempo(slot == 0 ? "UVA" : "FRESA"), 20 + i);
    }
    QCOMPARE(messageCount(f.dialogs), 0);

    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, f.w().listeningPort());
    QVERIFY(console.waitForConnected(5000));
    console.write("inicio");
    QVERIFY(console.flush());
    QCOMPARE(f.readFrame(), QByteArray("UVA#FRESA#Pozo 1#@"));
    QTRY_COMPARE(f.hours(0), QStringLiteral("28"));  // the stored hours, read back
    QCOMPARE(f.hours(1), QStringLiteral("29"));
    QCOMPARE(messageCount(f.dialogs), 0);
    QVERIFY(f.endCodes.empty());
    QVERIFY(f.w().tmrTCult->isActive());
    // The reader held its transaction throughout: it still sees the old hours.
    QCOMPARE(reader.read(QStringLiteral("SELECT tiempo FROM cultivo WHERE nombre = 'UVA'")), seen);
}

// A writer holding the file (sqlite3's BEGIN EXCLUSIVE) through a time change:
// the station waits its second, says the new time was not stored, keeps it on
// screen and goes on; the file keeps the old time, whole.
void TestCatalogueFaults::writerHoldingTheFileDuringATimeChange() {
    StationFixture f;
    QVERIFY(f.loaded);
    QVERIFY(f.setTiempo("UVA", 3));
    f.choose("UVA");
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#Pozo 1#@"));
    {
        OtherProgram writer(f.catalogue.path(), {"BEGIN EXCLUSIVE"});
        QVERIFY(writer.ok());
        f.dialogs.answer(QStringLiteral("1"));
        f.dialogs.answer(QStringLiteral("5"));
        f.w().cmdModifica_Click();
        QCOMPARE(messageCount(f.dialogs), 1);
        const auto& box = f.dialogs.boxes().back();
        QVERIFY2(box.text.contains(QStringLiteral("guardar")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("otro programa está usando el catálogo")),
                 qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("no se guardó")), qPrintable(box.text));
        QVERIFY(box.style != 16);
        QCOMPARE(f.hours(0), QStringLiteral("5"));
        QVERIFY(f.endCodes.empty());
        QVERIFY(f.w().tmrTCult->isActive());
    }
    QCOMPARE(f.tiempo("UVA"), 3);
    QVariant integrity;
    QVERIFY(execOnCatalogue(f.catalogue.path(), QStringLiteral("PRAGMA integrity_check"), {},
                            &integrity));
    QCOMPARE(integrity.toString(), QStringLiteral("ok"));
    // Once the other program lets go, the next change is stored.
    f.dialogs.answer(QStringLiteral("1"));
    f.dialogs.answer(QStringLiteral("6"));
    f.w().cmdModifica_Click();
    QCOMPARE(f.tiempo("UVA"), 6);
    QVERIFY(f.endCodes.empty());
}

// The station window on its catalogue in the journal mode given: a
// rollback-mode one is a catalogue that another program was reading when the
// station opened it, so that it could not be switched to write-ahead mode.
void TestCatalogueFaults::loadIn(StationFixture& f, const QString& journal) {
    if (journal == QStringLiteral("delete")) {
        f.window.reset();
        QVERIFY(
            execOnCatalogue(f.catalogue.path(), QStringLiteral("PRAGMA journal_mode = DELETE")));
        OtherProgram reader(f.catalogue.path(), {"BEGIN", "SELECT count(*) FROM cultivo"});
        QVERIFY(reader.ok());
        QVERIFY(f.load());
    }
    QCOMPARE(journalMode(f.catalogue.path()), journal);
}

// journal: the catalogue's mode; statements: what the other program runs and
// leaves open; keepsOut: whether that keeps the station from reading.
void TestCatalogueFaults::heldByAnotherProgram_data() {
    QTest::addColumn<QString>("journal");
    QTest::addColumn<QStringList>("statements");
    QTest::addColumn<bool>("keepsOut");
    QTest::newRow("rollback mode, BEGIN EXCLUSIVE")
        << "delete" << QStringList{kNoWait, kHoldExclusive} << true;
    QTest::newRow("rollback mode, exclusive locking mode after a write")
        << "delete" << QStringList{kNoWait, kHoldLockingMode, kHoldWrite} << true;
    QTest::newRow("write-ahead, exclusive locking mode, a write")
        << "wal" << QStringList{kNoWait, kHoldLockingMode, kHoldWrite} << false;
    QTest::newRow("write-ahead, exclusive locking mode, BEGIN EXCLUSIVE and a write")
        << "wal" << QStringList{kNoWait, kHoldLockingMode, kHoldExclusive, kHoldWrite} << false;
}

// A search that cannot read the catalogue because another program holds it:
// the operator is told so, in Spanish, and nothing changes; once the other
// program lets go, the same search finds the crop.
void TestCatalogueFaults::searchWhileAnotherProgramHoldsTheFile() {
    QFETCH(QString, journal);
    QFETCH(QStringList, statements);
    QFETCH(bool, keepsOut);
    StationFixture f;
    QVERIFY(f.loaded);
    loadIn(f, journal);
    QVERIFY(f.setTiempo("FRESA", 7));
    f.choose("UVA");
    f.w().txtBuscar->setText(QStringLiteral("FRESA"));
    const QStringList before = f.snapshot();
    {
        OtherProgram holder(f.catalogue.path(), statements);
        QCOMPARE(holder.ok(), keepsOut);
        f.w().cmdBuscar_Click();
        if (keepsOut) {
            QCOMPARE(messageCount(f.dialogs), 1);
            const auto& box = f.dialogs.boxes().back();
            QCOMPARE(box.style, int(platform::kExclamation));
            for (const QString& piece :
                 {QStringLiteral("No se puede leer el catálogo de cultivos"),
                  QDir::toNativeSeparators(f.catalogue.path()),
                  QStringLiteral("otro programa está usando el catálogo en este momento"),
                  QStringLiteral("el programa sigue funcionando")})
                QVERIFY2(box.text.contains(piece), qPrintable(box.text));
            QCOMPARE(f.snapshot(), before);
            QCOMPARE(f.controls(), kChosen);
            QVERIFY(f.endCodes.empty());
        }
    }
    if (keepsOut)
        f.w().cmdBuscar_Click();
    QCOMPARE(messageCount(f.dialogs), keepsOut ? 1 : 0);
    QCOMPARE(f.list(), (QStringList{"UVA", "FRESA"}));
    QCOMPARE(f.w().lbltriego->text(), QStringLiteral("7"));
    QVERIFY(f.hasPicture(1));
    QVERIFY(f.endCodes.empty());
    QVariant integrity;
    QVERIFY(execOnCatalogue(f.catalogue.path(), QStringLiteral("PRAGMA integrity_check"), {},
                            &integrity));
    QCOMPARE(integrity.toString(), QStringLiteral("ok"));
}

// A console's "inicio" during a run looks up every listed crop again. With the
// catalogue held by another program the operator is told once (the other
// crops are not tried: each would wait its second and fail the same), every
// slot keeps the hours it is counting down, and the run goes on and is sent.
// Once the other program lets go, the next "inicio" restarts from the stored
// hours.
void TestCatalogueFaults::remoteStartWhileAnotherProgramHoldsTheFile() {
    QFETCH(QString, journal);
    QFETCH(QStringList, statements);
    QFETCH(bool, keepsOut);
    StationFixture f;
    QVERIFY(f.loaded);
    loadIn(f, journal);
    QVERIFY(f.setTiempo("UVA", 3));
    QVERIFY(f.setTiempo("FRESA", 4));
    QVERIFY(f.setTiempo("CAFE", 5));
    f.chooseAll({"UVA", "FRESA", "CAFE"});
    f.confirmAndStart();
    const QByteArray frame = f.readFrame();
    QVERIFY2(frame.startsWith("UVA#FRESA#CAFE#Pozo"), frame.constData());
    f.realCountdownTick();
    const QStringList counting{f.hours(0), f.hours(1), f.hours(2)};
    QCOMPARE(counting, (QStringList{"2", "3", "4"}));

    QTcpSocket console;
    console.connectToHost(QHostAddress::LocalHost, f.w().listeningPort());
    QVERIFY(console.waitForConnected(5000));
    const QStringList stored{"3", "4", "5"};
    {
        OtherProgram holder(f.catalogue.path(), statements);
        QCOMPARE(holder.ok(), keepsOut);
        console.write("inicio");
        QVERIFY(console.flush());
        QCOMPARE(f.readFrame(), frame);
        QCOMPARE(messageCount(f.dialogs), keepsOut ? 1 : 0);
        if (keepsOut) {
            const auto& box = f.dialogs.boxes().back();
            QCOMPARE(box.style, int(platform::kExclamation));
            QVERIFY2(box.text.contains(QStringLiteral("otro programa está usando el catálogo")),
                     qPrintable(box.text));
        }
        QCOMPARE((QStringList{f.hours(0), f.hours(1), f.hours(2)}), keepsOut ? counting : stored);
        for (int slot = 0; slot < 3; ++slot)
            QVERIFY(f.wateringLook(slot));
        QCOMPARE(f.controls(), kRunning);
        QVERIFY(f.endCodes.empty());
        // The run still counts down.
        f.realCountdownTick();
        QCOMPARE(f.hours(0), keepsOut ? QStringLiteral("1") : QStringLiteral("2"));
    }
    console.write("inicio");
    QVERIFY(console.flush());
    QCOMPARE(f.readFrame(), frame);
    QCOMPARE((QStringList{f.hours(0), f.hours(1), f.hours(2)}), stored);
    QCOMPARE(messageCount(f.dialogs), keepsOut ? 1 : 0);
    QCOMPARE(f.controls(), kRunning);
    QVERIFY(f.endCodes.empty());
}

QTEST_MAIN(TestCatalogueFaults)
#include "test_catalogue_faults.moc"
