// SPDX-License-Identifier: GPL-3.0-or-later
// The serial line opened on a thread of its own: handed over open and working
// in the thread that asked for it, refused in openSerialLine's own words, and
// closed with its lock file when nobody took it.
#include "platform/serial/serial_line.h"
#include "platform/serial/serial_line_opener.h"
#include "platform/serial/serial_lock.h"
#include "tests/support/pty_pair.h"

#include <QtTest>

#include <QFile>
#include <QSerialPort>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

// Each slot builds its own pseudo-terminal pair and points the opener at the slave end, so no
// serial hardware is needed. The checks compare the opener with openSerialLine itself or look at
// what is left on disk, and the slots share no state.
class TestSerialLineOpener : public QObject {
    Q_OBJECT

  private slots:
    void handsOverAWorkingPort();
    void refusesAsTheLineItself_data();
    void refusesAsTheLineItself();
    void untakenLineIsClosed();
};

void TestSerialLineOpener::handsOverAWorkingPort() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    platform::SerialLineOpener opener(pty.slavePath());
    QCOMPARE(opener.name(), pty.slavePath());
    QString error;
    const std::unique_ptr<QSerialPort> port = opener.take(&error);
    QVERIFY2(port, qPrintable(error));
    // A QSerialPort reports through the event loop of the thread it lives in, so a port still tied
    // to the opening thread would never signal here. It must also have no parent, since the
    // unique_ptr is its sole owner.
    QCOMPARE(port->thread(), QThread::currentThread());
    QVERIFY(!port->parent());
    QCOMPARE(port->openMode(), QIODevice::ReadWrite);
    QCOMPARE(port->baudRate(), 9600);
    QCOMPARE(port->readBufferSize(), qint64(1024));
    QCOMPARE(port->error(), QSerialPort::NoError);

    // Its notifiers came along: arrivals are reported here, and writes leave.
    QSignalSpy arrived(port.get(), &QIODevice::readyRead);
    QVERIFY(pty.write("UVA#Pozo 1#@"));
    QVERIFY(arrived.wait());
    QCOMPARE(platform::readAllText(*port), QStringLiteral("UVA#Pozo 1#@"));
    platform::writeText(*port, QStringLiteral("PIÑA#@"));
    // Six characters must leave as six bytes, with Ñ as the single byte d1; UTF-8 would send c3 91
    // and make seven.
    QCOMPARE(pty.waitForBytes(6).toHex(' '), QByteArray("50 49 d1 41 23 40"));
}

void TestSerialLineOpener::refusesAsTheLineItself_data() {
    QTest::addColumn<QString>("what");
    QTest::newRow("missing") << "missing";
    QTest::newRow("not a line") << "file";
    QTest::newRow("in use") << "in use";
}

void TestSerialLineOpener::refusesAsTheLineItself() {
    QFETCH(QString, what);
    QTemporaryDir dir;
    PtyPair pty;
    QVERIFY(dir.isValid() && pty.isOpen());
    // The "missing" row takes neither branch below, so the name stays a path that nothing has
    // created.
    QString name = dir.filePath(QStringLiteral("ttySARVELO9"));
    QSerialPort holder;
    if (what == QLatin1String("file")) {
        QFile file(name);
        QVERIFY(file.open(QIODevice::WriteOnly));
    } else if (what == QLatin1String("in use")) {
        name = pty.slavePath();
        QString error;
        // The holder lives to the end of the test, so the line is still in use for both attempts
        // below.
        QVERIFY2(platform::openSerialLine(holder, name, &error), qPrintable(error));
    }
    QSerialPort direct;
    QString expected;
    // The expected text comes from a direct attempt on the same name, so rewording the messages
    // does not break this test.
    QVERIFY(!platform::openSerialLine(direct, name, &expected));

    platform::SerialLineOpener opener(name);
    QString error;
    QVERIFY(!opener.take(&error));
    QCOMPARE(error, expected);
}

void TestSerialLineOpener::untakenLineIsClosed() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    const QString lock = platform::serialLockPath(pty.slavePath());
    auto opener = std::make_unique<platform::SerialLineOpener>(pty.slavePath());
    // The lock is checked straight after this, so the destructor must not return before the line
    // is closed.
    opener.reset();  // never taken
    // An empty path would let the next check pass without proving anything.
    QVERIFY(!lock.isEmpty());
    QVERIFY(!QFile::exists(lock));
    // Free for the next one.
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestSerialLineOpener)
#include "test_serial_line_opener.moc"
