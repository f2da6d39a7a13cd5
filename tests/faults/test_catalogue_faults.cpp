// The catalogue file taken away from under a running station: made read-only,
// overwritten or replaced by garbage, or deleted. The next time change or
// search fails with a Spanish message naming the file and the cause and ends
// the program, and the file is left as the fault left it.
#include "station_fixture.h"

#include <QDir>
#include <QFile>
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

}  // namespace

class TestCatalogueFaults : public QObject {
    Q_OBJECT
  private slots:
    void faultWhileRunning_data();
    void faultWhileRunning();
};

// fault: what happens to the file; action: what the operator does next;
// cause: a piece of the expected message, empty when the action succeeds.
void TestCatalogueFaults::faultWhileRunning_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("action");
    QTest::addColumn<QString>("cause");
    QTest::newRow("read-only, time change") << "read-only"
                                            << "change"
                                            << "solo lectura";
    QTest::newRow("read-only, search still reads") << "read-only"
                                                   << "search"
                                                   << "";
    QTest::newRow("garbage written over it, time change") << "overwritten"
                                                          << "change"
                                                          << "dañado";
    QTest::newRow("garbage written over it, search") << "overwritten"
                                                     << "search"
                                                     << "dañado";
    QTest::newRow("garbage moved into its place, time change") << "replaced"
                                                               << "change"
                                                               << "reemplazado";
    QTest::newRow("garbage moved into its place, search") << "replaced"
                                                          << "search"
                                                          << "reemplazado";
    QTest::newRow("deleted, time change") << "deleted"
                                          << "change"
                                          << "ya no existe";
    QTest::newRow("deleted, search") << "deleted"
                                     << "search"
                                     << "ya no existe";
}

void TestCatalogueFaults::faultWhileRunning() {
    QFETCH(QString, fault);
    QFETCH(QString, action);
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
    if (fault == QLatin1String("read-only")) {
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
    } else if (fault == QLatin1String("overwritten")) {
        QVERIFY(writeFile(path, garbage()));
        expected = garbage();
    } else if (fault == QLatin1String("replaced")) {
        const QString next = f.catalogue.folder() + QStringLiteral("/nuevo");
        QVERIFY(writeFile(next, garbage()));
        QVERIFY(::rename(QFile::encodeName(next).constData(),
                         QFile::encodeName(path).constData()) == 0);
        expected = garbage();
    } else {
        QVERIFY(QFile::remove(path));
    }

    const size_t boxesBefore = f.dialogs.boxes().size();
    if (action == QLatin1String("change")) {
        f.dialogs.answer(QStringLiteral("1"));
        f.dialogs.answer(QStringLiteral("5"));
        f.w().cmdModifica_Click();
        QCOMPARE(f.hours(0), QStringLiteral("5"));
    } else {
        f.w().cmdDetener_Click();
        f.search(QStringLiteral("uva"));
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
    if (fault == QLatin1String("deleted")) {
        QVERIFY(!QFile::exists(path));
        QVERIFY(QDir(f.catalogue.folder()).entryList(QDir::Files | QDir::Hidden).isEmpty());
        return;
    }
    QCOMPARE(contents(path), expected);
    const QStringList beside = QDir(f.catalogue.folder()).entryList(QDir::Files | QDir::Hidden);
    if (fault == QLatin1String("replaced"))
        QCOMPARE(beside, QStringList{kCatalogueName});
    else
        QCOMPARE(beside, kOpenCatalogueFiles);
    if (fault == QLatin1String("read-only"))
        QCOMPARE(f.tiempo("UVA"), 3);
}

QTEST_MAIN(TestCatalogueFaults)
#include "test_catalogue_faults.moc"
