// SPDX-License-Identifier: GPL-3.0-or-later
// The station's status line by itself, with no window, on a real
// pseudo-terminal pair.
#include "station/links/status_line.h"
#include "tests/support/idle_loop.h"
#include "tests/support/pty_pair.h"

#include <QSerialPort>
#include <QSignalSpy>
#include <QtTest>

#include <pty.h>

#include <algorithm>

class TestStatusLine : public QObject {
    Q_OBJECT
  private slots:
    void sendGoesOutAtOnce();
    void notOpenSendsNothing();
    void otherEndGoneDropsTheFrame();
    void slowLineCarriesOnlyTheNewest();
    void stalledReaderGetsWholeFramesOnly_data();
    void stalledReaderGetsWholeFramesOnly();
    void farEndGoneMidFrameLeavesTheNextLineClean();
};

namespace {

// About 32 kB, as eight crops with long names make it: many times what a
// pseudo-terminal holds for a reader that does not read. Each frame's bytes
// are its own, so a piece of one shows wherever it lands.
QString bigFrame(int i) {
    return QStringLiteral("F%1#").arg(i) + QString(32000, QChar(u'A' + i)) +
           QStringLiteral("#Pozo %1#@").arg(i % 4 + 1);
}

}  // namespace

// The frame is on the line when send returns, before any turn of the event
// loop: the window repaints after it, not before.
void TestStatusLine::sendGoesOutAtOnce() {
    PtyPair pty;
    StatusLine line;
    QVERIFY(line.open(pty.slavePath(), nullptr));
    QVERIFY(line.port()->openMode() == QIODevice::WriteOnly);
    line.send(QStringLiteral("PI\u00d1A#Pozo 1#@"));
    QCOMPARE(line.port()->bytesToWrite(), 0);
    QCOMPARE(pty.readAvailable(), QByteArray("PI\xD1"
                                             "A#Pozo 1#@"));
}

void TestStatusLine::notOpenSendsNothing() {
    StatusLine line;
    QString error;
    QVERIFY(!line.open(QStringLiteral("/dev/sarvelo-no-existe"), &error));
    QVERIFY(error.contains(QStringLiteral("no existe")));
    QSignalSpy dropped(&line, &StatusLine::framesDropped);
    line.send(QStringLiteral("UVA#@"));
    QVERIFY(!line.isOpen());
    QCOMPARE(line.port()->bytesToWrite(), 0);
    QCOMPARE(dropped.count(), 0);
}

// Frames wait in the port while nobody reads; when the other end then goes,
// what waits is dropped at the first failure, and the port does not go on
// retrying it at every turn of the event loop.
void TestStatusLine::otherEndGoneDropsTheFrame() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    pty.closeSlave();
    StatusLine line;
    QVERIFY(line.open(pty.slavePath(), nullptr));
    const QString frame = QStringLiteral("MANZANA#NARANJA#UVA#FRESA#Pozo 1#Pozo 2#@");
    for (int i = 0; i < 4000 && line.port()->bytesToWrite() == 0; ++i)
        line.send(frame);
    QVERIFY(line.port()->bytesToWrite() > 0);

    QSignalSpy dropped(&line, &StatusLine::framesDropped);
    pty.closeMaster();
    QVERIFY(dropped.wait(5000));
    QCOMPARE(line.port()->bytesToWrite(), 0);
    QVERIFY(line.isOpen());
    QSignalSpy errors(line.port(), &QSerialPort::errorOccurred);
    for (int j = 0; j < 200; ++j)
        QCoreApplication::processEvents();
    QCOMPARE(errors.count(), 0);
    // The station goes on: a later frame is simply lost too.
    line.send(frame);
    QCOMPARE(line.port()->bytesToWrite(), 0);
}

// A far end that reads nothing: the kernel's buffer fills, then the port's
// holds the one frame started and the line keeps only the newest behind it.
// When the far end reads at last it finds whole frames, in order, and the
// newest last.
void TestStatusLine::slowLineCarriesOnlyTheNewest() {
    PtyPair pty;
    StatusLine line;
    QVERIFY(line.open(pty.slavePath(), nullptr));
    auto frame = [](int i) {
        // Lengths vary, so frames end at every place of the line's buffers.
        return QStringLiteral("F%1#%2Pozo 1#@").arg(i).arg(QString(i % 37, u'x'));
    };
    const int longest = int(frame(99999).size()) + 37;
    const int sent = 20000;
    qint64 peak = 0;
    for (int i = 0; i < sent; ++i) {
        line.send(frame(i));
        QVERIFY(line.port()->bytesToWrite() <= longest);
        peak = qMax(peak, line.queuedBytes());
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    QVERIFY(line.port()->bytesToWrite() > 0);  // the line did fall behind
    QVERIFY2(peak <= 2 * longest, qPrintable(QString::number(peak)));

    const QByteArray last = frame(sent - 1).toLatin1();
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (!got.endsWith(last) && clock.elapsed() < 10000) {
        QCoreApplication::processEvents();
        got += pty.readAvailable();
    }
    QCOMPARE(line.queuedBytes(), 0);
    QVERIFY(got.endsWith(last));
    const QList<QByteArray> frames = got.chopped(1).split('@');
    QVERIFY(frames.size() < sent);
    int previous = -1;
    for (const QByteArray& f : frames) {
        const int number = f.mid(1, f.indexOf('#') - 1).toInt();
        QCOMPARE(f + '@', frame(number).toLatin1());
        QVERIFY(number > previous);
        previous = number;
    }
}

void TestStatusLine::stalledReaderGetsWholeFramesOnly_data() {
    QTest::addColumn<bool>("portReportsFull");
    QTest::newRow("the port waits quietly") << false;
    // Some kernels let a write to a full line fail with EAGAIN, which the port
    // reports as a ResourceError, as it reports a hang-up; flush() asks for
    // that write here.
    QTest::newRow("the port reports the full line") << true;
}

// The reader stops, "Enviar" is pressed eight times with other wells, the
// reader goes on: it gets the frame that was started, whole, then the newest,
// whole, and nothing else.
void TestStatusLine::stalledReaderGetsWholeFramesOnly() {
    QFETCH(bool, portReportsFull);
    PtyPair pty;
    StatusLine line;
    QVERIFY(line.open(pty.slavePath(), nullptr));
    QSignalSpy errors(line.port(), &QSerialPort::errorOccurred);
    QSignalSpy dropped(&line, &StatusLine::framesDropped);
    for (int i = 0; i < 8; ++i) {
        line.send(bigFrame(i));
        QCoreApplication::processEvents();
        if (portReportsFull)
            line.port()->flush();
    }
    QVERIFY(line.port()->bytesToWrite() > 0);  // the line is full
    if (portReportsFull)
        QVERIFY(std::any_of(errors.begin(), errors.end(), [](const QList<QVariant>& e) {
            return e[0].value<QSerialPort::SerialPortError>() == QSerialPort::ResourceError;
        }));
    QCOMPARE(dropped.count(), 0);
    QVERIFY(line.queuedBytes() <= 2 * bigFrame(7).size());
    // Waiting costs nothing: the port's bytesWritten, not a retry, goes on.
    QVERIFY(eventLoopComesToRest());

    const QByteArray expected = bigFrame(0).toLatin1() + bigFrame(7).toLatin1();
    QElapsedTimer resumed;
    resumed.start();
    const QByteArray got = pty.waitForBytes(expected.size(), 10000);
    qInfo("the newest frame complete %lld us after the reader went on",
          resumed.nsecsElapsed() / 1000);
    QCOMPARE(got.size(), expected.size());
    QVERIFY(got == expected);
    QCOMPARE(line.queuedBytes(), 0);
    QCOMPARE(dropped.count(), 0);
}

// The far end goes while a frame is half on the line: what the line took went
// with it, the rest is dropped, and a frame sent once the station has a line
// again (its window opened again: a new port) reaches it whole and alone.
void TestStatusLine::farEndGoneMidFrameLeavesTheNextLineClean() {
    PtyPair gone;
    gone.closeSlave();
    {
        StatusLine line;
        QVERIFY(line.open(gone.slavePath(), nullptr));
        line.send(bigFrame(0));
        line.send(bigFrame(1));
        QVERIFY(line.port()->bytesToWrite() > 0);
        QSignalSpy dropped(&line, &StatusLine::framesDropped);
        gone.closeMaster();
        QVERIFY(dropped.wait(5000));
        QCOMPARE(line.queuedBytes(), 0);
        line.send(bigFrame(2));  // lost whole: nothing is kept for later
        QCOMPARE(line.queuedBytes(), 0);
    }
    PtyPair pty;
    StatusLine line;
    QVERIFY(line.open(pty.slavePath(), nullptr));
    line.send(bigFrame(3));
    const QByteArray expected = bigFrame(3).toLatin1();
    QVERIFY(pty.waitForBytes(expected.size(), 10000) == expected);
    QCOMPARE(line.queuedBytes(), 0);
}

QTEST_GUILESS_MAIN(TestStatusLine)
#include "test_status_line.moc"
