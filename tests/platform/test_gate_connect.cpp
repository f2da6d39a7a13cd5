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

// A window whose tick and data handlers count their runs and note whether one
// ran while its own box handler was still running.
class RecordingWindow : public QObject {
  public:
    explicit RecordingWindow(QTcpSocket* peer) : peer_(peer) {}
    void onTick() {
        ++ticks;
        ranInside |= insideHandler;
    }
    void onData() {
        ++dataRuns;
        received += peer_->readAll();
        ranInside |= insideHandler;
    }

    bool insideHandler = false;
    bool ranInside = false;
    int ticks = 0;
    int dataRuns = 0;
    QByteArray received;

  private:
    QTcpSocket* peer_;
};

// Both ends of a loopback connection: the test writes on client, peer receives.
struct LoopbackPair {
    QTcpServer server;
    QTcpSocket client;
    QTcpSocket* peer = nullptr;

    bool open() {
        if (!server.listen(QHostAddress::LocalHost, 0))
            return false;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        if (!server.waitForNewConnection(5000))
            return false;
        peer = server.nextPendingConnection();
        return peer && client.waitForConnected(5000);
    }
};

// A box held open, its nested loop turning, until done() says everything has
// happened in it (done() is asked on each turn; ten seconds at most).
void openBox(platform::EventGate& gate, const std::function<bool()>& done) {
    platform::EventGate::Hold hold(gate);
    QEventLoop box;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &box, [&] {
        if (done())
            box.quit();
    });
    watch.start(1);
    QTimer::singleShot(10000, &box, &QEventLoop::quit);
    box.exec();
}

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
    QTest::addColumn<int>("inside");        // runs of three signals inside the box, there
    QTest::addColumn<int>("afterRelease");  // and after it
    QTest::newRow("drop") << platform::WhileHeld::Drop << 0 << 0;
    QTest::newRow("defer") << platform::WhileHeld::Defer << 0 << 3;
    QTest::newRow("coalesce") << platform::WhileHeld::Coalesce << 0 << 1;
    QTest::newRow("runs") << platform::WhileHeld::Runs << 3 << 0;
}

void TestGateConnect::whileHeld() {
    QFETCH(platform::WhileHeld, mode);
    QFETCH(int, inside);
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
        QCOMPARE(window.runs, 1 + inside);
    }
    // Not inside the handler that held the gate: from the event loop after it.
    QCOMPARE(window.runs, 1 + inside);
    QCoreApplication::processEvents();
    QCOMPARE(window.runs, 1 + inside + afterRelease);

    // Held again: the coalesced run is due once more.
    {
        platform::EventGate::Hold box(gate);
        emit component.happened(0);
    }
    QCoreApplication::processEvents();
    QCOMPARE(window.runs, 1 + inside + afterRelease + (inside + afterRelease > 0 ? 1 : 0));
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
    LoopbackPair link;
    QVERIFY(link.open());
    QTcpSocket* peer = link.peer;
    QTimer timer;
    timer.setInterval(5);
    int rawTicks = 0;  // every timeout, gate or no gate
    connect(&timer, &QTimer::timeout, this, [&] { ++rawTicks; });
    RecordingWindow window(peer);
    using platform::WhileHeld;
    platform::connectThroughGate(gate, &timer, &QTimer::timeout, &window, &RecordingWindow::onTick,
                                 WhileHeld::Drop);
    platform::connectThroughGate(gate, peer, &QIODevice::readyRead, &window,
                                 &RecordingWindow::onData, WhileHeld::Coalesce);
    timer.start();
    QTRY_VERIFY(window.ticks > 0);

    // A handler that waits on a box: the box's nested loop runs while the timer
    // fires and two pieces of data arrive.
    int ticksAtOpen = 0;
    int rawAtOpen = 0;
    int runsAfterBox = -1;
    auto handler = [&] {
        window.insideHandler = true;
        ticksAtOpen = window.ticks;
        rawAtOpen = rawTicks;
        int stage = 0;
        openBox(gate, [&] {
            if (stage == 0) {
                link.client.write("ini");
                stage = 1;
            } else if (stage == 1 && peer->bytesAvailable() == 3) {
                link.client.write("cio");
                stage = 2;
            }
            return stage == 2 && peer->bytesAvailable() == 6 && rawTicks >= rawAtOpen + 3;
        });
        // The box has closed; the rest of this handler still comes first.
        runsAfterBox = window.dataRuns;
        window.insideHandler = false;
    };
    QTimer::singleShot(0, this, handler);

    QTRY_VERIFY(runsAfterBox >= 0);
    QVERIFY(rawTicks >= rawAtOpen + 3);
    QCOMPARE(window.ticks, ticksAtOpen);
    QCOMPARE(runsAfterBox, 0);
    QTRY_COMPARE(window.received, QByteArray("inicio"));
    QCOMPARE(window.dataRuns, 1);
    QVERIFY(!window.ranInside);
    const int ticksAfter = window.ticks;
    QTRY_VERIFY(window.ticks > ticksAfter);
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
