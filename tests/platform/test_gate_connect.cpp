// SPDX-License-Identifier: GPL-3.0-or-later
// connectThroughGate: what a component's signal does to a window's handler
// while a box holds the gate, for each of the three ways.
#include "platform/widgets/gate_connect.h"

#include <QtTest>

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

}  // namespace

Q_DECLARE_METATYPE(platform::WhileHeld)

class TestGateConnect : public QObject {
    Q_OBJECT
  private slots:
    void whileHeld_data();
    void whileHeld();
    void windowGoneBeforeRelease();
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
