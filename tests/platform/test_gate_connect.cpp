// SPDX-License-Identifier: GPL-3.0-or-later
// connectThroughGate: what a component's signal does to a window's handler
// while a box holds the gate, for each of the three ways; a real timer and a
// real socket inside a box's nested loop: ticks that fall then are dropped,
// data waits and is handled once after the box and its handler.
#include "platform/widgets/gate_connect.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

class Component : public QObject {
    Q_OBJECT
  signals:
    void happened(int value);
};

class Window : public QObject {
  public:
    int runs = 0;
    void handler() { ++runs; }
};

// A window whose count outlives it.
class Counting : public QObject {
  public:
    explicit Counting(int& runs) : runs_(runs) {}
    void handler() { ++runs_; }

  private:
    int& runs_;
};

// A window with a tick and a data handler, each doing what the test gives it.
class Handlers : public QObject {
  public:
    std::function<void()> tick;
    std::function<void()> data;
    void onTick() { tick(); }
    void onData() { data(); }
};

}  // namespace

Q_DECLARE_METATYPE(platform::WhileHeld)

class TestGateConnect : public QObject {
    Q_OBJECT
  private slots:
    void whileHeld_data();
    void whileHeld();
    void windowGoneBeforeRelease();
    void boxHoldsTimerAndSocket();
    void deviceGoneWithItsWindowBeforeRelease();
    void runThroughGate();
};

void TestGateConnect::whileHeld_data() {
    QTest::addColumn<platform::WhileHeld>("mode");
    QTest::addColumn<int>("afterRelease");  // of three signals inside the box
    QTest::newRow("drop") << platform::WhileHeld::Drop << 0;
    QTest::newRow("defer") << platform::WhileHeld::Defer << 3;
    QTest::newRow("coalesce") << platform::WhileHeld::Coalesce << 1;
}

void TestGateConnect::whileHeld() {
    QFETCH(platform::WhileHeld, mode);
    QFETCH(int, afterRelease);
    platform::EventGate gate;
    Component component;
    Window window;
    platform::connectThroughGate(gate, &component, &Component::happened, &window, &Window::handler,
                                 mode);

    emit component.happened(1);
    QCOMPARE(window.runs, 1);  // an open gate runs it at once, whatever the way
    {
        platform::EventGate::Hold box(gate);
        for (int i = 0; i < 3; ++i)
            emit component.happened(i);
        QCoreApplication::processEvents();
        QCOMPARE(window.runs, 1);
    }
    // Not inside the handler that held the gate: from the event loop after it.
    QCOMPARE(window.runs, 1);
    QCoreApplication::processEvents();
    QCOMPARE(window.runs, 1 + afterRelease);

    // Held again: the coalesced run is due once more.
    {
        platform::EventGate::Hold box(gate);
        emit component.happened(0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(window.runs, 1 + afterRelease + (afterRelease > 0 ? 1 : 0));
}

void TestGateConnect::windowGoneBeforeRelease() {
    platform::EventGate gate;
    Component component;
    auto window = std::make_unique<Window>();
    int ranAfter = 0;
    platform::connectThroughGate(gate, &component, &Component::happened, window.get(),
                                 &Window::handler, platform::WhileHeld::Defer);
    {
        platform::EventGate::Hold box(gate);
        emit component.happened(0);
        window.reset();
        gate.runOrDefer([&] { ++ranAfter; });
    }
    QCoreApplication::processEvents();
    QCOMPARE(ranAfter, 1);  // the gate went on past the skipped handler
}

void TestGateConnect::boxHoldsTimerAndSocket() {
    platform::EventGate gate;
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
    Handlers window;
    window.tick = [&] {
        ++ticks;
        ranInside |= insideHandler;
    };
    window.data = [&] {
        ++dataRuns;
        received += peer->readAll();
        ranInside |= insideHandler;
    };
    using platform::WhileHeld;
    platform::connectThroughGate(gate, &timer, &QTimer::timeout, &window, &Handlers::onTick,
                                 WhileHeld::Drop);
    platform::connectThroughGate(gate, peer, &QIODevice::readyRead, &window, &Handlers::onData,
                                 WhileHeld::Coalesce);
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
            platform::EventGate::Hold hold(gate);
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

// The device goes with its window: what it said while the box was open is
// never handled.
void TestGateConnect::deviceGoneWithItsWindowBeforeRelease() {
    platform::EventGate gate;
    int runs = 0;
    auto window = std::make_unique<Counting>(runs);
    auto* buffer = new QBuffer(window.get());
    buffer->open(QIODevice::ReadWrite);
    platform::connectThroughGate(gate, buffer, &QIODevice::readyRead, window.get(),
                                 &Counting::handler, platform::WhileHeld::Coalesce);
    {
        platform::EventGate::Hold hold(gate);
        emit buffer->readyRead();
        emit buffer->readyRead();
        window.reset();
    }
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    QCOMPARE(runs, 0);
}

void TestGateConnect::runThroughGate() {
    platform::EventGate gate;
    Window window;
    {
        platform::EventGate::Hold box(gate);
        platform::runThroughGate(gate, &window, &Window::handler);
        QCOMPARE(window.runs, 0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(window.runs, 1);
    platform::runThroughGate(gate, &window, &Window::handler);
    QCOMPARE(window.runs, 2);
}

QTEST_GUILESS_MAIN(TestGateConnect)
#include "test_gate_connect.moc"
