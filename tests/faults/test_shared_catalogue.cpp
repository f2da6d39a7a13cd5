// SPDX-License-Identifier: GPL-3.0-or-later
// The catalogue shared with other programs while the station runs: a viewer
// or a script reading it now and then, a second station on the same file, a
// new catalogue moved into its place, a program holding its lock. Each other
// program is a process of its own with its own SQLite connection, as on a
// farm computer: what one process does to its descriptors cannot hide what
// another's locks are for.
#include "tests/support/pty_pair.h"
#include "tests/support/station_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTest>

#include <csignal>

namespace {

const QString kOutside = QStringLiteral(SARVELO_OUTSIDE_PROGRAM);

QString built(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

// Another program: one connection, opened, used and closed in its own process.
QString outside(const QStringList& arguments) {
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QStringLiteral("/usr/bin/python3"), QStringList{kOutside} + arguments);
    if (!run.waitForFinished(10000) || run.exitCode() != 0)
        return QStringLiteral("(falló)");
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed();
}

QString outsideRead(const QString& path, const QString& sql) {
    return outside({QStringLiteral("read"), path, sql});
}

QString hoursOf(const QString& path, const QString& crop) {
    return outsideRead(path,
                       QStringLiteral("SELECT tiempo FROM cultivo WHERE nombre = '%1'").arg(crop));
}

// The write-ahead log or index that a process still has open after it was
// deleted: it writes into a file no other program will ever read.
QStringList deletedFilesOpen(qint64 pid) {
    QStringList found;
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::Files)) {
        const QString target = QFile::symLinkTarget(fds.filePath(fd));
        if (target.contains(QStringLiteral(".mdb-")) &&
            target.endsWith(QStringLiteral("(deleted)")))
            found << target;
    }
    return found;
}

// The station program in a process of its own, on its own serial line.
class StationProcess {
  public:
    bool start(const QString& catalogue, const QStringList& crops) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(built(QStringLiteral("catalogue_station")),
                       QStringList{catalogue, pty_.slavePath()} + crops);
        return process_.waitForStarted(10000) && line() == QStringLiteral("R");
    }
    // One line of the driver's: the listed slots' hours, then any box's text.
    QString send(const QByteArray& command) {
        process_.write(command + '\n');
        return line();
    }
    void end(const QByteArray& command) { process_.write(command + '\n'); }
    void terminate() { ::kill(pid_t(process_.processId()), SIGTERM); }
    bool ended() { return process_.waitForFinished(10000); }
    qint64 pid() const { return process_.processId(); }
    ~StationProcess() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }

  private:
    QString line() {
        while (!process_.canReadLine())
            if (!process_.waitForReadyRead(10000))
                return QStringLiteral("(sin respuesta)");
        return QString::fromUtf8(process_.readLine()).trimmed();
    }
    PtyPair pty_;
    QProcess process_;
};

enum class Ending { Button, WindowsClosed, Terminated };

enum class Holder { Read, Immediate, Exclusive };
enum class Waiter { Update, Lookup };

const char* holderWord(Holder holder) {
    switch (holder) {
        case Holder::Read:
            return "read";
        case Holder::Immediate:
            return "immediate";
        case Holder::Exclusive:
            return "exclusive";
    }
    return "";
}

int messageCount(const platform::ScriptedDialogs& dialogs) {
    int n = 0;
    for (const auto& box : dialogs.boxes())
        n += box.kind == platform::ScriptedDialogs::Kind::Message ? 1 : 0;
    return n;
}

}  // namespace

Q_DECLARE_METATYPE(Ending)
Q_DECLARE_METATYPE(Holder)
Q_DECLARE_METATYPE(Waiter)

class TestSharedCatalogue : public QObject {
    Q_OBJECT
  private slots:
    void everyChangeSeenByAReader_data();
    void everyChangeSeenByAReader();
    void twoStationsTakeTurns();
    void replacedFileKeepsItsLog();
    void waitForAHeldFile_data();
    void waitForAHeldFile();
};

void TestSharedCatalogue::everyChangeSeenByAReader_data() {
    QTest::addColumn<Ending>("ending");
    QTest::newRow("&Salir de la Ejecucion") << Ending::Button;
    QTest::newRow("the windows closed") << Ending::WindowsClosed;
    QTest::newRow("SIGTERM") << Ending::Terminated;
}

// Ten time changes, another program reading the file after each: it sees each
// one at once, and all are in the file however the station ends.
void TestSharedCatalogue::everyChangeSeenByAReader() {
    QFETCH(Ending, ending);
    TempCatalogue catalogue;
    QVERIFY(catalogue.isValid());
    const QString path = catalogue.path();
    StationProcess station;
    QVERIFY(station.start(path, {QStringLiteral("MANZANA"), QStringLiteral("UVA")}));
    for (int i = 0; i < 10; ++i) {
        const int slot = i % 2;
        const QString hours = QString::number(20 + i);
        QCOMPARE(station.send(QStringLiteral("cambio %1 %2").arg(slot + 1).arg(hours).toUtf8())
                     .section(QLatin1Char(' '), slot, slot),
                 hours);
        QCOMPARE(hoursOf(path, slot == 0 ? QStringLiteral("MANZANA") : QStringLiteral("UVA")),
                 hours);
        QCOMPARE(deletedFilesOpen(station.pid()), QStringList());
    }
    switch (ending) {
        case Ending::Button:
            station.end("salir");
            break;
        case Ending::WindowsClosed:
            station.end("cerrar");
            break;
        case Ending::Terminated:
            station.terminate();
            break;
    }
    QVERIFY(station.ended());
    QCOMPARE(hoursOf(path, QStringLiteral("MANZANA")), QStringLiteral("28"));
    QCOMPARE(hoursOf(path, QStringLiteral("UVA")), QStringLiteral("29"));
    QCOMPARE(outsideRead(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// Two stations on one catalogue storing changes in turn: each one's next
// start reads what the other stored.
void TestSharedCatalogue::twoStationsTakeTurns() {
    TempCatalogue catalogue;
    QVERIFY(catalogue.isValid());
    StationProcess first;
    StationProcess second;
    QVERIFY(first.start(catalogue.path(), {QStringLiteral("MANZANA")}));
    QVERIFY(second.start(catalogue.path(), {QStringLiteral("MANZANA")}));
    for (int i = 0; i < 6; ++i) {
        StationProcess& storing = i % 2 == 0 ? first : second;
        StationProcess& reading = i % 2 == 0 ? second : first;
        const QString hours = QString::number(40 + i);
        QCOMPARE(storing.send(QStringLiteral("cambio 1 %1").arg(hours).toUtf8()), hours);
        QCOMPARE(reading.send("inicio"), hours);
        QCOMPARE(hoursOf(catalogue.path(), QStringLiteral("MANZANA")), hours);
        QCOMPARE(deletedFilesOpen(first.pid()), QStringList());
        QCOMPARE(deletedFilesOpen(second.pid()), QStringList());
    }
    first.end("salir");
    second.end("cerrar");
    QVERIFY(first.ended());
    QVERIFY(second.ended());
    QCOMPARE(hoursOf(catalogue.path(), QStringLiteral("MANZANA")), QStringLiteral("45"));
    QCOMPARE(outsideRead(catalogue.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
}

// Another program moves a new catalogue and its log into place: the
// station's next look says so and ends, and the change the other program
// committed to its log is still there.
void TestSharedCatalogue::replacedFileKeepsItsLog() {
    StationFixture f;
    QVERIFY(f.loaded);
    f.choose(QStringLiteral("UVA"));
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#Pozo 1#@"));
    const QString path = f.catalogue.path();
    QCOMPARE(
        outside({QStringLiteral("replace"), path, QStringLiteral("UVA"), QStringLiteral("77")}),
        QString());
    f.w().cmdDetener_Click();
    f.search(QStringLiteral("uva"));
    QCOMPARE(messageCount(f.dialogs), 1);
    QVERIFY2(f.dialogs.boxes().back().text.contains(QStringLiteral("reemplazado")),
             qPrintable(f.dialogs.boxes().back().text));
    QCOMPARE(f.endCodes, std::vector<int>{1});
    f.window.reset();
    QCOMPARE(hoursOf(path, QStringLiteral("UVA")), QStringLiteral("77"));
    QCOMPARE(outsideRead(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
}

// journal: the catalogue's mode; holder: the lock another program takes;
// seconds: how long it keeps it; waiter: what the station does meanwhile;
// held: whether that lock holds up what the station does.
void TestSharedCatalogue::waitForAHeldFile_data() {
    QTest::addColumn<QString>("journal");
    QTest::addColumn<Holder>("holder");
    QTest::addColumn<double>("seconds");
    QTest::addColumn<Waiter>("waiter");
    QTest::addColumn<bool>("held");
    for (const double seconds : {0.5, 3.0}) {
        for (const Holder holder : {Holder::Read, Holder::Immediate, Holder::Exclusive}) {
            // Readers never hold up a write-ahead catalogue's writer.
            QTest::addRow("write-ahead, %s for %.1f s, time change", holderWord(holder), seconds)
                << "wal" << holder << seconds << Waiter::Update << (holder != Holder::Read);
            QTest::addRow("rollback, %s for %.1f s, time change", holderWord(holder), seconds)
                << "delete" << holder << seconds << Waiter::Update << true;
        }
        QTest::addRow("rollback, exclusive for %.1f s, search", seconds)
            << "delete" << Holder::Exclusive << seconds << Waiter::Lookup << true;
    }
}

// A lock held for half a second is waited for and the change stored; one held
// for three is waited for about one second: the operator is told, nothing is
// stored, the run goes on.
void TestSharedCatalogue::waitForAHeldFile() {
    QFETCH(QString, journal);
    QFETCH(Holder, holder);
    QFETCH(double, seconds);
    QFETCH(Waiter, waiter);
    QFETCH(bool, held);
    StationFixture f;
    QVERIFY(f.loaded);
    if (journal == QStringLiteral("delete")) {
        f.window.reset();
        QVERIFY(
            execOnCatalogue(f.catalogue.path(), QStringLiteral("PRAGMA journal_mode = DELETE")));
        // A reader at the opening keeps the station from switching it.
        QProcess reader;
        reader.start(QStringLiteral("/usr/bin/python3"),
                     {kOutside, QStringLiteral("hold"), f.catalogue.path(), QStringLiteral("read"),
                      QStringLiteral("3")});
        QVERIFY(reader.waitForReadyRead(10000));
        QVERIFY(f.load());
        reader.kill();
        reader.waitForFinished(5000);
    }
    QCOMPARE(outsideRead(f.catalogue.path(), QStringLiteral("PRAGMA journal_mode")), journal);
    QVERIFY(f.setTiempo(QStringLiteral("UVA"), 3));
    f.choose(QStringLiteral("UVA"));
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("UVA#Pozo 1#@"));
    if (waiter == Waiter::Lookup)
        f.w().cmdDetener_Click();

    QProcess other;
    other.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    other.start(QStringLiteral("/usr/bin/python3"),
                {kOutside, QStringLiteral("hold"), f.catalogue.path(),
                 QString::fromLatin1(holderWord(holder)), QString::number(seconds)});
    QVERIFY(other.waitForReadyRead(10000));
    QCOMPARE(other.readLine().trimmed(), QByteArray("held"));

    QElapsedTimer waited;
    waited.start();
    if (waiter == Waiter::Update) {
        f.dialogs.answer(QStringLiteral("1"));
        f.dialogs.answer(QStringLiteral("5"));
        f.w().cmdModifica_Click();
    } else {
        f.search(QStringLiteral("uva"));
    }
    const qint64 ms = waited.elapsed();
    QVERIFY(other.waitForFinished(10000));

    const bool told = held && seconds > 1.5;
    QCOMPARE(messageCount(f.dialogs), told ? 1 : 0);
    QVERIFY(f.endCodes.empty());
    if (told) {
        QVERIFY2(ms >= 800 && ms < 2500, qPrintable(QString::number(ms)));
        const auto& box = f.dialogs.boxes().back();
        QVERIFY2(box.text.contains(QStringLiteral("otro programa está usando el catálogo")),
                 qPrintable(box.text));
        QCOMPARE(box.style, int(platform::kExclamation));
    } else if (held) {
        QVERIFY2(ms >= 300, qPrintable(QString::number(ms)));  // it did wait
    }
    if (waiter == Waiter::Update) {
        QCOMPARE(f.hours(0), QStringLiteral("5"));
        QCOMPARE(f.tiempo(QStringLiteral("UVA")), told ? 3 : 5);
        QVERIFY(f.w().tmrTCult->isActive());
    } else {
        QCOMPARE(f.list(), told ? QStringList{"UVA"} : (QStringList{"UVA", "UVA"}));
    }
    QCOMPARE(outsideRead(f.catalogue.path(), QStringLiteral("PRAGMA integrity_check")),
             QStringLiteral("ok"));
}

QTEST_MAIN(TestSharedCatalogue)
#include "test_shared_catalogue.moc"
