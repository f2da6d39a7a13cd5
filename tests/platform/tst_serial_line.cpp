// The serial port set-up and its text, on a real pseudo-terminal pair.
#include "pty_pair.h"
#include "serial_line.h"

#include <QtTest>

#include <QSerialPort>
#include <QTemporaryDir>

// Opens serial lines on the slave end of a pseudo-terminal and checks the port's settings, the
// bytes in both directions and the messages of refused openings. A test that needs a line builds
// its own PtyPair, opens the slave path through openSerialLine and uses the pair's other end as
// the device. The open has to succeed before writeText and readAllText are tried. Signals and
// incoming bytes depend on the event loop, so some checks wait for them.
class TestSerialLine : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

  private slots:
    void opensWithThePropertyList();
    void textTravelsAsWindows1252();
    void failuresNameThePortAndTheOption_data();
    void failuresNameThePortAndTheOption();
    void portInUse();
    void writeOnlyLineStaysQuietWhenTheOtherEndGoes();
};

void TestSerialLine::opensWithThePropertyList() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    QSerialPort port;
    int errors = 0;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    // Connected after the opening, so it counts only errors that come later; what the opening
    // itself left behind is read from port.error().
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    QVERIFY(port.isOpen());
    QCOMPARE(port.openMode(), QIODevice::ReadWrite);
    // The refused DTR ioctl of the pseudo-terminal is not left behind as an error.
    QCOMPARE(port.error(), QSerialPort::NoError);
    QCOMPARE(port.baudRate(), 9600);
    QCOMPARE(port.parity(), QSerialPort::NoParity);
    QCOMPARE(port.dataBits(), QSerialPort::Data8);
    QCOMPARE(port.stopBits(), QSerialPort::OneStop);
    QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    // QSerialPort keeps at most this many unread bytes in its own buffer; its usual 0 would mean
    // no limit.
    QCOMPARE(port.readBufferSize(), qint64(1024));
    QCOMPARE(errors, 0);
}

void TestSerialLine::textTravelsAsWindows1252() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error), qPrintable(error));
    qint64 writes = 0;
    connect(&port, &QSerialPort::bytesWritten, this, [&](qint64) { ++writes; });

    // Ñ must leave as the single byte D1, five bytes in all; UTF-8 would send C3 91 and make it
    // six.
    platform::writeText(port, QStringLiteral("PI\u00D1A#"));
    QCOMPARE(pty.waitForBytes(5).toHex(' '), QByteArray("50 49 d1 41 23"));

    // A whole frame leaves as one write.
    const QString frame = QStringLiteral("MANZANA#UVA#Pozo 1#Pozo 2#@");
    // The first text has already raised the signal, so the count starts again for the frame alone.
    writes = 0;
    platform::writeText(port, frame);
    // Nothing was queued before it, so it went to the line at once.
    QCOMPARE(port.bytesToWrite(), qint64(0));
    // The frame is plain ASCII, where Latin-1 and Windows-1252 agree: 8 + 4 + 7 + 7 characters and
    // the final @ make 27 bytes.
    QCOMPARE(pty.waitForBytes(27), frame.toLatin1());
    // Zero passes too, as the signal may not have been delivered yet. Two or more would mean the
    // frame left in pieces.
    QVERIFY(writes <= 1);

    QCOMPARE(platform::readAllText(port), QString());
    // 80 must arrive as the euro sign, and 00 must arrive as a character without cutting off the @
    // behind it.
    QVERIFY(pty.write(QByteArray::fromHex("50 49 D1 41 23 80 00 40")));
    // Bytes reach the port through the event loop. Reading before all eight are in would return
    // only part of the text.
    QTRY_COMPARE(port.bytesAvailable(), qint64(8));
    QCOMPARE(platform::readAllText(port),
             QStringLiteral("PI\u00D1A#\u20AC") + QChar(0) + QStringLiteral("@"));
}

void TestSerialLine::failuresNameThePortAndTheOption_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("cause");
    QTest::newRow("missing, full path") << "/dev/ttySARVELO9"
                                        << "/dev/ttySARVELO9"
                                        << "no existe";
    // A bare name is looked up under /dev, and the message must show the full path that was tried
    // rather than the name given.
    QTest::newRow("missing, looked up under /dev") << "ttySARVELO9"
                                                   << "/dev/ttySARVELO9"
                                                   << "no existe";
}

void TestSerialLine::failuresNameThePortAndTheOption() {
    QFETCH(QString, name);
    QFETCH(QString, path);
    QFETCH(QString, cause);
    QSerialPort port;
    QString error;
    QVERIFY(!platform::openSerialLine(port, name, &error));
    QVERIFY(!port.isOpen());
    QVERIFY2(error.contains(path), qPrintable(error));
    QVERIFY2(error.contains(cause), qPrintable(error));
    // The message also names the option with which the user can choose another port.
    QVERIFY2(error.contains("--serial-port"), qPrintable(error));
}

void TestSerialLine::portInUse() {
    PtyPair pty;
    QSerialPort first;
    QString error;
    QVERIFY2(platform::openSerialLine(first, pty.slavePath(), &error), qPrintable(error));
    QSerialPort second;
    // The path exists and works, so this refusal must carry a different cause from that of a
    // missing port.
    QVERIFY(!platform::openSerialLine(second, pty.slavePath(), &error));
    QVERIFY2(error.contains(pty.slavePath()), qPrintable(error));
    QVERIFY2(error.contains("otro programa"), qPrintable(error));
    QVERIFY2(error.contains("--serial-port"), qPrintable(error));
    // The first stays usable.
    platform::writeText(first, QStringLiteral("@"));
    // The refused second opening must not have closed or disturbed the line held by the first.
    QCOMPARE(pty.waitForBytes(1), QByteArray("@"));
}

void TestSerialLine::writeOnlyLineStaysQuietWhenTheOtherEndGoes() {
    PtyPair pty;
    QSerialPort port;
    QString error;
    QVERIFY2(platform::openSerialLine(port, pty.slavePath(), &error, QIODevice::WriteOnly),
             qPrintable(error));
    QCOMPARE(port.openMode(), QIODevice::WriteOnly);
    int errors = 0;
    // Connected before the other end closes, so that no error raised by the closing is missed.
    connect(&port, &QSerialPort::errorOccurred, this, [&](QSerialPort::SerialPortError e) {
        if (e != QSerialPort::NoError)
            ++errors;
    });
    pty.closeMaster();
    // A port polled for reading reports a read error on every turn of the
    // event loop once the other end is gone; one that only writes hears nothing.
    QElapsedTimer watch;
    watch.start();
    // Nothing signals that no error came, so the event loop is turned for 200 ms. Each call is
    // limited to about 20 ms so that the watch is looked at again.
    while (watch.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QCOMPARE(errors, 0);
}

QTEST_GUILESS_MAIN(TestSerialLine)
#include "tst_serial_line.moc"
