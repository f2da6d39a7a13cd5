// SPDX-License-Identifier: GPL-3.0-or-later
// Nothing of a window runs inside a box's nested loop: ticks that fall then are
// dropped, data waits and is handled once after the box and its handler.
#include "platform/widgets/event_gate.h"
#include "tests/support/scripted_dialogs.h"

#include <QtTest>

#include <QTcpServer>
#include <QTcpSocket>

using platform::EventGate;

class TestEventGate : public QObject {
    Q_OBJECT
  private slots:
    void boxHoldsTimerAndSocket();
    void deferredRunInOrderAfterTheLastHold();
    void deviceGoneBeforeRelease();
    void dialogsHoldTheGate();
};

void TestEventGate::boxHoldsTimerAndSocket() {
    EventGate gate;
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, server.serverPort());
    QVERIFY(server.waitForNewConnection(5000));
    QTcpSocket* peer = server.nextPendingConnection();
    QVERIFY(peer);
    QVERIFY(client.waitForConnected(5000));

    bool insideHandler = false;
    bool ranInside = false;
    int ticks = 0;
    int rawTicks = 0;  // every timeout, gate or no gate
    int dataRuns = 0;
    QByteArray received;

    QTimer timer;
    timer.setInterval(5);
    connect(&timer, &QTimer::timeout, this, [&] { ++rawTicks; });
    gate.connectTick(&timer, [&] {
        ++ticks;
        ranInside |= insideHandler;
    });
    gate.connectData(peer, [&] {
        ++dataRuns;
        received += peer->readAll();
        ranInside |= insideHandler;
    });
    timer.start();
    QTRY_VERIFY(ticks > 0);

    // A handler that waits on a box: the box's nested loop runs while the timer
    // fires and two pieces of data arrive.
    int ticksAtOpen = 0;
    int rawAtOpen = 0;
    int runsAfterBox = -1;
    auto handler = [&] {
        insideHandler = true;
        {
            EventGate::Hold hold(gate);
            ticksAtOpen = ticks;
            rawAtOpen = rawTicks;
            QEventLoop box;
            QTimer watch;  // closes the box once everything has happened in it
            int stage = 0;
            connect(&watch, &QTimer::timeout, &box, [&] {
                if (stage == 0) {
                    client.write("ini");
                    stage = 1;
                } else if (stage == 1 && peer->bytesAvailable() == 3) {
                    client.write("cio");
                    stage = 2;
                } else if (stage == 2 && peer->bytesAvailable() == 6 && rawTicks >= rawAtOpen + 3) {
                    box.quit();
                }
            });
            watch.start(1);
            QTimer::singleShot(10000, &box, &QEventLoop::quit);
            box.exec();
        }
        // The box has closed; the rest of this handler still comes first.
        runsAfterBox = dataRuns;
        insideHandler = false;
    };
    QTimer::singleShot(0, this, handler);

    QTRY_VERIFY(runsAfterBox >= 0);
    QVERIFY(rawTicks >= rawAtOpen + 3);
    QCOMPARE(ticks, ticksAtOpen);
    QCOMPARE(runsAfterBox, 0);
    QTRY_COMPARE(received, QByteArray("inicio"));
    QCOMPARE(dataRuns, 1);
    QVERIFY(!ranInside);
    const int ticksAfter = ticks;
    QTRY_VERIFY(ticks > ticksAfter);
}

void TestEventGate::deferredRunInOrderAfterTheLastHold() {
    EventGate gate;
    QStringList ran;
    gate.runOrDefer([&] { ran << "now"; });
    QCOMPARE(ran, QStringList{"now"});
    ran.clear();
    {
        EventGate::Hold outer(gate);
        {
            EventGate::Hold inner(gate);
            gate.runOrDefer([&] { ran << "a"; });
        }
        QVERIFY(gate.isHeld());
        gate.runOrDefer([&] {
            ran << "b";
            // This one opens a box of its own: "c" waits for it too.
            EventGate::Hold again(gate);
            QCoreApplication::processEvents();
            ran << "b done";
        });
        gate.runOrDefer([&] { ran << "c"; });
        QCoreApplication::processEvents();
        QVERIFY(ran.isEmpty());
    }
    QVERIFY(!gate.isHeld());
    QVERIFY(ran.isEmpty());
    QTRY_COMPARE(ran, (QStringList{"a", "b", "b done", "c"}));
}

void TestEventGate::deviceGoneBeforeRelease() {
    EventGate gate;
    int runs = 0;
    auto* buffer = new QBuffer;
    buffer->open(QIODevice::ReadWrite);
    gate.connectData(buffer, [&] { ++runs; });
    {
        EventGate::Hold hold(gate);
        emit buffer->readyRead();
        emit buffer->readyRead();
        delete buffer;
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
}

void TestEventGate::dialogsHoldTheGate() {
    EventGate gate;
    platform::ScriptedDialogs dialogs(gate);
    QList<bool> heldWhileOpen;
    dialogs.whileOpen(
        [&](const platform::ScriptedDialogs::Box&) { heldWhileOpen << gate.isHeld(); });
    dialogs.answer("12");
    dialogs.message("Hola");
    dialogs.message("Error", platform::kCritical, "Tiempo");
    QCOMPARE(dialogs.input("Nuevo tiempo"), QStringLiteral("12"));
    QCOMPARE(dialogs.input("Nuevo tiempo", "Cambio"), QString());  // no answer left: cancel
    dialogs.beep();
    QCOMPARE(heldWhileOpen, (QList<bool>{true, true, true, true}));
    QVERIFY(!gate.isHeld());

    const auto& boxes = dialogs.boxes();
    QCOMPARE(boxes.size(), std::size_t(5));
    QCOMPARE(boxes[0].title, QStringLiteral("Sarvelo"));
    QCOMPARE(boxes[1].style, 16);
    QCOMPARE(boxes[1].title, QStringLiteral("Tiempo"));
    QCOMPARE(boxes[2].kind, platform::ScriptedDialogs::Kind::Input);
    QCOMPARE(boxes[3].title, QStringLiteral("Cambio"));
    QCOMPARE(dialogs.messageTexts(), (QStringList{"Hola", "Error"}));
    QCOMPARE(dialogs.beeps(), 1);
}

QTEST_GUILESS_MAIN(TestEventGate)
#include "test_event_gate.moc"
