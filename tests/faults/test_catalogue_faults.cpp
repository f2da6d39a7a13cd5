// The catalogue file taken away from under a running station: made read-only,
// overwritten or replaced by garbage, or deleted. The next time change or
// search fails with a Spanish message naming the file and the cause and ends
// the program, and the file is left as the fault left it.
#include "station_fixture.h"

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

namespace {

QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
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

const QString kCatalogueName = QStringLiteral("cultivos.mdb");
const QStringList kOpenCatalogueFiles{kCatalogueName, kCatalogueName + QStringLiteral("-shm"),
                                      kCatalogueName + QStringLiteral("-wal")};

// Another program's connection to the catalogue, holding whatever its
// statements leave open (a read transaction, a write lock) until it goes.
class OtherProgram {
  public:
    OtherProgram(const QString& path, const QStringList& statements)
        : name_(QStringLiteral("other-%1").arg(++count_)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        ok_ = db.open();
        for (const QString& sql : statements) {
            QSqlQuery query(db);
            ok_ = ok_ && query.exec(sql);
            while (query.next()) {
                first_ = query.value(0);
            }
        }
    }
    ~OtherProgram() {
        {
            QSqlDatabase db = QSqlDatabase::database(name_, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(name_);
    }
    bool ok() const { return ok_; }
    // What the last statement's first row held when it ran.
    QVariant first() const { return first_; }
    QVariant read(const QString& sql) {
        QSqlQuery query(QSqlDatabase::database(name_, false));
        return query.exec(sql) && query.next() ? query.value(0) : QVariant();
    }

  private:
    static inline int count_ = 0;
    QString name_;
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
    const QByteArray before = contents(path);
    QByteArray expected = before;
    switch (fault) {
        case FileFault::ReadOnly:
            QVERIFY(QFile::setPermissions(path,
                                          QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
            break;
        case FileFault::Overwritten:
            QVERIFY(writeFile(path, garbage()));
            expected = garbage();
            break;
        case FileFault::Replaced: {
            const QString next = f.catalogue.folder() + QStringLiteral("/nuevo");
            QVERIFY(writeFile(next, garbage()));
            QVERIFY(::rename(QFile::encodeName(next).constData(),
                             QFile::encodeName(path).constData()) == 0);
            expected = garbage();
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
    // or other file is left beside it, but for the write-ahead log and its
    // index while the catalogue is open; a lost file's log goes with it.
    if (fault == FileFault::Deleted) {
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(f.catalogue.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        return;
    }
    QCOMPARE(contents(path), expected);
    const QStringList beside = QDir(f.catalogue.folder()).entryList(QDir::Files | QDir::Hidden);
    if (fault == FileFault::Replaced)
        QCOMPARE(beside, QStringList{kCatalogueName});
    else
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

QTEST_MAIN(TestCatalogueFaults)
#include "test_catalogue_faults.moc"
