// SPDX-License-Identifier: GPL-3.0-or-later
// The serial status link: "&Enviar" in every state of a session, nothing read
// from the line, and a line with nobody, or nothing, at the other end.
#include "tests/support/station_fixture.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

#include <pty.h>
#include <unistd.h>

namespace {
using Wells = std::array<int, 4>;

// "&Enviar" pressed twice: the same frame twice, and nothing else changes.
void sendTwice(StationFixture& f, const QByteArray& frame) {
    const QStringList before = f.snapshot();
    f.w().cmdEnviar->click();
    f.w().cmdEnviar->click();
    QCOMPARE(f.readFrame(), frame);
    QCOMPARE(f.readFrame(), frame);
    QCOMPARE(f.snapshot(), before);
    QVERIFY(f.dialogs.boxes().empty());
}
}  // namespace

class TestSerialLink : public QObject {
    Q_OBJECT
  private slots:
    void enviarInEveryState();
    void receivedBytesChangeNothing();
    void nobodyReadingNeverBlocks();
    void closedOtherEndIsNotAFailure();
};

void TestSerialLink::enviarInEveryState() {
    StationFixture f;
    f.setTiempo("UVA", 1);
    f.setTiempo("PIÑA", 2);
    QVERIFY(f.w().cmdEnviar->isEnabled());
    sendTwice(f, "@");
    f.setWells({0, 1, 0, 1});
    sendTwice(f, "Pozo 2#Pozo 4#@");
    f.setWells({0, 0, 0, 0});
    f.chooseAll({"UVA", "PIÑA", "UVA"});
    sendTwice(f,
              "UVA#PI\xD1"
              "A#UVA#@");
    f.setWells({2, 0, 1, 0});  // a grayed box is no well that runs
    sendTwice(f,
              "UVA#PI\xD1"
              "A#UVA#Pozo 3#@");

    f.w().cmdListo_Click();  // ready
    sendTwice(f,
              "UVA#PI\xD1"
              "A#UVA#Pozo 3#@");
    f.w().cmdInicio->click();  // running: the start's own frame first
    const QByteArray running =
        "UVA#PI\xD1"
        "A#UVA#Pozo 1#Pozo 2#@";
    QCOMPARE(f.readFrame(), running);
    sendTwice(f, running);
    f.w().tmrTCult_Timer();
    f.w().tmrTCult_Timer();  // the UVA slots have finished and are still sent
    QVERIFY(f.finishedLook(0) && !f.finishedLook(1));
    sendTwice(f, running);
    f.w().tmrTCult_Timer();  // ended
    QCOMPARE(f.controls(), kEnded);
    sendTwice(f, running);
    f.w().cmdDetener_Click();  // stopped
    sendTwice(f, running);
    QVERIFY(f.unreadBytes().isEmpty());
}

// Whatever arrives on the line, commands and bursts beyond the read buffer
// included, is never read: no state changes, nothing is answered.
void TestSerialLink::receivedBytesChangeNothing() {
    StationFixture f;
    f.chooseAll({"CAFE", "UVA"});
    auto pour = [&] {
        const QStringList before = f.snapshot();
        QVERIFY(f.pty.write("inicio"));
        QVERIFY(f.pty.write("detener"));
        QVERIFY(f.pty.write(QByteArray("\x00\xff#@\r\n", 6)));
        QVERIFY(f.pty.write(QByteArray(3000, 'x')));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(f.snapshot(), before);
        QVERIFY(f.dialogs.boxes().empty());
        QVERIFY(f.unreadBytes().isEmpty());
        // The line is opened for writing only: nothing is even buffered.
        QCOMPARE(f.w().Comm1->port()->bytesAvailable(), qint64(0));
    };
    pour();
    f.confirmAndStart();
    QCOMPARE(f.readFrame(), QByteArray("CAFE#UVA#Pozo 1#@"));
    pour();
    sendTwice(f, "CAFE#UVA#Pozo 1#@");
}

// Nobody reads the other end: pressing "&Enviar" returns every time, the line
// does not fall behind, and once somebody reads the frames are all whole and
// the newest state comes last.
void TestSerialLink::nobodyReadingNeverBlocks() {
    StationFixture f;
    const QStringList eight{"MANZANA", "NARANJA", "UVA",   "FRESA",
                            "PIÑA",    "DURAZNO", "LIMON", "CAFE"};
    f.chooseAll(eight);
    f.setWells({1, 1, 1, 1});
    const QByteArray frame =
        "MANZANA#NARANJA#UVA#FRESA#PI\xD1"
        "A#DURAZNO#LIMON#CAFE#Pozo 1#Pozo 2#Pozo 3#Pozo 4#@";
    const int presses = 2000;  // far beyond what the pseudo-terminal buffers
    for (int i = 0; i < presses; ++i) {
        f.w().cmdEnviar_Click();
        if (i % 100 == 0)
            QCoreApplication::processEvents();
    }
    // A new state behind them all.
    f.setWells({1, 1, 1, 0});
    f.w().cmdEnviar_Click();
    QVERIFY(f.w().Comm1->queuedBytes() < 2 * frame.size());
    const QByteArray newest =
        "MANZANA#NARANJA#UVA#FRESA#PI\xD1"
        "A#DURAZNO#LIMON#CAFE#Pozo 1#Pozo 2#Pozo 3#@";
    QCOMPARE(f.list(), eight);
    QByteArray all = f.unreadBytes();
    QElapsedTimer clock;
    clock.start();
    while (!all.endsWith(newest) && clock.elapsed() < 5000)
        all += f.unreadBytes();
    QCOMPARE(f.w().Comm1->queuedBytes(), 0);
    const qsizetype older = (all.size() - newest.size()) / frame.size();
    QVERIFY(older > 0 && older < presses);
    QCOMPARE(all, frame.repeated(older) + newest);
    QVERIFY(f.endCodes.empty());
}

// The other end of the line has gone: writing fails underneath, but the
// station shows nothing, does not end, does not spin on the error, and goes on.
void TestSerialLink::closedOtherEndIsNotAFailure() {
    PtyPair pty;
    QVERIFY(pty.isOpen());
    pty.closeSlave();
    StationFixture f{pty.slavePath()};
    QVERIFY(f.loaded);
    pty.closeMaster();

    QSignalSpy errors(f.w().Comm1->port(), &QSerialPort::errorOccurred);
    f.choose("UVA");
    for (int i = 0; i < 5; ++i) {
        f.w().cmdEnviar->click();
        for (int j = 0; j < 20; ++j)
            QCoreApplication::processEvents();
    }
    f.confirmAndStart();
    for (int j = 0; j < 20; ++j)
        QCoreApplication::processEvents();
    // A failed write may report itself once or so; with no new write, nothing
    // more: the port does not retry the lost frames for ever.
    errors.clear();
    for (int j = 0; j < 200; ++j)
        QCoreApplication::processEvents();
    QCOMPARE(errors.size(), 0);
    QCOMPARE(f.w().Comm1->port()->bytesToWrite(), 0);
    QVERIFY(f.dialogs.boxes().empty());
    QVERIFY(f.endCodes.empty());
    QCOMPARE(f.controls(), kRunning);
    f.w().tmrTCult_Timer();
    QCOMPARE(f.hours(0), QString::number(f.tiempo("UVA") - 1));
}

QTEST_MAIN(TestSerialLink)
#include "test_serial_link.moc"
