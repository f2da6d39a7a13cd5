// SPDX-License-Identifier: GPL-3.0-or-later
// However the station and the monitor end, their serial port's lock file is
// gone afterwards, and a lock left by a killed program is taken over. The
// programs run as processes of their own on a pseudo-terminal link.
#include "platform/serial/serial_lock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_catalogue.h"

#include <QtTest>

#include <QProcess>

#include <signal.h>

namespace {

QString built(const QString& name) {
    return QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
}

QString monitorProgram() {
    const QString bin = qEnvironmentVariable("SARVELO_BIN");
    return (bin.isEmpty() ? built(QStringLiteral("../bin")) : bin) + QStringLiteral("/Dorvex");
}

// The process number in the lock file, 0 while there is none.
qint64 holderOf(const QString& lock) {
    return QFile::exists(lock) ? platform::readLockHolder(lock).pid : 0;
}

enum class Program { Station, Monitor };

}  // namespace

Q_DECLARE_METATYPE(Program)

class TestPortRelease : public QObject {
    Q_OBJECT

  private slots:
    void endsLeaveNoLock_data();
    void endsLeaveNoLock();
    void killedMonitorsLockIsTakenOver();
};

void TestPortRelease::endsLeaveNoLock_data() {
    QTest::addColumn<Program>("program");
    QTest::addColumn<QString>("way");
    QTest::addColumn<int>("signal");  // sent to it; 0: it ends by itself
    QTest::addColumn<int>("exitCode");
    QTest::newRow("station, \"&Salir de la Ejecucion\"") << Program::Station << "boton" << 0 << 0;
    QTest::newRow("station, \"Salir\"") << Program::Station << "menu" << 0 << 0;
    QTest::newRow("station, last window closed") << Program::Station << "cerrar" << 0 << 0;
    QTest::newRow("station, failing start-up step") << Program::Station << "arranque" << 0 << 1;
    QTest::newRow("station, SIGTERM") << Program::Station << "senal" << SIGTERM << 0;
    QTest::newRow("station, SIGINT") << Program::Station << "senal" << SIGINT << 0;
    QTest::newRow("station, SIGHUP") << Program::Station << "senal" << SIGHUP << 0;
    QTest::newRow("monitor, SIGTERM") << Program::Monitor << "" << SIGTERM << 0;
    QTest::newRow("monitor, SIGINT") << Program::Monitor << "" << SIGINT << 0;
    QTest::newRow("monitor, SIGHUP") << Program::Monitor << "" << SIGHUP << 0;
}

void TestPortRelease::endsLeaveNoLock() {
    QFETCH(Program, program);
    QFETCH(QString, way);
    QFETCH(int, signal);
    QFETCH(int, exitCode);
    PtyPair pty;
    TempCatalogue catalogue;
    QVERIFY(pty.isOpen());
    QVERIFY(catalogue.isValid());
    const QString lock = platform::serialLockPath(pty.slavePath());
    QVERIFY(!lock.isEmpty());

    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    if (program == Program::Monitor) {
        run.start(monitorProgram(), {QStringLiteral("--serial-port"), pty.slavePath()});
    } else {
        // A catalogue that is not there fails the step after the port's.
        const QString path = way == QLatin1String("arranque")
                                 ? catalogue.folder() + QStringLiteral("/ninguno.mdb")
                                 : catalogue.path();
        run.start(built(QStringLiteral("port_release_station")), {way, path, pty.slavePath()});
    }
    QVERIFY2(run.waitForStarted(), qPrintable(run.errorString()));
    if (way != QLatin1String("arranque")) {
        // Running, and holding its port.
        QTRY_COMPARE_WITH_TIMEOUT(holderOf(lock), run.processId(), 20000);
        // The station's window fully loaded, not still opening the port.
        if (program != Program::Monitor)
            QTRY_VERIFY_WITH_TIMEOUT(run.canReadLine() || run.waitForReadyRead(50), 20000);
        if (signal != 0)
            QVERIFY(::kill(pid_t(run.processId()), signal) == 0);
        else
            run.write("\n");
    }
    QVERIFY(run.waitForFinished(20000));
    if (signal != 0) {
        // Ended by the signal, as before, only after closing the port.
        QCOMPARE(run.exitStatus(), QProcess::CrashExit);
        QCOMPARE(run.exitCode(), signal);
    } else {
        QCOMPARE(run.exitStatus(), QProcess::NormalExit);
        QCOMPARE(run.exitCode(), exitCode);
    }
    QVERIFY2(!QFile::exists(lock), qPrintable(lock));
}

void TestPortRelease::killedMonitorsLockIsTakenOver() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const QString lock = platform::serialLockPath(pty.slavePath());
    QProcess first;
    first.start(monitorProgram(), {QStringLiteral("--serial-port"), pty.slavePath()});
    QVERIFY(first.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(holderOf(lock), first.processId(), 20000);
    const qint64 killed = first.processId();
    first.kill();
    QVERIFY(first.waitForFinished());
    // Nothing can close a port on SIGKILL: the lock stays, naming the dead.
    QCOMPARE(holderOf(lock), killed);
    pty.clearSoleUse();

    QProcess second;
    second.start(monitorProgram(), {QStringLiteral("--serial-port"), pty.slavePath()});
    QVERIFY(second.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(holderOf(lock), second.processId(), 20000);
    QCOMPARE(second.state(), QProcess::Running);
    QVERIFY(::kill(pid_t(second.processId()), SIGTERM) == 0);
    QVERIFY(second.waitForFinished());
    QVERIFY(!QFile::exists(lock));
}

QTEST_GUILESS_MAIN(TestPortRelease)
#include "test_port_release.moc"
